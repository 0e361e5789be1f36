/*
 * Runs SQL over the journal tables of a test database to build five report structs, and compares
 * report structs field by field through Google Test. Three of the reports start from one shared
 * per-account query, while the general ledger and the cash flow statement run queries of their
 * own. Sums stay in doubles until a value is stored in a report. The expect_same overloads then
 * match rows by position, so the row order the queries set is part of what is checked.
 */
#pragma once
// The ledger reports as the straightforward queries over the journal lines
// compute them (every line joined to its entry, summed as the engine sums
// REAL values), with the reports' rules applied in the plainest way: the
// oracle the derived-data reports are held against. Figures are worked in
// doubles and rounded to the cent once, where the report shows them.
#include "core/money.hpp"
#include "models/reports.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace corvanta::test {

// Keeps nothing between calls but the database reference, so each report is read afresh and
// reflects the journal as it stands at that moment.
class ReportOracle {
public:
    explicit ReportOracle(db::Database& db) : db_(db) {}

    // One account's totals for the chosen dates, still unrounded. `normal` decides the sign of the
    // balance, while `debits` and `credits` keep their own sides.
    struct Sums {
        std::int64_t id = 0;
        std::string number, name, type_name, category, normal;
        std::int64_t type_id = 0;
        double debits = 0, credits = 0;
        // Positive when the account stands on its normal side. With debits 30 and credits 100, a
        // credit-normal account gives 70 and a debit-normal one gives -70.
        double balance() const { return normal == "debit" ? debits - credits : credits - debits; }
    };

    // Per account, active or not: the sums of its lines that
    // `date_condition` (over je) selects; accounts without such activity
    // left out, as the reports' HAVING does.
    std::vector<Sums> sums(const std::string& date_condition, const std::string& a, const std::string& b = "") {
        auto g = db_.lock();
        // The date test sits inside each CASE instead of a WHERE, so a line outside the range adds
        // 0. An account without lines has a NULL entry_date, which also falls to ELSE 0, and
        // HAVING then drops it. The condition is spliced in twice, so callers must write numbered
        // parameters (?1, ?2) for both copies to share the same bound values.
        std::string sql =
            "SELECT a.id, a.account_number, a.name, at.name, at.category, at.normal_balance, a.account_type_id, "
            "COALESCE(SUM(CASE WHEN " +
            date_condition +
            " THEN jel.debit_amount ELSE 0 END), 0) AS total_debits, "
            "COALESCE(SUM(CASE WHEN " +
            date_condition +
            " THEN jel.credit_amount ELSE 0 END), 0) AS total_credits "
            "FROM accounts a JOIN account_types at ON a.account_type_id = at.id "
            "LEFT JOIN journal_entry_lines jel ON jel.account_id = a.id "
            "LEFT JOIN journal_entries je ON je.id = jel.journal_entry_id "
            "GROUP BY a.id HAVING total_debits > 0 OR total_credits > 0 ORDER BY a.account_number";
        // Columns are read by position, so these indexes must follow the SELECT list: the type id
        // is column 6, ahead of the two totals, though the struct declares it after the strings.
        auto map = [](const db::Row& r) -> Result<Sums> {
            Sums s;
            s.id = TRY(r.get<std::int64_t>(0));
            s.number = TRY(r.get<std::string>(1));
            s.name = TRY(r.get<std::string>(2));
            s.type_name = TRY(r.get<std::string>(3));
            s.category = TRY(r.get<std::string>(4));
            s.normal = TRY(r.get<std::string>(5));
            s.type_id = TRY(r.get<std::int64_t>(6));
            s.debits = TRY(r.get<double>(7));
            s.credits = TRY(r.get<double>(8));
            return s;
        };
        // An empty `b` means the condition uses ?1 alone, as the "as of" reports do, so a single
        // value is bound.
        auto rows = b.empty() ? g->query_all(sql, map, a) : g->query_all(sql, map, a, b);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. The error is read only when the check fails. The caller then
        // goes on with an empty list.
        EXPECT_TRUE(rows) << rows.error().message;
        return rows.value_or(std::vector<Sums>{});
    }

    static Money cents(double v) { return Money::round(v); }
    // Tells whether an amount still shows after rounding. 0.004 becomes 0.00 and is not listed,
    // and neither is the tiny remainder that adding doubles can leave, such as 0.1 + 0.2 - 0.3.
    static bool listed(double v) { return !cents(v).is_zero(); }

    // Splits the accounts active from start to end, both days included, into revenue and expenses,
    // keeping the account number order that sums() returns.
    ProfitLossReport profit_loss(const std::string& start, const std::string& end) {
        ProfitLossReport r{start, end, {}, {}, {}, {}, {}};
        double revenue = 0, expenses = 0;
        for (const auto& s : sums("je.entry_date >= ?1 AND je.entry_date <= ?2", start, end)) {
            if (s.category != "revenue" && s.category != "expense") continue;
            // Skipped before the totals are touched, so an amount too small to show does not enter
            // the sum either.
            if (!listed(s.balance())) continue;
            auto& list = s.category == "revenue" ? r.revenue : r.expenses;
            list.push_back({s.number, s.name, cents(s.balance())});
            (s.category == "revenue" ? revenue : expenses) += s.balance();
        }
        r.total_revenue = cents(revenue);
        r.total_expenses = cents(expenses);
        // Rounded from the unrounded difference, not from the two rounded totals. Revenue of
        // 10.004 less expenses of 5.006 is 4.998, shown as 5.00, whereas 10.00 less 5.01 would
        // give 4.99.
        r.net_income = cents(revenue - expenses);
        return r;
    }

    // Balances include all lines up to and including as_of, with no start date. Revenue and
    // expense accounts get no rows of their own; their net goes into equity as a single line.
    BalanceSheetReport balance_sheet(const std::string& as_of) {
        BalanceSheetReport r{as_of, {}, {}, {}, {}, {}, {}};
        double assets = 0, liabilities = 0, equity = 0;
        for (const auto& s : sums("je.entry_date <= ?1", as_of)) {
            // This filter must come first: the choices below send whatever is neither asset nor
            // liability to equity, so a revenue account let through would land there.
            if (s.category == "asset" || s.category == "liability" || s.category == "equity") {
                if (!listed(s.balance())) continue;
                auto& list = s.category == "asset" ? r.assets : s.category == "liability" ? r.liabilities : r.equity;
                auto& total = s.category == "asset" ? assets : s.category == "liability" ? liabilities : equity;
                list.push_back({s.number, s.name, cents(s.balance())});
                total += s.balance();
            }
        }
        // The earnings query: inner joins, every revenue and expense line.
        auto g = db_.lock();
        // Credits count up and debits count down for both categories. Revenue credited 500 and an
        // expense debited 200 give 500 - 200 = 300. COALESCE turns the NULL sum of an empty set
        // into 0.
        auto earnings = g->query_value<double>(
            "SELECT COALESCE(SUM(CASE WHEN at.category = 'revenue' THEN jel.credit_amount - jel.debit_amount "
            "ELSE -(jel.debit_amount - jel.credit_amount) END), 0) FROM journal_entry_lines jel "
            "JOIN journal_entries je ON je.id = jel.journal_entry_id JOIN accounts a ON a.id = jel.account_id "
            "JOIN account_types at ON at.id = a.account_type_id "
            "WHERE je.entry_date <= ?1 AND at.category IN ('revenue', 'expense')",
            as_of);
        EXPECT_TRUE(earnings) << earnings.error().message;
        // The row comes after the real equity accounts and has an empty account number. It is left
        // out when the earnings round to zero or the query failed.
        if (earnings && listed(*earnings)) {
            r.equity.push_back({"", "Current Year Earnings", cents(*earnings)});
            equity += *earnings;
        }
        r.total_assets = cents(assets);
        r.total_liabilities = cents(liabilities);
        r.total_equity = cents(equity);
        return r;
    }

    // Each account's net goes into one column only, chosen by its sign and not by the account's
    // normal side.
    TrialBalanceReport trial_balance(const std::string& as_of) {
        TrialBalanceReport r{as_of, {}, {}, {}};
        double debits = 0, credits = 0;
        for (const auto& s : sums("je.entry_date <= ?1", as_of)) {
            double n = s.debits - s.credits;
            if (!listed(n)) continue;
            // Debits 30 and credits 100 give n = -70, so the debit column gets 0 and the credit
            // column 70.00. Neither column ever holds a negative amount.
            TrialBalanceReportRow row{s.number, s.name, s.type_name, cents(n > 0 ? n : 0), cents(n > 0 ? 0 : -n)};
            (n > 0 ? debits : credits) += n > 0 ? n : -n;
            r.accounts.push_back(row);
        }
        r.total_debits = cents(debits);
        r.total_credits = cents(credits);
        return r;
    }

    // Lists the accounts with at least one line in the period, each with an opening balance, its
    // lines and a running balance. An account with only earlier lines does not appear, even if its
    // balance is not zero. Giving `account` narrows the report to that id.
    GeneralLedgerReport general_ledger(const std::string& start, const std::string& end,
                                       std::optional<std::int64_t> account = std::nullopt) {
        GeneralLedgerReport r{start, end, {}, 0};
        auto g = db_.lock();
        struct Listed {
            std::int64_t id;
            std::string number, name, normal;
        };
        // DISTINCT is needed because the join yields an account once per journal line. The ?3 IS
        // NULL test switches the account filter off when no id is given.
        auto accounts = g->query_all(
            "SELECT DISTINCT a.id, a.account_number, a.name, at.normal_balance FROM accounts a "
            "JOIN account_types at ON a.account_type_id = at.id JOIN journal_entry_lines jel ON jel.account_id = a.id "
            "JOIN journal_entries je ON je.id = jel.journal_entry_id WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 "
            "AND (?3 IS NULL OR a.id = ?3) ORDER BY a.account_number",
            [](const db::Row& row) -> Result<Listed> {
                return Listed{TRY(row.get<std::int64_t>(0)), TRY(row.get<std::string>(1)), TRY(row.get<std::string>(2)),
                              TRY(row.get<std::string>(3))};
            },
            start, end, account);
        EXPECT_TRUE(accounts) << accounts.error().message;
        for (const auto& a : accounts.value_or(std::vector<Listed>{})) {
            GeneralLedgerAccount out{a.number, a.name, {}, {}, {}};
            // Takes lines strictly before start, while the listing below begins on start itself,
            // so no line counts twice. A failed query gives NAN instead of a believable 0, and
            // sums built on it stay NAN.
            double opening =
                g->query_value<double>(
                     "SELECT COALESCE(SUM(jel.debit_amount - jel.credit_amount), 0) "
                     "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
                     "WHERE jel.account_id = ?1 AND je.entry_date < ?2",
                     a.id, start)
                    .value_or(NAN);
            // The query nets debits less credits, so a credit-normal account needs its sign
            // turned: -100 becomes an opening balance of 100.
            if (a.normal == "credit") opening = -opening;
            out.opening_balance = cents(opening);
            double running = opening;
            // Sorted by date, then entry id, then line id, which fixes the order of lines on the
            // same day. The running balance depends on this order.
            auto lines = g->query_all(
                "SELECT je.entry_date, je.entry_number, je.description, jel.debit_amount, jel.credit_amount "
                "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
                "WHERE jel.account_id = ?1 AND je.entry_date >= ?2 AND je.entry_date <= ?3 "
                "ORDER BY je.entry_date, je.id, jel.id",
                [&](const db::Row& row) -> Result<GeneralLedgerEntry> {
                    GeneralLedgerEntry e;
                    e.entry_date = TRY(row.get<std::string>(0));
                    e.entry_number = TRY(row.get<std::string>(1));
                    // Read as optional because an entry may have no description; NULL stays
                    // distinct from an empty string.
                    e.description = TRY(row.get<std::optional<std::string>>(2));
                    double debit = TRY(row.get<double>(3)), credit = TRY(row.get<double>(4));
                    e.debit = cents(debit);
                    e.credit = cents(credit);
                    // Carried from row to row through the captured variable, unrounded. A
                    // debit-normal account opening at 100 with a debit of 50 and then a credit of
                    // 20 shows 150 and then 130.
                    running += a.normal == "debit" ? debit - credit : credit - debit;
                    e.running_balance = cents(running);
                    return e;
                },
                a.id, start, end);
            EXPECT_TRUE(lines) << lines.error().message;
            out.entries = lines.value_or(std::vector<GeneralLedgerEntry>{});
            // `running` holds the closing figure only once the query above has mapped its last
            // row.
            out.closing_balance = cents(running);
            // Must be counted before `out` is moved into the report.
            r.total_lines += static_cast<std::int64_t>(out.entries.size());
            r.accounts.push_back(std::move(out));
        }
        return r;
    }

    // Starts from net income, adjusts it by the movements of the other account types, and adds the
    // resulting change to the cash held before start.
    CashFlowStatement cash_flow(const std::string& start, const std::string& end) {
        CashFlowStatement r{start, end, {}, {}, {}, {}, {}, {}, {}, {}, {}};
        auto g = db_.lock();
        double net_income = 0;
        auto cats = g->query_all(
            "SELECT at.category, COALESCE(SUM(jel.debit_amount), 0), COALESCE(SUM(jel.credit_amount), 0) "
            "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
            "JOIN accounts a ON a.id = jel.account_id JOIN account_types at ON at.id = a.account_type_id "
            "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 AND at.category IN ('revenue', 'expense') "
            "GROUP BY at.category",
            [&](const db::Row& row) -> Result<int> {
                auto cat = TRY(row.get<std::string>(0));
                double d = TRY(row.get<double>(1)), c = TRY(row.get<double>(2));
                net_income += cat == "revenue" ? c - d : -(d - c);
                return 0;
            },
            start, end);
        EXPECT_TRUE(cats) << cats.error().message;
        // Net debits less credits in the period for a list of account type ids. The ids are
        // spliced into the text since one bound parameter cannot stand for a list such as "10,11";
        // they come only from the literals in `groups`.
        auto activity = [&](const std::string& ids) {
            return g
                ->query_value<double>(
                    "SELECT COALESCE(SUM(jel.debit_amount - jel.credit_amount), 0) FROM journal_entry_lines jel "
                    "JOIN journal_entries je ON je.id = jel.journal_entry_id JOIN accounts a ON a.id = jel.account_id "
                    "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 AND a.account_type_id IN (" +
                        ids + ")",
                    start, end)
                .value_or(NAN);
        };
        // Pushed without the listed() test, so this row is present and first even when it is zero.
        r.operating_activities.push_back({"Net Income", cents(net_income)});
        double operating = net_income, investing = 0, financing = 0;
        struct Group {
            const char* label;
            const char* ids;
            std::vector<CashFlowLine>* list;
            double* total;
        };
        // Table order is row order within each section. The pointers aim at the report's lists and
        // the local totals, so they hold only inside this function.
        const Group groups[] = {
            {"Change in Accounts Receivable", "2", &r.operating_activities, &operating},
            {"Change in Inventory", "3", &r.operating_activities, &operating},
            {"Change in Other Current Assets", "5", &r.operating_activities, &operating},
            {"Change in Accounts Payable", "6", &r.operating_activities, &operating},
            {"Change in Credit Card Payable", "7", &r.operating_activities, &operating},
            {"Change in Other Current Liabilities", "8", &r.operating_activities, &operating},
            {"Purchase/Sale of Fixed Assets", "4", &r.investing_activities, &investing},
            {"Change in Long-Term Liabilities", "9", &r.financing_activities, &financing},
            {"Owner Contributions / Draws", "10,11", &r.financing_activities, &financing},
        };
        for (const auto& grp : groups) {
            double a = activity(grp.ids);
            if (!listed(a)) continue;
            // The sign turns because a net debit here means cash went out. Receivables up by 300
            // show as -300, while payables up by 200 have activity -200 and show as 200.
            grp.list->push_back({grp.label, cents(-a)});
            *grp.total += -a;
        }
        r.total_operating = cents(operating);
        r.total_investing = cents(investing);
        r.total_financing = cents(financing);
        const double change = operating + investing + financing;
        r.net_cash_change = cents(change);
        // Type 1 is absent from the groups above: its balance before start is the opening cash.
        // Ending cash is worked out as this plus the change, not queried from those accounts.
        const double beginning =
            g->query_value<double>(
                 "SELECT COALESCE(SUM(jel.debit_amount - jel.credit_amount), 0) FROM journal_entry_lines jel "
                 "JOIN journal_entries je ON je.id = jel.journal_entry_id "
                 "JOIN accounts a ON a.id = jel.account_id WHERE je.entry_date < ?1 AND a.account_type_id = 1",
                 start)
                .value_or(NAN);
        r.beginning_cash = cents(beginning);
        r.ending_cash = cents(beginning + change);
        return r;
    }

private:
    db::Database& db_;
};

// Equal rows in the same order, amounts to the cent.
inline void expect_near(Money got, Money want, const std::string& what) { EXPECT_EQ(got, want) << what; }

// ASSERT stops this function when the sizes differ, which keeps the loop from indexing past the
// shorter list. It does not stop the caller, so the report's other sections are still checked.
inline void expect_same(const std::vector<BalanceLine>& got, const std::vector<BalanceLine>& want,
                        const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].account_number, want[i].account_number) << what << " row " << i;
        EXPECT_EQ(got[i].account_name, want[i].account_name) << what << " row " << i;
        expect_near(got[i].balance, want[i].balance, what + " " + want[i].account_number);
    }
}

inline void expect_same(const ProfitLossReport& got, const ProfitLossReport& want) {
    expect_same(got.revenue, want.revenue, "revenue");
    expect_same(got.expenses, want.expenses, "expenses");
    expect_near(got.total_revenue, want.total_revenue, "total_revenue");
    expect_near(got.total_expenses, want.total_expenses, "total_expenses");
    expect_near(got.net_income, want.net_income, "net_income");
}

inline void expect_same(const BalanceSheetReport& got, const BalanceSheetReport& want) {
    expect_same(got.assets, want.assets, "assets");
    expect_same(got.liabilities, want.liabilities, "liabilities");
    expect_same(got.equity, want.equity, "equity");
    expect_near(got.total_assets, want.total_assets, "total_assets");
    expect_near(got.total_liabilities, want.total_liabilities, "total_liabilities");
    expect_near(got.total_equity, want.total_equity, "total_equity");
}

inline void expect_same(const TrialBalanceReport& got, const TrialBalanceReport& want) {
    ASSERT_EQ(got.accounts.size(), want.accounts.size());
    for (size_t i = 0; i < got.accounts.size(); ++i) {
        const auto &g = got.accounts[i], &w = want.accounts[i];
        EXPECT_EQ(g.account_number, w.account_number);
        EXPECT_EQ(g.account_type, w.account_type);
        expect_near(g.debit_balance, w.debit_balance, "debit " + w.account_number);
        expect_near(g.credit_balance, w.credit_balance, "credit " + w.account_number);
    }
    expect_near(got.total_debits, want.total_debits, "total_debits");
    expect_near(got.total_credits, want.total_credits, "total_credits");
}

// Balances are compared before the entry count is asserted, so they are reported even when the
// number of lines differs.
inline void expect_same(const GeneralLedgerAccount& g, const GeneralLedgerAccount& w) {
    EXPECT_EQ(g.account_number, w.account_number);
    EXPECT_EQ(g.account_name, w.account_name);
    expect_near(g.opening_balance, w.opening_balance, "opening " + w.account_number);
    expect_near(g.closing_balance, w.closing_balance, "closing " + w.account_number);
    ASSERT_EQ(g.entries.size(), w.entries.size()) << w.account_number;
    for (size_t i = 0; i < g.entries.size(); ++i) {
        const auto &a = g.entries[i], &b = w.entries[i];
        EXPECT_EQ(a.entry_date, b.entry_date);
        EXPECT_EQ(a.entry_number, b.entry_number);
        EXPECT_EQ(a.description, b.description);
        expect_near(a.debit, b.debit, "debit");
        expect_near(a.credit, b.credit, "credit");
        // Checked per line, so a failure points to the first entry where the balances part and not
        // just to the closing figure.
        expect_near(a.running_balance, b.running_balance, "running " + w.account_number);
    }
}

inline void expect_same(const GeneralLedgerReport& got, const GeneralLedgerReport& want) {
    EXPECT_EQ(got.total_lines, want.total_lines);
    ASSERT_EQ(got.accounts.size(), want.accounts.size());
    for (size_t i = 0; i < got.accounts.size(); ++i) expect_same(got.accounts[i], want.accounts[i]);
}

// Descriptions must match exactly and in order, so a row that one side omits as zero fails the
// size check.
inline void expect_same(const std::vector<CashFlowLine>& got, const std::vector<CashFlowLine>& want,
                        const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].description, want[i].description) << what;
        expect_near(got[i].amount, want[i].amount, what + " " + want[i].description);
    }
}

inline void expect_same(const CashFlowStatement& got, const CashFlowStatement& want) {
    expect_same(got.operating_activities, want.operating_activities, "operating");
    expect_same(got.investing_activities, want.investing_activities, "investing");
    expect_same(got.financing_activities, want.financing_activities, "financing");
    expect_near(got.total_operating, want.total_operating, "total_operating");
    expect_near(got.total_investing, want.total_investing, "total_investing");
    expect_near(got.total_financing, want.total_financing, "total_financing");
    expect_near(got.net_cash_change, want.net_cash_change, "net_cash_change");
    expect_near(got.beginning_cash, want.beginning_cash, "beginning_cash");
    expect_near(got.ending_cash, want.ending_cash, "ending_cash");
}

}  // namespace corvanta::test
