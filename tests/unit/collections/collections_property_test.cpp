// Collections under random use and under runs beside each other: after
// every step the books balance, 4200 holds the fees of the invoices not
// void and 1100 the balance due of the invoices with a sales entry; runs
// at once never charge, remind or issue twice.
#include "core/dates.hpp"
#include "services/collections/recurring_invoice_service.hpp"
#include "services/collections/reminder_service.hpp"
#include "unit/collections/collections_test_support.hpp"

#include <fmt/format.h>

#include <atomic>
#include <random>
#include <thread>

using namespace corvanta;

namespace {

// Runs invoices, payments, late fees and recurring templates against one company database and
// checks the ledger from outside with SQL sums. The first test takes a seeded random walk on a
// single thread and compares accounts with invoices after every step, so a mismatch is pinned to
// the step that made it. The second starts 31 threads on the same database handle, joins them all,
// and only then counts fees, reminders and generated invoices. Both end on the same books check,
// which reads accounts and invoices but writes nothing.
class CollectionsPropertyTest : public test::CollectionsTest {
protected:
    void expect_books_agree(const std::string& step) {
        // Balances are stored as REAL: summed exactly and compared in cents.
        EXPECT_EQ(value<Money>("SELECT MONEY_SUM(current_balance) / 1e6 FROM accounts"), Money{}) << step;
        // Income is held as a credit, so a fee of 10.00 leaves 4200 at -10.00 and the invoice sum
        // is negated to match. Void invoices are left out because voiding takes their fee back out
        // of the account.
        EXPECT_EQ(balance_cents("4200"),
                  -value<Money>("SELECT MONEY_SUM(late_fee_amount) / 1e6 FROM invoices WHERE status <> 'void'"))
            << step;
        // There is no status filter here, so a void invoice that still carries its entry id has to
        // add nothing to the sum.
        EXPECT_EQ(balance_cents("1100"),
                  value<Money>("SELECT MONEY_SUM(balance_due) / 1e6 FROM invoices WHERE journal_entry_id IS NOT NULL"))
            << step;
    }
    RecurringInvoice recurring(const std::string& next) {
        RecurringInvoice r;
        r.customer_id = customer_id;
        r.start_date = next;
        r.next_run_date = next;
        r.template_data =
            R"({"line_items": [{"description": "Retainer", "quantity": 1, "unit_price": 120}], "discount_percent": 5})";
        auto saved = collections::create_recurring_invoice(*db, r);
        EXPECT_TRUE(saved) << saved.error().display();
        return saved.value_or(RecurringInvoice{});
    }
};

TEST_F(CollectionsPropertyTest, RandomFeesPaymentsEditsVoidsAndGenerationsKeepTheBooks) {
    settings([](CompanySettings& s) {
        s.late_fee_enabled = true;
        s.late_fee_type = "percent";
        s.late_fee_value = 1.5;
        s.auto_send_recurring_invoices = true;
    });
    const RecurringInvoice r = recurring("2026-01-01");
    // With a fixed seed the engine yields the same numbers on every run, so a failing step can be
    // replayed. Plain remainders are used because the standard distributions may differ between
    // libraries.
    std::mt19937 rng(20261217);
    std::vector<std::int64_t> ids;
    for (int step = 0; step < 120; ++step) {
        const int op = static_cast<int>(rng() % 6);
        auto pick = [&]() { return ids.empty() ? std::int64_t{0} : ids[rng() % ids.size()]; };
        const std::string what = fmt::format("step {} op {}", step, op);
        // The first step always lands here, since nothing can be picked yet. Amounts run from
        // 10.00 to 909.99. Paid and void ids stay in the list, so later steps also try operations
        // that may be refused; those results are dropped and only the books are judged.
        if (op == 0 || ids.empty()) {
            ids.push_back(*issued(10 + static_cast<double>(rng() % 90000) / 100.0, "2026-01-15").id);
        } else if (op == 1) {
            (void)collections::apply_late_fee(*db, pick(), "2026-03-01");
        } else if (op == 2) {
            // Pays half, rounded down to the cent: 100.01 gives 50.00. A balance of 0.01 is paid
            // whole, because its half would round down to a zero payment.
            Invoice inv = stored(pick());
            if (inv.balance_due.sign() > 0 && inv.status != InvoiceStatus::void_)
                (void)sales::record_payment(*db, payment(*inv.id, inv.balance_due.units() / 2 > 0.01
                                                                      ? std::floor(inv.balance_due.units() * 50) / 100
                                                                      : inv.balance_due.units()));
        } else if (op == 3) {
            Invoice inv = stored(pick());
            inv.line_items = {
                line("Consulting", 1 + static_cast<double>(rng() % 3), 100 + static_cast<double>(rng() % 500))};
            (void)sales::update_invoice(*db, inv);
        } else if (op == 4) {
            (void)sales::void_invoice(*db, pick());
        } else {
            // Unlike the fee, edit and void steps, this one must succeed every time, even though
            // the same date is passed again and again.
            auto made = collections::generate_single_recurring_invoice(*db, SessionKey{}, *r.id, "2026-02-01");
            ASSERT_TRUE(made) << made.error().display();
            ids.push_back(made->invoice_id);
        }
        expect_books_agree(what);
        // The books check only records failures, so the walk stops here before later steps repeat
        // the same mismatch.
        if (HasFailure()) return;
    }
    // Injected failures change nothing: Other Income inactive, a date update
    // that finds the template moved.
    const auto entries = count("journal_entries");
    deactivate("4200");
    const auto open = issued(500, "2026-01-15");
    // Counted after the invoice is issued, because issuing posts an entry of its own even with
    // 4200 inactive.
    const auto after_issue = count("journal_entries");
    EXPECT_FALSE(collections::apply_late_fee(*db, *open.id, "2026-03-01"));
    EXPECT_EQ(count("journal_entries"), after_issue);
    EXPECT_GT(after_issue, entries);
    RecurringInvoice stale = collections::load_recurring_invoice(*db, *r.id).value();
    stale.next_run_date = "1999-01-01";
    const auto invoices = count("invoices");
    EXPECT_FALSE(collections::generate_recurring_invoice(*db, SessionKey{}, stale, "2026-02-01"));
    EXPECT_EQ(count("invoices"), invoices);
    expect_books_agree("after injected failures");
}

TEST_F(CollectionsPropertyTest, TenRunsAtOnceChargeRemindAndIssueOnce) {
    settings([](CompanySettings& s) {
        s.late_fee_enabled = true;
        s.late_fee_type = "flat";
        s.late_fee_value = 10;
        s.reminder_enabled = true;
    });
    for (int i = 0; i < 5; ++i) issued(100, "2026-01-15");
    // Due later: one reminder schedules the next after today.
    for (int i = 0; i < 3; ++i) issued(100, "2099-12-31");
    // Read once, so all runs work on the same date even if midnight passes meanwhile.
    const std::string today = dates::local_today_iso();
    for (int i = 0; i < 4; ++i) recurring(today);
    const RecurringInvoice single = recurring(today);

    std::atomic<int> reported{0};
    std::vector<std::thread> runs;
    for (int i = 0; i < 10; ++i) {
        runs.emplace_back([&] { (void)collections::process_pending_late_fees(*db, "2026-03-01"); });
        runs.emplace_back([&] { (void)collections::process_pending_reminders(*db, "2026-03-01"); });
        runs.emplace_back([&] {
            if (auto made = collections::process_recurring_invoices(*db, SessionKey{}, today))
                reported += static_cast<int>(made->size());
        });
    }
    // On demand it makes an invoice whatever the dates, so it may come
    // after a run's (two) or race one for the same date (one).
    runs.emplace_back([&] {
        if (collections::generate_single_recurring_invoice(*db, SessionKey{}, *single.id, today)) ++reported;
    });
    // The threads hold references to locals of this test, and the counts below are final only once
    // all have ended.
    for (auto& t : runs) t.join();

    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'late_fee'"), 5);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM invoices WHERE late_fee_applied_at IS NOT NULL"), 5);
    EXPECT_EQ(value<std::int64_t>("SELECT SUM(reminder_count) FROM invoices WHERE due_date = '2099-12-31'"), 3);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM invoices WHERE next_reminder_date = '2099-12-28'"), 3);
    // One invoice per template and due date, each one reported.
    EXPECT_EQ(count("invoices") - 8, reported.load());
    EXPECT_GE(reported.load(), 5);
    EXPECT_LE(reported.load(), 6);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM recurring_invoices WHERE last_run_date IS NULL"), 0);
    // Another run on the same day finds nothing due, which shows that each template's next date
    // has moved on.
    auto again = collections::process_recurring_invoices(*db, SessionKey{}, today);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());
    expect_books_agree("after the runs");
}

}  // namespace
