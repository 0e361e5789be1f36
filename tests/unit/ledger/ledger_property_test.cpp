// Random runs of hand-made entries, bills with their edits, payments and
// voids, and pay runs. After every step the books must hold together; a
// step made to fail part-way must leave every table as it was.
#include "core/dates.hpp"
#include "db/transaction.hpp"
#include "services/ledger/journal.hpp"
#include "services/ledger/trial_balance.hpp"
#include "services/payroll/payroll_posting.hpp"
#include "services/purchases/bill_posting.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <random>

using namespace corvanta;

namespace {

// Bill lines name their account by number and draw from this list, while hand-made entries draw
// from the whole chart by id.
const std::vector<std::string> kExpenseAccounts = {"6200", "6300", "6400", "6500", "6600", "6700", "6800"};

// Runs random steps against one database and checks the books after each. The steps share the
// generator, the list of booked bills and a running number. Choices come from the seeded
// generator, so an added, removed or reordered draw changes the rest of the run for every seed.
class LedgerPropertyTest : public test::LedgerTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // The seed is the test parameter and appears in the failure trace, so a failing run can be
        // repeated.
        rng.seed(GetParam());
        supplier = vendor("Supplier");
        auto g = db->lock();
        // Read once, since no step adds or removes accounts.
        auto ids = g->query_all("SELECT id FROM accounts ORDER BY id",
                                [](const db::Row& r) { return r.get<std::int64_t>(0); });
        ASSERT_TRUE(ids);
        all_accounts = *ids;
    }

    // ---- random values ---------------------------------------------------
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // Both ends of uniform are inclusive, so chance(30) is true for draws 1 to 30 out of 100.
    bool chance(int percent) { return uniform(1, 100) <= percent; }
    // The bounds are whole cents: cents(1, 50000) gives 0.01 to 500.00.
    double cents(int lo, int hi) { return uniform(lo, hi) / 100.0; }
    // Days stop at 28 so that the date exists in every month.
    std::string date() { return fmt::format("{}-{:02}-{:02}", uniform(2024, 2025), uniform(1, 12), uniform(1, 28)); }
    const std::string& expense() { return kExpenseAccounts[uniform(0, int(kExpenseAccounts.size()) - 1)]; }
    // May return no lines at all; a bill with only a total is booked differently and has to be
    // covered.
    std::vector<BillLine> bill_lines() {
        std::vector<BillLine> lines(uniform(0, 3));
        for (auto& l : lines) l = {expense(), cents(1, 50000)};
        return lines;
    }
    static double sum(const std::vector<BillLine>& lines) {
        double s = 0;
        for (const auto& l : lines) s += l.amount;
        return s;
    }

    // ---- steps: each runs its operation as its caller would ---------------
    Status hand_entry(std::optional<std::int64_t> broken_account = std::nullopt) {
        // Given a broken account, the entry is still balanced and well formed, so the missing
        // account is the only reason for it to fail.
        std::vector<JournalEntryLine> lines;
        // The debits are added up as integer cents. Adding them as doubles could leave the credits
        // a hair off.
        int debit_cents = 0, n = uniform(1, 3);
        for (int i = 0; i < n; ++i) {
            int c = uniform(1, 200000);
            debit_cents += c;
            lines.push_back(debit(all_accounts[uniform(0, int(all_accounts.size()) - 1)], c / 100.0, i));
        }
        // Credits in one or two lines adding up to the same cents.
        int first = chance(50) ? debit_cents : uniform(0, debit_cents);
        lines.push_back(credit(all_accounts[uniform(0, int(all_accounts.size()) - 1)], first / 100.0, n));
        // A broken account takes the place of the second credit's account. When there is only one
        // credit, it gets an extra line of zero instead, which leaves the balance as it was.
        if (first != debit_cents)
            lines.push_back(credit(broken_account.value_or(all_accounts[uniform(0, int(all_accounts.size()) - 1)]),
                                   (debit_cents - first) / 100.0, n + 1));
        else if (broken_account) lines.push_back(credit(*broken_account, 0, n + 1));
        // The raised counter keeps entry numbers unique for the whole run, so a clash can't be
        // taken for a failure of the books.
        TRY(ledger::create_journal_entry(*db, entry(fmt::format("M-{}", ++numbered), date(), lines)));
        return {};
    }

    Status create_bill(std::optional<std::int64_t> broken_account = std::nullopt) {
        auto lines = bill_lines();
        // In 40 percent of the draws up to 50.00 is added on top of the lines, so the total can
        // differ from their sum.
        double total = sum(lines) + (chance(40) ? cents(0, 5000) : 0);
        auto g = db->lock();
        // The bill row and its journal entry are written in one transaction. If the sync fails,
        // the returned error rolls the bill back too.
        return db::with_transaction(g.connection(), [&]() -> Status {
            std::int64_t id = insert_bill(supplier, fmt::format("BILL-{:04}", ++numbered), date(), total, lines);
            Bill b = load_bill(id);
            if (broken_account) {
                // The record names an account that is gone from the chart.
                BillLineItem freight;
                // Only the record in memory gets this line. Its 12.50 is added to the total as
                // well, so the bill still adds up and the account is what fails.
                freight.account_id = *broken_account;
                freight.description = "Freight";
                freight.line_total = Money::from_cents(1250);
                b.line_items.push_back(freight);
                b.total += Money::from_cents(1250);
            }
            TRY(purchases::sync_bill_entry(*db, b));
            // Reached only after the sync has succeeded, so the list holds no bill whose booking
            // failed inside the transaction.
            bills.push_back(id);
            return {};
        });
    }

    // Statuses are read afresh because earlier steps change them. Fully paid bills are included,
    // so they get edited and voided too. With nothing to pick, the caller skips its step.
    std::optional<std::int64_t> open_bill() {
        std::vector<std::int64_t> open;
        for (auto id : bills)
            if (load_bill(id).status != BillStatus::void_) open.push_back(id);
        if (open.empty()) return std::nullopt;
        return open[uniform(0, int(open.size()) - 1)];
    }

    Status edit_bill(std::int64_t id) {
        Bill b = load_bill(id);
        std::string new_date = b.bill_date;
        std::vector<BillLine> lines;
        lines.reserve(b.line_items.size());
        for (const auto& item : b.line_items)
            lines.push_back({value<std::string>("SELECT account_number FROM accounts WHERE id = ?1", item.account_id),
                             item.line_total.units()});
        // What the total holds beyond the lines. It is carried over unless the default case
        // redraws it: lines of 50 with a total of 55 leave 5, so new lines of 12 give a total of
        // 17.
        double extra = b.total.units() - sum(lines);
        switch (uniform(0, 4)) {
            case 0:
                new_date = date();
                break;
            case 1:
                if (!lines.empty()) lines[uniform(0, int(lines.size()) - 1)].account_number = expense();
                break;
            case 2:  // amounts moved between lines, same total
                // The line must be above 1 so that taking 1 away leaves a positive amount. The
                // total stays the same while the split between accounts may change, so comparing
                // totals alone would miss this edit.
                if (lines.size() >= 2 && lines[0].amount > 1) {
                    lines[0].amount -= 1;
                    lines[1].amount += 1;
                }
                break;
            case 3:
                lines = bill_lines();
                break;
            default:
                extra = cents(0, 3000);
                break;
        }
        double total = sum(lines) + extra;
        // Subtracting doubles can leave the extra a hair below zero. If the edit also removed all
        // the lines, the total would then be negative.
        if (total < 0) total = sum(lines);
        auto g = db->lock();
        return db::with_transaction(g.connection(), [&]() -> Status {
            // The new total may be lower than what has been paid already. The balance due then
            // goes negative, and pay_bill leaves such a bill alone.
            TRY(g->execute("UPDATE bills SET bill_date = ?1, total = ?2, balance_due = ?2 - amount_paid WHERE id = ?3",
                           new_date, total, id));
            write_bill_lines(id, lines);
            // The bill is loaded again after both writes, so the entry is rebuilt from the stored
            // header and lines and not from the old copy.
            TRY(purchases::sync_bill_entry(*db, load_bill(id)));
            return {};
        });
    }

    Status pay_bill(std::int64_t id) {
        Bill b = load_bill(id);
        // Nothing is owed, or too much was paid; the step counts as done without posting anything.
        if (b.balance_due.sign() <= 0) return {};
        BillPayment p;
        p.bill_id = id;
        p.payment_date = date();
        // Pays in full in 30 percent of the draws, otherwise a part: with 12.50 due, between 0.01
        // and 12.50. std::max keeps the lower bound from passing the upper one.
        p.amount = chance(30) ? b.balance_due : Money::round(cents(1, std::max(1, int(b.balance_due.cents()))));
        return in_callers_transaction([&]() -> Status {
            TRY(purchases::post_bill_payment(*db, p, b));
            return {};
        });
    }

    // The void is dated today, while the other steps draw dates in 2024 and 2025.
    Status void_bill(std::int64_t id) {
        return in_callers_transaction(
            [&] { return purchases::post_bill_void(*db, load_bill(id), dates::local_today_iso()); });
    }

    // Purchases calls these inside a transaction of its own when none is
    // open; both ways must leave the same books.
    template <typename F>
    Status in_callers_transaction(F&& body) {
        // Half the calls run bare, so the operation has to open and finish its own transaction;
        // the other half run inside one opened here.
        if (chance(50)) return body();
        auto g = db->lock();
        return db::with_transaction(g.connection(), std::forward<F>(body));
    }

    Status pay_run() {
        PayRun r;
        r.pay_run_number = fmt::format("PR-{:06}", ++numbered);
        r.pay_period_start = "2025-01-01";
        r.pay_period_end = "2025-01-15";
        r.pay_date = date();
        r.total_gross_pay = Money::round(cents(0, 900000));
        // The factor 40 turns units into a cent limit of 40 percent: a gross pay of 1000.00 allows
        // 0 to 40000 cents, so up to 400.00. The factor 10 for employer taxes gives 10 percent in
        // the same way.
        r.total_deductions = Money::round(cents(0, int(r.total_gross_pay.units() * 40)));
        r.total_net_pay = r.total_gross_pay - r.total_deductions;
        // Here net pay plus deductions exceeds gross pay by up to 200.00, and the entry must still
        // balance.
        if (chance(25)) r.total_net_pay += Money::round(cents(1, 20000));  // paid beyond the wages
        r.total_employer_taxes = Money::round(cents(0, int(r.total_gross_pay.units() * 10)));
        auto g = db->lock();
        return db::with_transaction(g.connection(), [&]() -> Status {
            // The row is inserted first because posting needs its id. All of this is one
            // transaction, so a failed posting removes the row as well.
            TRY(g->execute("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, "
                           "status, total_gross_pay, total_deductions, total_net_pay, total_employer_taxes) "
                           "VALUES (?1, ?2, ?3, ?4, 'approved', ?5, ?6, ?7, ?8)",
                           r.pay_run_number, r.pay_period_start, r.pay_period_end, r.pay_date, r.total_gross_pay,
                           r.total_deductions, r.total_net_pay, r.total_employer_taxes));
            r.id = g->last_insert_rowid();
            // A run with no amounts has nothing to post. It stays 'approved' without an entry, and
            // the step succeeds.
            if (r.total_gross_pay.is_zero() && r.total_net_pay.is_zero() && r.total_employer_taxes.is_zero()) return {};
            std::int64_t entry = TRY(payroll::post_pay_run(*db, r));
            TRY(g->execute("UPDATE pay_runs SET journal_entry_id = ?1, status = 'processed' WHERE id = ?2", entry,
                           *r.id));
            return {};
        });
    }

    // ---- what must hold after every step ------------------------------------
    void check_books(int step) {
        SCOPED_TRACE(fmt::format("seed {} step {}", GetParam(), step));
        // An entry without lines would pass the balance check below unnoticed, since that one
        // groups the lines.
        EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM journal_entries je WHERE NOT EXISTS "
                                      "(SELECT 1 FROM journal_entry_lines l WHERE l.journal_entry_id = je.id)"),
                  0);
        // Every entry balances; the amounts here are cents, so exactly.
        EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM (SELECT journal_entry_id FROM journal_entry_lines "
                                      "GROUP BY journal_entry_id HAVING MONEY_SUM(debit_amount) <> "
                                      "MONEY_SUM(credit_amount))"),
                  0);
        // Each stored balance must equal what the lines add up to. SUM adds doubles, so a
        // difference far below a cent is allowed; COALESCE covers accounts with no lines yet.
        EXPECT_EQ(value<std::int64_t>(
                      "SELECT COUNT(*) FROM accounts a WHERE abs(a.current_balance - COALESCE((SELECT "
                      "SUM(l.debit_amount - l.credit_amount) FROM journal_entry_lines l WHERE l.account_id = a.id), "
                      "0)) > 1e-6"),
                  0);
        // Since each entry balances, the debit-minus-credit balances of all accounts together must
        // cancel out to zero.
        EXPECT_EQ(value<Money>("SELECT MONEY_SUM(current_balance) / 1e6 FROM accounts"), Money{});

        // The date lies after any that the steps use, so this trial balance takes in all entries.
        auto tb = ledger::trial_balance(*db, "9999-12-31");
        ASSERT_TRUE(tb) << tb.error().message;
        EXPECT_TRUE(tb->is_balanced);
        // This draw comes from the same generator as the steps, so the checks are part of the
        // random sequence too.
        std::string as_of = date();
        auto dated = ledger::trial_balance(*db, as_of);
        ASSERT_TRUE(dated);
        // The same figures as the grouped query over the lines, up to the
        // order in which the sums were added.
        auto want = direct_trial_balance(as_of);
        // Must stop here on a mismatch, since the loop below indexes both lists with the same i.
        ASSERT_EQ(dated->entries.size(), want.size()) << as_of;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(dated->entries[i].account_number, want[i].account_number) << as_of;
            EXPECT_EQ(dated->entries[i].debit_balance, want[i].debit_balance) << as_of;
            EXPECT_EQ(dated->entries[i].credit_balance, want[i].credit_balance) << as_of;
        }

        // Every bill that is still to be booked has an entry that books
        // exactly its date, its lines and its total.
        for (auto id : bills) {
            Bill b = load_bill(id);
            if (b.status == BillStatus::void_) {
                // Voiding must also detach the entry, not only change the status.
                EXPECT_FALSE(b.journal_entry_id) << b.bill_number;
                continue;
            }
            // A bill with a zero total needs no entry, so none is demanded.
            if (b.total.is_zero()) continue;
            ASSERT_TRUE(b.journal_entry_id) << b.bill_number;
            auto e = ledger::load_journal_entry(*db, *b.journal_entry_id);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->entry_date, b.bill_date) << b.bill_number;
            // Debits are compared as cents per account, so it does not matter whether two lines on
            // one account were booked together or separately.
            std::map<std::int64_t, std::int64_t> want, got;
            double lines = 0;
            for (const auto& item : b.line_items) {
                want[item.account_id] += item.line_total.cents();
                lines += item.line_total.units();
            }
            // Rounding to whole cents removes the binary noise of the subtraction: a total of
            // 55.00 over lines of 50.00 leaves 500.
            std::int64_t rest = std::llround((b.total.units() - lines) * 100);
            // The remainder is expected on the first line's account, or on 2000 when the bill has
            // no lines.
            if (rest != 0) want[b.line_items.empty() ? account("2000") : b.line_items[0].account_id] += rest;
            std::int64_t credits = 0;
            for (const auto& l : e->lines) {
                // Lines with no debit are skipped. Otherwise the credited account would enter the
                // map with 0 and the maps would differ.
                if (!l.debit_amount.is_zero()) got[l.account_id] += l.debit_amount.cents();
                credits += l.credit_amount.cents();
            }
            EXPECT_EQ(got, want) << b.bill_number;
            EXPECT_EQ(credits, b.total.cents()) << b.bill_number;
        }
    }

    // Every row of every table, as text, table by table.
    std::map<std::string, std::vector<std::string>> snapshot() {
        std::map<std::string, std::vector<std::string>> out;
        auto g = db->lock();
        auto tables = g->query_all("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                                   [](const db::Row& r) { return r.get<std::string>(0); });
        EXPECT_TRUE(tables);
        for (const auto& t : tables.value_or(std::vector<std::string>{})) {
            // Column names are read from the schema, so a new column is included without a change
            // here.
            auto cols = g->query_all(
                "SELECT name FROM pragma_table_info(?1) ORDER BY cid",
                [](const db::Row& r) { return r.get<std::string>(0); }, t);
            EXPECT_TRUE(cols);
            std::string select = "SELECT ''";
            // quote() keeps values of different types apart: NULL becomes NULL, while the text
            // NULL becomes 'NULL' in quotes. A row of 1, NULL and a reads |1|NULL|'a'.
            for (const auto& c : cols.value_or(std::vector<std::string>{})) select += " || '|' || quote(\"" + c + "\")";
            auto rows = g->query_all(fmt::format("{} FROM \"{}\"", select, t),
                                     [](const db::Row& r) { return r.get<std::string>(0); });
            EXPECT_TRUE(rows) << t;
            auto v = rows.value_or(std::vector<std::string>{});
            // The query sets no order, so the rows are sorted to keep a mere change of order from
            // looking like a change of data.
            std::sort(v.begin(), v.end());
            out[t] = std::move(v);
        }
        return out;
    }

    // A step that must fail part-way and leave everything as it was.
    template <typename F>
    void expect_failure_leaves_nothing(const char* what, F&& step) {
        auto before = snapshot();
        Status s = step();
        EXPECT_FALSE(s) << what;
        // Matching tables are not enough: a transaction left open would take in the next steps and
        // could lose them later.
        EXPECT_TRUE(db->lock()->is_autocommit()) << what;
        EXPECT_EQ(snapshot(), before) << what;
    }

    void inject_failure() {
        // An id that is not in the chart, so both steps using it get as far as the account and
        // fail there.
        const std::int64_t missing_account = 9999;
        switch (uniform(0, 4)) {
            case 0:
                expect_failure_leaves_nothing("entry line on a missing account",
                                              [&] { return hand_entry(missing_account); });
                break;
            case 1:
                expect_failure_leaves_nothing("bill line on a missing account",
                                              [&] { return create_bill(missing_account); });
                break;
            case 2: {
                auto id = open_bill();
                // With nothing due, pay_bill returns success without posting, and the expected
                // failure would not come. Leaving here is harmless, because no account has been
                // deactivated yet.
                if (!id || load_bill(*id).balance_due.sign() <= 0) return;
                // Done before the first snapshot, so the inactive account is in both images and
                // does not count as a difference.
                deactivate("2000");
                expect_failure_leaves_nothing("payment without payables", [&] { return pay_bill(*id); });
                break;
            }
            case 3:
                deactivate("1010");
                expect_failure_leaves_nothing("pay run without checking", [&] { return pay_run(); });
                break;
            default: {
                auto id = open_bill();
                // Only a bill with something paid on it calls for a refund, and only the refund
                // needs the checking account.
                if (!id || load_bill(*id).amount_paid.sign() <= 0) return;
                deactivate("1010");
                expect_failure_leaves_nothing("void refund without checking", [&] { return void_bill(*id); });
                break;
            }
        }
        // Brings back whichever account was switched off, or the ordinary steps that follow would
        // fail on it. The full chart starts out active, so nothing else is affected.
        exec("UPDATE accounts SET is_active = 1 WHERE is_active = 0");
    }

    std::mt19937 rng;
    std::int64_t supplier = 0;
    std::vector<std::int64_t> all_accounts;
    // Ids of the bills booked by create_bill. Voided ones stay in the list, so check_books goes on
    // checking that they have no entry.
    std::vector<std::int64_t> bills;
    // Shared by entries, bills and pay runs and not reset. Failed steps use up numbers too, which
    // leaves gaps but no duplicates.
    int numbered = 0;
};

TEST_P(LedgerPropertyTest, BooksHoldTogetherThroughRandomRuns) {
    for (int step = 0; step < 150; ++step) {
        // Out of 100: 20 hand entries, 20 new bills, 15 edits, 15 payments, 7 voids, 13 pay runs
        // and 10 forced failures.
        int pick = uniform(0, 99);
        // A default Status counts as success, so a step that found no open bill, or that forced a
        // failure, passes the check below.
        Status s;
        if (pick < 20) s = hand_entry();
        else if (pick < 40) s = create_bill();
        else if (pick < 55) {
            if (auto id = open_bill()) s = edit_bill(*id);
        } else if (pick < 70) {
            if (auto id = open_bill()) s = pay_bill(*id);
        } else if (pick < 77) {
            if (auto id = open_bill()) s = void_bill(*id);
        } else if (pick < 90) s = pay_run();
        else inject_failure();
        ASSERT_TRUE(s) << "step " << step << ": " << s.error().message;
        check_books(step);
        // An ASSERT inside check_books only leaves that function. Without this the run would go on
        // with broken books and bury the first failure under later ones.
        if (HasFatalFailure()) return;
    }
    // Guards against a run that passes because most of its steps had nothing to do.
    EXPECT_GT(count("journal_entries"), 50);
}

// Range leaves out its end, so the seeds are 1 to 8.
INSTANTIATE_TEST_SUITE_P(Seeds, LedgerPropertyTest, ::testing::Range(1u, 9u));

}  // namespace
