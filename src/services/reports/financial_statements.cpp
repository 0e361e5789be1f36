// The statements, the trial balance report and the cash-flow statement,
// each one grouped query over the per-day totals of the journal (a year of
// a large book is a few thousand day rows, not a few hundred thousand
// lines looked up with their entries).
#include "services/reports/financial_statements.hpp"
#include "core/money.hpp"
#include "db/money_sum.hpp"

#include <array>
#include <string>

namespace corvanta::reports {

namespace {

// One account's totals over the lines a query selects.
struct AccountSums {
    std::string account_number;
    std::string account_name;
    std::int64_t account_type_id = 0;
    std::string account_type;
    std::string category;
    std::string normal_balance;
    money::Sum debits, credits;

    bool has_activity() const { return debits.sign() > 0 || credits.sign() > 0; }
    // On the account's normal side: credits minus debits for a credit
    // account, debits minus credits otherwise.
    money::Sum balance() const { return normal_balance == "credit" ? credits - debits : debits - credits; }
};

// The columns every sums query selects, by these names; a query adds its
// own date condition to the join and its own WHERE. Every account with
// lines counts, active or not: deactivating one only takes it off the
// pickers, and a statement without it would not balance.
#define ACCOUNT_SUMS_SELECT                                                                    \
    "SELECT a.account_number AS account_number, a.name AS account_name,"                       \
    " a.account_type_id AS account_type_id, at.name AS account_type, at.category AS category," \
    " at.normal_balance AS normal_balance, MONEY_SUM(t.total_debits) AS debits,"               \
    " MONEY_SUM(t.total_credits) AS credits"                                                   \
    " FROM accounts a JOIN account_types at ON at.id = a.account_type_id"                      \
    " JOIN ledger_day_totals t ON t.account_id = a.id "

Result<AccountSums> account_sums_from_row(const db::Row& r) {
    AccountSums s;
    auto text = [&](std::string_view name) -> Result<std::string> {
        int i = r.column_index(name);
        return r.get<std::string>(i);
    };
    s.account_number = TRY(text("account_number"));
    s.account_name = TRY(text("account_name"));
    s.account_type_id = TRY(r.get<std::int64_t>(r.column_index("account_type_id")));
    s.account_type = TRY(text("account_type"));
    s.category = TRY(text("category"));
    s.normal_balance = TRY(text("normal_balance"));
    s.debits = TRY(money_sum::column(r, "debits"));
    s.credits = TRY(money_sum::column(r, "credits"));
    return s;
}

// Listed when it is worth a cent or more once rounded: a figure is zero
// when its cents are.
bool worth_a_line(const money::Sum& s) { return !s.money().is_zero(); }

BalanceLine balance_line(const AccountSums& a, const money::Sum& balance) {
    return BalanceLine{a.account_number, a.account_name, balance.money()};
}

// Appends the account to `lines` when it has activity and a balance worth
// a line; adds what it listed to `total`.
void list_account(const AccountSums& a, std::vector<BalanceLine>& lines, money::Sum& total) {
    if (!a.has_activity()) return;
    money::Sum b = a.balance();
    if (!worth_a_line(b)) return;
    lines.push_back(balance_line(a, b));
    total += b;
}

}  // namespace

Result<ProfitLossReport> profit_loss(db::Database& db, std::string_view start_date, std::string_view end_date) {
    ProfitLossReport r;
    r.start_date = std::string(start_date);
    r.end_date = std::string(end_date);
    auto g = db.lock();
    auto rows = TRY(g->query_all(ACCOUNT_SUMS_SELECT "AND t.entry_date >= ?1 AND t.entry_date <= ?2"
                                                     " WHERE at.category IN ('revenue', 'expense')"
                                                     " GROUP BY a.id ORDER BY a.account_number",
                                 account_sums_from_row, start_date, end_date));
    money::Sum revenue, expenses;
    for (const auto& a : rows) {
        if (a.category == "revenue") list_account(a, r.revenue, revenue);
        else list_account(a, r.expenses, expenses);
    }
    r.total_revenue = revenue.money();
    r.total_expenses = expenses.money();
    r.net_income = (revenue - expenses).money();
    return r;
}

Result<BalanceSheetReport> balance_sheet(db::Database& db, std::string_view as_of_date) {
    BalanceSheetReport r;
    r.as_of_date = std::string(as_of_date);
    auto g = db.lock();
    // The revenue and expense accounts come along for the earnings line:
    // all their lines up to the date, with no start-of-year bound.
    auto rows = TRY(g->query_all(ACCOUNT_SUMS_SELECT "AND t.entry_date <= ?1"
                                                     " GROUP BY a.id ORDER BY a.account_number",
                                 account_sums_from_row, as_of_date));
    money::Sum assets, liabilities, equity, earnings;
    for (const auto& a : rows) {
        if (a.category == "asset") list_account(a, r.assets, assets);
        else if (a.category == "liability") list_account(a, r.liabilities, liabilities);
        else if (a.category == "equity") list_account(a, r.equity, equity);
        else if (a.category == "revenue") earnings += a.credits - a.debits;
        else if (a.category == "expense") earnings -= a.debits - a.credits;
    }
    if (worth_a_line(earnings)) {
        r.equity.push_back(BalanceLine{"", "Current Year Earnings", earnings.money()});
        equity += earnings;
    }
    r.total_assets = assets.money();
    r.total_liabilities = liabilities.money();
    r.total_equity = equity.money();
    return r;
}

Result<TrialBalanceReport> trial_balance_report(db::Database& db, std::string_view as_of_date) {
    TrialBalanceReport r;
    r.as_of_date = std::string(as_of_date);
    auto g = db.lock();
    auto rows = TRY(g->query_all(ACCOUNT_SUMS_SELECT "AND t.entry_date <= ?1"
                                                     " GROUP BY a.id ORDER BY a.account_number",
                                 account_sums_from_row, as_of_date));
    money::Sum debits, credits;
    for (const auto& a : rows) {
        if (!a.has_activity()) continue;
        // The column follows the sign of the net debit, not the normal side.
        money::Sum net = a.debits - a.credits;
        if (!worth_a_line(net)) continue;
        TrialBalanceReportRow row{a.account_number, a.account_name, a.account_type, Money{}, Money{}};
        if (net.sign() > 0) {
            row.debit_balance = net.money();
            debits += net;
        } else {
            row.credit_balance = net.abs().money();
            credits += net.abs();
        }
        r.accounts.push_back(std::move(row));
    }
    r.total_debits = debits.money();
    r.total_credits = credits.money();
    return r;
}

namespace {

struct CashFlowGroup {
    const char* label;
    std::array<std::int64_t, 2> types;  // 0: none
    int section;                        // 0 operating, 1 investing, 2 financing
};

// By the seeded account types' ids; type 1 is the cash itself, the revenue
// and expense types enter through the net income.
constexpr std::array<CashFlowGroup, 9> kCashFlowGroups{{
    {"Change in Accounts Receivable", {2, 0}, 0},
    {"Change in Inventory", {3, 0}, 0},
    {"Change in Other Current Assets", {5, 0}, 0},
    {"Change in Accounts Payable", {6, 0}, 0},
    {"Change in Credit Card Payable", {7, 0}, 0},
    {"Change in Other Current Liabilities", {8, 0}, 0},
    {"Purchase/Sale of Fixed Assets", {4, 0}, 1},
    {"Change in Long-Term Liabilities", {9, 0}, 2},
    {"Owner Contributions / Draws", {10, 11}, 2},
}};

constexpr std::int64_t kCashType = 1;

}  // namespace

Result<CashFlowStatement> cash_flow(db::Database& db, std::string_view start_date, std::string_view end_date) {
    CashFlowStatement r;
    r.start_date = std::string(start_date);
    r.end_date = std::string(end_date);
    auto g = db.lock();
    // Every account of a type counts here, active or not.
    auto rows = TRY(g->query_all(ACCOUNT_SUMS_SELECT "AND t.entry_date >= ?1 AND t.entry_date <= ?2"
                                                     " GROUP BY a.id ORDER BY a.account_number",
                                 account_sums_from_row, start_date, end_date));
    auto before = TRY(g->query_row(
        "SELECT MONEY_SUM(t.total_debits) AS debits, MONEY_SUM(t.total_credits) AS credits"
        " FROM accounts a JOIN ledger_day_totals t ON t.account_id = a.id AND t.entry_date < ?1"
        " WHERE a.account_type_id = ?2",
        [](const db::Row& row) -> Result<money::Sum> {
            return TRY(money_sum::column(row, "debits")) - TRY(money_sum::column(row, "credits"));
        },
        start_date, kCashType));

    money::Sum net_income;
    std::array<money::Sum, kCashFlowGroups.size()> activity;
    for (const auto& a : rows) {
        if (a.category == "revenue") net_income += a.credits - a.debits;
        else if (a.category == "expense") net_income -= a.debits - a.credits;
        for (size_t i = 0; i < kCashFlowGroups.size(); ++i)
            for (auto type : kCashFlowGroups[i].types)
                if (type != 0 && type == a.account_type_id) activity[i] += a.debits - a.credits;
    }

    std::array<std::vector<CashFlowLine>*, 3> sections{&r.operating_activities, &r.investing_activities,
                                                       &r.financing_activities};
    std::array<money::Sum, 3> totals;
    r.operating_activities.push_back({"Net Income", net_income.money()});
    totals[0] = net_income;
    for (size_t i = 0; i < kCashFlowGroups.size(); ++i) {
        if (!worth_a_line(activity[i])) continue;
        // More debits on an asset group took cash; more credits on a
        // liability group brought it.
        money::Sum effect = money::Sum{} - activity[i];
        int s = kCashFlowGroups[i].section;
        sections[s]->push_back({kCashFlowGroups[i].label, effect.money()});
        totals[s] += effect;
    }
    r.total_operating = totals[0].money();
    r.total_investing = totals[1].money();
    r.total_financing = totals[2].money();
    money::Sum change = totals[0];
    change += totals[1];
    change += totals[2];
    r.net_cash_change = change.money();
    r.beginning_cash = before.money();
    money::Sum ending = before;
    ending += change;
    r.ending_cash = ending.money();
    return r;
}

}  // namespace corvanta::reports
