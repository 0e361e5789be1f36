// The aging reports and the dashboard: buckets on their day boundaries,
// which documents are open, the year and window ends, and failures that
// never show as figures.
#include "core/dates.hpp"
#include "core/json_read.hpp"
#include "services/collections/reminder_service.hpp"
#include "services/ledger/journal.hpp"
#include "services/payroll/payroll_calc.hpp"
#include "services/purchases/bill_service.hpp"
#include "services/purchases/vendor_service.hpp"
#include "services/reports/aging.hpp"
#include "services/reports/dashboard.hpp"
#include "services/reports/notifications.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/invoice_service.hpp"
#include "services/sales/invoice_store.hpp"
#include "unit/books/books_checker.hpp"
#include "unit/ledger/ledger_test_support.hpp"
#include "unit/test_clock.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace corvanta;
using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

std::string day_offset(std::string_view base, int days) {
    using namespace std::chrono;
    int y = std::stoi(std::string(base.substr(0, 4)));
    unsigned m = static_cast<unsigned>(std::stoi(std::string(base.substr(5, 2))));
    unsigned d = static_cast<unsigned>(std::stoi(std::string(base.substr(8, 2))));
    year_month_day ymd{sys_days{year{y} / month{m} / day{d}} + std::chrono::days{days}};
    return fmt::format("{:04}-{:02}-{:02}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
}

class DashboardTest : public test::LedgerTest {
protected:
    std::int64_t customer(std::optional<std::string> company, std::optional<std::string> first = std::nullopt,
                          std::optional<std::string> last = std::nullopt, bool active = true) {
        Customer c;
        c.company_name = std::move(company);
        c.first_name = std::move(first);
        c.last_name = std::move(last);
        c.is_active = active;
        auto id = sales::insert_customer(*db, c);
        EXPECT_TRUE(id) << id.error().display();
        return id.value_or(0);
    }
    // A one-line invoice of `total` (the balance when not given) made by
    // the invoice service and left in `status` with `balance` due (paid and
    // void ones with nothing due) through its payments and its void. Dated long before
    // the figures the tests read, so its sales entry counts in none.
    std::int64_t invoice(std::int64_t customer_id, const std::string& due, double balance,
                         const std::string& status = "sent", double total = -1,
                         const std::string& date = "2020-01-01") {
        const auto wanted = json::enum_from_text<InvoiceStatus>(status).value();
        if (total < 0) total = wanted == InvoiceStatus::partial ? 2 * balance : balance;
        Invoice inv;
        inv.invoice_number = fmt::format("INV-{}", ++invoices_);
        inv.customer_id = customer_id;
        inv.invoice_date = date;
        inv.due_date = due;
        inv.status = wanted == InvoiceStatus::void_ ? InvoiceStatus::sent : wanted;
        InvoiceLineItem line;
        line.description = "Work";
        line.quantity = 1;
        line.unit_price = total;
        inv.line_items.push_back(line);
        auto made = sales::create_invoice_transaction(*db, inv);
        EXPECT_TRUE(made) << made.error().display();
        const std::int64_t id = made ? made->id.value_or(0) : 0;
        const double paid_amount = wanted == InvoiceStatus::paid ? total : total - balance;
        if (paid_amount > 0) {
            Payment p;
            p.invoice_id = id;
            p.payment_date = date;
            p.amount = Money::round(paid_amount);
            auto paid = sales::record_payment(*db, p);
            EXPECT_TRUE(paid) << paid.error().display();
        }
        if (wanted == InvoiceStatus::void_) {
            EXPECT_TRUE(sales::void_invoice(*db, id));
        }
        // An issued invoice past due is stored as overdue.
        const auto stored = value<std::string>("SELECT status FROM invoices WHERE id = ?1", id);
        EXPECT_TRUE(stored == status || (stored == "overdue" && (status == "sent" || status == "viewed"))) << stored;
        return id;
    }
    template <typename PaymentRecord>
    static PaymentRecord dated(PaymentRecord p, const std::string& date, double amount) {
        p.payment_date = date;
        p.amount = Money::round(amount);
        return p;
    }
    void pay_invoice(std::int64_t id, const std::string& date, double amount) {
        ASSERT_TRUE(sales::record_payment(*db, dated(Payment{.invoice_id = id}, date, amount)));
    }
    void pay_bill(std::int64_t id, const std::string& date, double amount) {
        ASSERT_TRUE(purchases::record_bill_payment(*db, dated(BillPayment{.bill_id = id}, date, amount)));
    }
    // The balance of an account's entries dated by `as_of`, debits less credits.
    Money control(const char* number, const std::string& as_of) {
        return Money::round(value<double>(
            "SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) FROM journal_entry_lines l JOIN journal_entries "
            "je ON je.id = l.journal_entry_id JOIN accounts a ON a.id = l.account_id WHERE a.account_number = ?1 AND "
            "je.entry_date <= ?2",
            std::string(number), as_of));
    }
    std::int64_t vendor(const std::string& name) {
        Vendor v;
        v.company_name = name;
        auto id = purchases::insert_vendor(*db, v);
        EXPECT_TRUE(id) << id.error().display();
        return id.value_or(0);
    }
    // A one-line bill of the bill service due and dated on `due`, left in
    // `status` with `balance` due (a partial one paid half of twice it).
    std::int64_t bill(std::int64_t vendor_id, const std::string& due, double balance,
                      const std::string& status = "unpaid") {
        const auto wanted = json::enum_from_text<BillStatus>(status).value();
        const double total = wanted == BillStatus::partial ? 2 * balance : balance;
        Bill b;
        b.bill_number = fmt::format("BILL-{:04}", ++bills_);
        b.vendor_id = vendor_id;
        b.bill_date = b.due_date = due;
        BillLineItem line;
        line.account_id = account("6200");
        line.description = "Supplies";
        line.unit_price = total;
        line.line_total = Money::round(total);
        b.line_items.push_back(line);
        b.subtotal = b.total = b.balance_due = Money::round(total);
        auto id = purchases::create_bill_transaction(*db, b);
        EXPECT_TRUE(id) << id.error().display();
        if (wanted == BillStatus::partial || wanted == BillStatus::paid) {
            BillPayment p;
            p.bill_id = id.value_or(0);
            p.payment_date = due;
            p.amount = Money::round(wanted == BillStatus::paid ? total : balance);
            auto paid = purchases::record_bill_payment(*db, p);
            EXPECT_TRUE(paid) << paid.error().display();
        }
        if (wanted == BillStatus::void_) {
            EXPECT_TRUE(purchases::void_bill(*db, id.value_or(0)));
        }
        EXPECT_EQ(value<std::string>("SELECT status FROM bills WHERE id = ?1", id.value_or(0)), status);
        return id.value_or(0);
    }
    void post(const std::string& date, const std::string& dr, const std::string& cr, double amount,
              bool posted = true) {
        JournalEntry e = entry(fmt::format("JE-D{:05}", ++entries_), date,
                               {debit(account(dr), amount), credit(account(cr), amount)});
        e.is_posted = posted;
        ASSERT_TRUE(ledger::post_journal_entry(*db, e));
    }
    std::string today() { return dates::local_today_iso(); }
    int invoices_ = 0, bills_ = 0, entries_ = 0;
};

TEST_F(DashboardTest, AgingBucketsTurnOnTheirDays) {
    const std::string as_of = "2025-03-31";
    struct Case {
        int days_past_due;
        const char* bucket;
    };
    const std::vector<Case> cases = {{-5, "current"},    {0, "current"},     {1, "days_1_30"},
                                     {30, "days_1_30"},  {31, "days_31_60"}, {60, "days_31_60"},
                                     {61, "days_61_90"}, {90, "days_61_90"}, {91, "over_90"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days_past_due);
        exec("DELETE FROM invoices");
        std::int64_t who = customer("Acme " + std::to_string(c.days_past_due));
        invoice(who, day_offset(as_of, -c.days_past_due), 100);
        json::Value r = call_ok("get_accounts_receivable_aging", R"({"asOfDate": "2025-03-31"})");
        ASSERT_EQ(r["items"].size(), 1u);
        for (const char* b : {"current", "days_1_30", "days_31_60", "days_61_90", "over_90"})
            EXPECT_EQ(r["items"][0][b].get<double>(), std::string(b) == c.bucket ? 100 : 0) << b;
        EXPECT_EQ(r["totals"]["total"], 100);
    }
}

TEST_F(DashboardTest, AgingCountsOpenBalancesPerPartyLargestFirst) {
    std::int64_t acme = customer("Acme");
    std::int64_t ada = customer(std::nullopt, "Ada", std::nullopt);  // first name only
    std::int64_t bo = customer(std::nullopt, "Bo", "Lee");
    invoice(acme, "2024-01-01", 100);
    invoice(acme, "2025-06-01", 50, "partial", 500);
    for (const char* status : {"draft", "paid", "void"}) invoice(acme, "2025-01-01", 999, status);
    // No service leaves an issued invoice open with nothing due; a file
    // from elsewhere may hold one.
    exec(fmt::format("UPDATE invoices SET balance_due = 0 WHERE id = {}", invoice(acme, "2025-01-01", 35)));
    invoice(ada, "2025-03-01", 400, "overdue");
    invoice(bo, "2025-03-30", 20.01, "viewed");
    AgingReport r = reports::receivable_aging(*db, "2025-03-31", "2025-03-31").value();
    std::vector<std::string> rows;
    rows.reserve(r.items.size());
    for (const auto& i : r.items) rows.push_back(fmt::format("{}:{}:{}:{}", i.name, i.current, i.over_90, i.total));
    // A balance of a fraction of a cent (a file from before whole cents)
    // is shown rounded once, and the total rounds the exact sum.
    EXPECT_THAT(rows, ElementsAre("Ada:0:0:400", "Acme:50:100:150", "Bo Lee:0:0:20.01"));
    EXPECT_EQ(r.totals.total, 570.01);
    EXPECT_EQ(r.totals.total, Money::round(value<double>("SELECT SUM(balance_due) FROM invoices WHERE " +
                                                         test::books::kOpenInvoices + " AND balance_due > 0")));
    // A date that is no date puts everything in the total alone.
    AgingReport odd = reports::receivable_aging(*db, "", "").value();
    EXPECT_EQ(odd.totals.current + odd.totals.over_90 + odd.totals.days_1_30, 0);
    EXPECT_EQ(odd.totals.total, 570.01);

    std::int64_t v = vendor("Supplies Co");
    bill(v, "2025-03-01", 80);
    bill(v, "2025-03-01", 70, "partial");
    bill(v, "2025-03-01", 60, "paid");
    bill(v, "2025-03-01", 50, "void");
    AgingReport ap = reports::payable_aging(*db, "2025-03-31", "2025-03-31").value();
    ASSERT_EQ(ap.items.size(), 1u);
    EXPECT_EQ(ap.items[0].name, "Supplies Co");
    EXPECT_EQ(ap.items[0].days_1_30, 150);
    EXPECT_TRUE(reports::payable_aging(*db, "2025-03-31", "2025-03-31").value().items.size() == 1);
}

TEST_F(DashboardTest, AgingAsOfAPastDateIsTheBooksOfThatDate) {
    const std::string today = dates::local_today_iso();
    std::int64_t acme = customer("Acme");
    std::int64_t bo = customer("Bo");
    std::int64_t supplies = vendor("Supplies Co");
    // Acme: 500.00 of January 10 due February 9, 200.00 paid February 20,
    // a flat fee of 25.00 charged March 15; 300.00 more of April 1.
    std::int64_t a = invoice(acme, "2025-02-09", 500, "sent", -1, "2025-01-10");
    pay_invoice(a, "2025-02-20", 200);
    exec("UPDATE company_settings SET late_fee_enabled = 1, late_fee_type = 'flat', late_fee_value = 25");
    ASSERT_TRUE(collections::apply_late_fee(*db, a, "2025-03-15"));
    invoice(acme, "2025-05-01", 300, "sent", -1, "2025-04-01");
    // A void invoice of January 20 without payments; Bo's of January 25 paid
    // 80.00 on February 1 and voided today, when the 80.00 went back.
    invoice(acme, "2025-02-19", 100, "void", -1, "2025-01-20");
    std::int64_t d = invoice(bo, "2025-02-24", 80, "sent", -1, "2025-01-25");
    pay_invoice(d, "2025-02-01", 80);
    ASSERT_TRUE(sales::void_invoice(*db, d));
    // Bills, each due on its date: 400.00 of January 15, 150.00 paid March
    // 1; 100.00 of February 5, 50.00 paid February 10 and voided today.
    std::int64_t x = bill(supplies, "2025-01-15", 400);
    pay_bill(x, "2025-03-01", 150);
    std::int64_t y = bill(supplies, "2025-02-05", 100);
    pay_bill(y, "2025-02-10", 50);
    ASSERT_TRUE(purchases::void_bill(*db, y));

    struct Case {
        std::string as_of;
        double receivable, payable;
    };
    const Case cases[] = {
        {"2025-01-05", 0, 0},
        // A: 500; D and Y not yet paid.
        {"2025-01-31", 500, 400},
        // A: 500 - 200 = 300; D's 80 is Bo's credit: 220. X 400, Y's 50 a credit: 350.
        {"2025-02-28", 220, 350},
        // A: 300 + 25; the later invoice not yet: 325 - 80 = 245. X 400 - 150 - 50 = 200.
        {"2025-03-31", 245, 200},
        // With April's 300.00: 545.
        {"2025-04-30", 545, 200},
        // Today the refunds are in: 325 + 300 = 625, and 250.
        {today, 625, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.as_of);
        auto read_ar = reports::receivable_aging(*db, c.as_of, today);
        auto read_ap = reports::payable_aging(*db, c.as_of, today);
        ASSERT_TRUE(read_ar) << read_ar.error().display();
        ASSERT_TRUE(read_ap) << read_ap.error().display();
        const AgingReport &ar = *read_ar, &ap = *read_ap;
        EXPECT_EQ(ar.totals.total, Money::round(c.receivable));
        EXPECT_EQ(ar.totals.total, control("1100", c.as_of));
        EXPECT_EQ(ap.totals.total, Money::round(c.payable));
        EXPECT_EQ(ap.totals.total, -control("2000", c.as_of));
        EXPECT_EQ(ar.totals.current + ar.totals.days_1_30 + ar.totals.days_31_60 + ar.totals.days_61_90 +
                      ar.totals.over_90,
                  ar.totals.total);
    }
    // March 31: A's 325.00 is 50 days past due; Bo's credit is current.
    AgingReport march = reports::receivable_aging(*db, "2025-03-31", today).value();
    ASSERT_EQ(march.items.size(), 2u);
    EXPECT_EQ(march.items[0].name, "Acme");
    EXPECT_EQ(march.items[0].days_31_60, 325);
    EXPECT_EQ(march.items[1].name, "Bo");
    EXPECT_EQ(march.items[1].current, -80);
    EXPECT_EQ(march.items[1].total, -80);
}

TEST_F(DashboardTest, AgingAsOfAPastDateAddsBackPaymentsMadeLongAfter) {
    // Documents paid days or years after their date, and some dated after
    // the day, read as of 400 days before today.
    const std::string today = dates::local_today_iso();
    const std::string as_of = day_offset(today, -400);
    auto day = [&](int offset) { return day_offset(today, offset); };
    std::int64_t acme = customer("Acme");
    std::int64_t v = vendor("Supplies Co");
    // 600.00 of 1,000 days ago due 30 days later, paid 990 days after its
    // date; 50.00 of 410 days ago due 5 days later, paid 11 days after;
    // 100.00 paid before the day; 30.00 of 399 days ago, paid since.
    pay_invoice(invoice(acme, day(-970), 600, "sent", -1, day(-1000)), day(-10), 600);
    pay_invoice(invoice(acme, day(-405), 50, "sent", -1, day(-410)), day(-399), 50);
    pay_invoice(invoice(acme, day(-390), 100, "sent", -1, day(-420)), day(-405), 100);
    pay_invoice(invoice(acme, day(-369), 30, "sent", -1, day(-399)), day(-300), 30);
    // Bills due on their date: 300.00 of 900 days ago paid yesterday,
    // 70.00 of 420 days ago and 40.00 of 399 days ago still open.
    pay_bill(bill(v, day(-900), 300), day(-1), 300);
    bill(v, day(-420), 70);
    bill(v, day(-399), 40);

    // On the day: 600.00 due 570 days before (over 90), 50.00 due 5 days
    // before (1 to 30): 650.00. The bills: 300.00 over 90, 70.00 due 20
    // days before: 370.00.
    const AgingReport ar = reports::receivable_aging(*db, as_of, today).value();
    EXPECT_EQ(ar.totals.over_90, 600);
    EXPECT_EQ(ar.totals.days_1_30, 50);
    EXPECT_EQ(ar.totals.total, 650);
    EXPECT_EQ(ar.totals.total, control("1100", as_of));
    const AgingReport ap = reports::payable_aging(*db, as_of, today).value();
    EXPECT_EQ(ap.totals.over_90, 300);
    EXPECT_EQ(ap.totals.days_1_30, 70);
    EXPECT_EQ(ap.totals.total, 370);
    EXPECT_EQ(ap.totals.total, -control("2000", as_of));
    // Voided since, the 600.00 invoice is nowhere on the day either: its
    // payment went back with the void.
    ASSERT_TRUE(sales::void_invoice(*db, value<std::int64_t>("SELECT id FROM invoices WHERE total = 600")));
    const AgingReport voided = reports::receivable_aging(*db, as_of, today).value();
    EXPECT_EQ(voided.totals.total, control("1100", as_of));
}

TEST_F(DashboardTest, AgingAsOfAPastDateLeavesOutWhatReadsAsVoidOrDraft) {
    // A file from elsewhere may spell a status in capitals, or hold a draft
    // bill: the open documents' sums hold them, the books of a past day
    // read them as void or draft, so nowhere.
    const std::string today = dates::local_today_iso();
    std::int64_t acme = customer("Acme");
    std::int64_t v = vendor("Supplies Co");
    invoice(acme, "2025-02-01", 100, "sent", -1, "2025-01-01");
    const std::int64_t odd = invoice(acme, "2025-02-01", 40, "sent", -1, "2025-01-01");
    bill(v, "2025-01-01", 70);
    const std::int64_t draft = bill(v, "2025-01-01", 30);
    exec(fmt::format(
        "UPDATE invoices SET status = 'VOID' WHERE id = {}; UPDATE bills SET status = 'draft' WHERE id = {}", odd,
        draft));
    // March 31: the invoice's 100.00 due February 1 is 28 + 31 - 1 = 58
    // days late; the bill's 70.00 due January 1, 31 + 28 + 30 = 89.
    const AgingReport ar = reports::receivable_aging(*db, "2025-03-31", today).value();
    EXPECT_EQ(ar.totals.total, 100);
    EXPECT_EQ(ar.totals.days_31_60, 100);
    const AgingReport ap = reports::payable_aging(*db, "2025-03-31", today).value();
    EXPECT_EQ(ap.totals.total, 70);
    EXPECT_EQ(ap.totals.days_61_90, 70);
}

TEST_F(DashboardTest, AgingCountsDueDatesNoServiceWrites) {
    // A file from elsewhere may hold due dates that are no plain date;
    // they count as their date reads, or in the total alone, and a date of
    // 'now' neither fails a write nor the opening of the file.
    std::int64_t acme = customer("Acme");
    std::int64_t v = vendor("Supplies Co");
    struct Case {
        const char* due;
        double current;
        double over_90;
    };
    const std::vector<Case> cases = {{"now", 10, 0}, {"soon", 0, 0}, {"2025-03-30 12:00", 0, 0}, {"2024-12-01", 0, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.due);
        exec("DELETE FROM invoices; DELETE FROM bills");
        const std::int64_t inv = invoice(acme, "2025-01-01", 10);
        const std::int64_t b = bill(v, "2025-01-01", 10);
        auto g = db->lock();
        ASSERT_TRUE(g->execute("UPDATE invoices SET due_date = ?1 WHERE id = ?2", c.due, inv));
        ASSERT_TRUE(g->execute("UPDATE bills SET due_date = ?1 WHERE id = ?2", c.due, b));
        ASSERT_TRUE(company::open_company_file(dir.file("accounting.db")));
        for (const AgingReport& r : {reports::receivable_aging(*db, "2025-03-31", "2025-03-31").value(),
                                     reports::payable_aging(*db, "2025-03-31", "2025-03-31").value()}) {
            ASSERT_EQ(r.items.size(), 1u);
            EXPECT_EQ(r.items[0].current, c.current);
            EXPECT_EQ(r.items[0].over_90, c.over_90);
            EXPECT_EQ(r.totals.total, 10);
        }
        EXPECT_EQ(reports::open_bill_buckets(g.connection(), "2025-03-31").value().current, c.current);
        EXPECT_EQ(reports::open_invoice_buckets(g.connection(), "2025-03-31").value().total, 10);
    }
}

TEST_F(DashboardTest, StatsCountTheYearAndTheOpenDocuments) {
    post("2024-12-31", "1100", "4000", 1000);
    post("2025-01-01", "1100", "4000", 300);
    post("2025-12-31", "1100", "4000", 200, false);  // unposted entries count
    post("2025-06-01", "6200", "1010", 120);
    post("2026-01-01", "6200", "1010", 5);
    std::int64_t acme = customer("Acme");
    customer("Gone", std::nullopt, std::nullopt, false);
    const std::string today = this->today();
    invoice(acme, day_offset(today, -1), 100);            // past due
    invoice(acme, today, 40, "overdue");                  // overdue by status
    invoice(acme, day_offset(today, 30), 10, "partial");
    invoice(acme, day_offset(today, 31), 1);
    invoice(acme, today, 500, "draft");
    std::int64_t v = vendor("Supplies Co");
    bill(v, day_offset(today, -3), 70, "partial");
    bill(v, day_offset(today, 90), 8);
    bill(v, day_offset(today, 91), 900, "paid");

    DashboardStats s = reports::dashboard_stats(*db, 2025).value();
    EXPECT_EQ(s.total_revenue, 500);
    EXPECT_EQ(s.total_expenses, 120);
    EXPECT_EQ(s.net_income, 380);
    EXPECT_EQ(s.accounts_receivable, 151);
    EXPECT_EQ(s.overdue_receivables, 140);
    EXPECT_EQ(s.accounts_payable, 78);
    EXPECT_EQ(s.overdue_payables, 70);
    EXPECT_EQ(s.total_customers, 1);
    EXPECT_EQ(s.total_vendors, 1);
    EXPECT_EQ(s.active_invoices, 4);
    EXPECT_EQ(s.unpaid_bills, 2);

    auto p = reports::cash_flow_projection(*db).value();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].period_label, "30 Days");
    EXPECT_EQ(p[0].expected_inflows, 50);  // due today and in 30 days
    EXPECT_EQ(p[1].expected_inflows, 51);
    EXPECT_EQ(p[2].expected_outflows, 8);
    EXPECT_EQ(p[2].net_cash_flow, 43);
}

TEST_F(DashboardTest, TheYearToDateStopsAtTheLocalToday) {
    const std::string today = this->today();
    const std::string year = today.substr(0, 4);
    post(year + "-01-01", "1100", "4000", 700);
    post(today, "6000", "2300", 100);
    // A pay run dated tomorrow is not yet this year's expense (nor, on the
    // last day of a year, this year's at all).
    post(day_offset(today, 1), "6000", "2300", 5000);
    for (std::optional<std::int32_t> asked :
         {std::optional<std::int32_t>{}, std::optional<std::int32_t>{std::stoi(year)}}) {
        DashboardStats s = reports::dashboard_stats(*db, asked).value();
        EXPECT_EQ(s.total_revenue, 700);
        EXPECT_EQ(s.total_expenses, 100);
        EXPECT_EQ(s.net_income, 600);
    }
    // A past year is the whole year.
    post("2020-12-31", "6000", "2300", 9);
    EXPECT_EQ(reports::dashboard_stats(*db, 2020).value().total_expenses, 9);
}

// The moments each side of local and UTC midnight, east and west of
// Greenwich, and the local day each one is.
struct UserDay {
    const char* zone;
    const char* utc;
    const char* local;
};
constexpr UserDay kUserDays[] = {
    {"Pacific/Kiritimati", "2026-06-10 09:59:59", "2026-06-10"},   // local 23:59:59, UTC the same day
    {"Pacific/Kiritimati", "2026-06-10 10:00:00", "2026-06-11"},   // local midnight, UTC still the 10th
    {"Pacific/Kiritimati", "2026-06-11 00:00:00", "2026-06-11"},   // UTC midnight
    {"America/Los_Angeles", "2026-06-11 00:00:00", "2026-06-10"},  // UTC midnight, local 17:00
    {"America/Los_Angeles", "2026-06-11 06:59:59", "2026-06-10"},  // local 23:59:59, UTC the 11th
    {"America/Los_Angeles", "2026-06-11 07:00:00", "2026-06-11"},  // local midnight
};

class UserDayTest : public DashboardTest {
protected:
    // A new company file of its own for each case: an overdue status, once
    // stored, stays.
    void fresh_book(int n) {
        const std::string name = fmt::format("day{}.db", n);
        test::copy_company_template(test::CompanyTemplate::opened, dir.file(name));
        auto d = company::open_company_file(dir.file(name));
        ASSERT_TRUE(d) << d.error().message;
        db = *d;
        dispatcher.reset();
        states.reset();
    }
    // A new book, the zone and the moment of `c`; gives the case's name.
    std::string live_on(const UserDay& c) {
        fresh_book(++books_);
        test::TestClock::zone(c.zone);
        clock.at(c.utc);
        return std::string(c.zone) + " at " + c.utc + " UTC";
    }
    test::TestClock clock;
    int books_ = 0;
};

// One invoice and one bill due the local yesterday are overdue on every
// screen alike: the cards, the bell, the chart's aging and the invoice
// list; what falls due today is not; the windows start on the local today.
TEST_F(UserDayTest, CardsBellChartAndListsAgreeOnTheLocalDay) {
    for (const auto& c : kUserDays) {
        SCOPED_TRACE(live_on(c));
        const std::string today = c.local;
        const std::string yesterday = day_offset(today, -1);
        const std::int64_t acme = customer("Acme");
        invoice(acme, yesterday, 100);
        invoice(acme, today, 40);
        invoice(acme, day_offset(today, 30), 7);  // the 30-day window's last day
        invoice(acme, day_offset(today, 31), 3);
        const std::int64_t paper = vendor("Paper Co");
        bill(paper, yesterday, 50);
        bill(paper, today, 20);

        const json::Value stats = call_ok("get_dashboard_stats");
        EXPECT_EQ(stats["accounts_receivable"], 150);  // 100 + 40 + 7 + 3
        EXPECT_EQ(stats["overdue_receivables"], 100);
        EXPECT_EQ(stats["overdue_payables"], 50);
        const json::Value bell = call_ok("get_notification_summary");
        EXPECT_EQ(bell["overdue_invoices"]["count"], 1);
        EXPECT_EQ(bell["overdue_invoices"]["items"][0]["due_date"], yesterday);
        EXPECT_EQ(bell["overdue_bills"]["count"], 1);
        EXPECT_EQ(bell["overdue_bills"]["items"][0]["due_date"], yesterday);
        const json::Value chart = call_ok("get_dashboard_chart_data");
        EXPECT_EQ(chart["ar_aging"]["current"], 50);  // 40 + 7 + 3
        EXPECT_EQ(chart["ar_aging"]["days_1_30"], 100);
        EXPECT_EQ(chart["ap_aging"]["current"], 20);
        EXPECT_EQ(chart["ap_aging"]["days_1_30"], 50);
        EXPECT_EQ(chart["revenue_expenses"][11]["month"], today.substr(0, 7));
        const json::Value overdue = call_ok("get_invoices", R"({"filter": {"overdue_only": true}})");
        ASSERT_EQ(overdue.size(), 1u);
        EXPECT_EQ(overdue[0]["due_date"], yesterday);
        const json::Value flow = call_ok("get_cash_flow_projection");
        EXPECT_EQ(flow[0]["expected_inflows"], 47);  // due today to 30 days on: 40 + 7
        EXPECT_EQ(flow[1]["expected_inflows"], 50);  // + 3
        EXPECT_EQ(flow[0]["expected_outflows"], 20);
    }
}

// Offers lapse, templates fall due and filings count their days on the
// local day too.
TEST_F(UserDayTest, ExpiryDueTemplatesAndFilingsFollowTheLocalDay) {
    for (const auto& c : kUserDays) {
        SCOPED_TRACE(live_on(c));
        const std::string today = c.local;
        const std::int64_t acme = customer("Acme");
        for (const auto& [number, expiry] : {std::pair{"EST-1", day_offset(today, -1)}, std::pair{"EST-2", today}})
            exec(fmt::format("INSERT INTO estimates (estimate_number, customer_id, estimate_date, expiry_date, status)"
                             " VALUES ('{}', {}, '2026-01-01', '{}', 'sent')",
                             number, acme, expiry));
        std::vector<std::string> statuses;
        for (const auto& e : call_ok("get_estimates", R"({"filter": {}})"))
            statuses.push_back(e["estimate_number"].get<std::string>() + " " + e["status"].get<std::string>());
        std::sort(statuses.begin(), statuses.end());
        EXPECT_THAT(statuses, ElementsAre("EST-1 expired", "EST-2 sent"));

        for (const auto& next : {today, day_offset(today, 1)})
            exec(fmt::format("INSERT INTO recurring_invoices (customer_id, frequency, start_date, next_run_date,"
                             " template_data) VALUES ({}, 'monthly', '2026-01-01', '{}', '{{}}')",
                             acme, next));
        const json::Value due = call_ok("get_due_recurring_invoices");
        ASSERT_EQ(due.size(), 1u);
        EXPECT_EQ(due[0]["next_run_date"], today);

        for (const auto& [name, next] : {std::pair{"Today", today}, std::pair{"Tomorrow", day_offset(today, 1)}})
            exec(fmt::format(
                "INSERT INTO tax_jurisdictions (name, tax_rate, next_filing_date) VALUES ('{}', 0.05, '{}')", name,
                next));
        std::vector<std::string> filings;
        for (const auto& f : call_ok("get_upcoming_sales_tax_filings", R"({"daysAhead": 30})"))
            filings.push_back(fmt::format("{} {}", f["jurisdiction_name"].get<std::string>(),
                                          f["days_until_due"].get<std::int64_t>()));
        EXPECT_THAT(filings, ElementsAre("Today 0", "Tomorrow 1"));
        EXPECT_EQ(call_ok("get_upcoming_sales_tax_filings", R"({"daysAhead": 0})").size(), 1u);
    }
}

// The year is the local one: on Dec 31 at 17:00 in Los Angeles the UTC
// year has turned but the user's has not; at 01:00 on Jan 1 in Kiritimati
// the user's has and the UTC one has not.
TEST_F(UserDayTest, TheYearToDateIsTheLocalYears) {
    test::TestClock::zone("America/Los_Angeles");
    clock.at("2027-01-01 01:00:00");  // 2026-12-31 17:00 PST
    post("2026-03-01", "1100", "4000", 700);
    post("2026-12-31", "6000", "2300", 100);
    post("2027-01-01", "6000", "2300", 5000);  // tomorrow, locally
    json::Value stats = call_ok("get_dashboard_stats");
    EXPECT_EQ(stats["total_revenue"], 700);
    EXPECT_EQ(stats["total_expenses"], 100);
    EXPECT_EQ(stats["net_income"], 600);  // 700 - 100
    json::Value chart = call_ok("get_dashboard_chart_data");
    EXPECT_EQ(chart["revenue_expenses"][11]["month"], "2026-12");
    EXPECT_EQ(chart["revenue_expenses"][11]["expenses"], 100);
    // The subcontractor summary's default year and a pay run's fallback
    // tax year are the local one.
    const std::int64_t crew = vendor("Crew LLC");
    exec(fmt::format("UPDATE vendors SET is_1099_eligible = 1 WHERE id = {}", crew));
    bill(crew, "2026-06-01", 650, "paid");
    const json::Value summary = call_ok("get_subcontractor_summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["ytd_payments"], 650);
    EXPECT_EQ(payroll::tax_year_of_pay_date(""), 2026);

    fresh_book(++books_);
    test::TestClock::zone("Pacific/Kiritimati");
    clock.at("2026-12-31 11:00:00");  // 2027-01-01 01:00 local
    invoice(customer("Acme"), "2027-01-31", 1000, "sent", -1, "2027-01-01");
    stats = call_ok("get_dashboard_stats");
    EXPECT_EQ(stats["accounts_receivable"], 1000);
    EXPECT_EQ(stats["total_revenue"], 1000);
    chart = call_ok("get_dashboard_chart_data");
    EXPECT_EQ(chart["revenue_expenses"][11]["month"], "2027-01");
    EXPECT_EQ(chart["revenue_expenses"][11]["revenue"], 1000);
}

TEST_F(DashboardTest, RecentActivityIsTheNewestDocumentsByDate) {
    std::int64_t acme = customer("Acme");
    std::int64_t ada = customer(std::nullopt, "Ada", std::nullopt);
    std::int64_t bo = customer(std::nullopt, "Bo", "Lee");
    invoice(acme, "2025-02-01", 10, "sent", 10, "2025-01-05");
    invoice(ada, "2025-02-01", 20, "draft", 20, "2025-01-07");
    invoice(bo, "2025-02-01", 30, "void", 30, "2025-01-06");
    std::int64_t v = vendor("Supplies Co");
    bill(v, "2025-01-06", 40);
    auto all = reports::recent_activity(*db, 10).value();
    std::vector<std::string> rows;
    rows.reserve(all.size());
    for (const auto& a : all) rows.push_back(a.description + "|" + a.date + "|" + a.link + "|" + a.status);
    // A customer with a first name only is named by it, as everywhere; a
    // void document says so, for the page to mark it.
    EXPECT_THAT(rows,
                ElementsAre("INV-2 - Ada|2025-01-07|/invoices/2|draft", "INV-3 - Bo Lee|2025-01-06|/invoices/3|void",
                            "BILL-0001 - Supplies Co|2025-01-06|/bills/1|unpaid",
                            "INV-1 - Acme|2025-01-05|/invoices/1|overdue"));
    EXPECT_TRUE(reports::recent_activity(*db, 0).value().empty());
    EXPECT_EQ(reports::recent_activity(*db, 2).value().size(), 2u);
    EXPECT_EQ(reports::recent_activity(*db, -1).value().size(), 4u);
}

TEST_F(DashboardTest, ChartHoldsTwelveMonthsAndTheLocalAging) {
    const std::string today = this->today();
    const std::string this_month = today.substr(0, 7) + "-01";
    post(this_month, "1100", "4000", 700);
    post(this_month, "4000", "1100", 50);
    post(day_offset(this_month, -1), "6200", "1010", 30);  // last day of the month before
    post(day_offset(this_month, -400), "6200", "1010", 99);  // outside the twelve months
    std::int64_t acme = customer("Acme");
    invoice(acme, dates::local_today_iso(), 15);
    invoice(acme, day_offset(dates::local_today_iso(), -1), 5);
    invoice(acme, dates::local_today_iso(), 1000, "draft");
    DashboardChartData c = reports::dashboard_chart(*db).value();
    ASSERT_EQ(c.revenue_expenses.size(), 12u);
    EXPECT_EQ(c.revenue_expenses.back().month, today.substr(0, 7));
    EXPECT_EQ(c.revenue_expenses.back().revenue, 650);
    EXPECT_EQ(c.revenue_expenses[10].expenses, 30);
    EXPECT_EQ(c.revenue_expenses[10].net, -30);
    Money expenses;
    for (const auto& m : c.revenue_expenses) expenses += m.expenses;
    EXPECT_EQ(expenses, 30);
    EXPECT_EQ(c.ar_aging.current, 15);
    EXPECT_EQ(c.ar_aging.days_1_30, 5);
    EXPECT_EQ(c.ar_aging.total, 20);
    EXPECT_EQ(c.ap_aging.total, 0);
}

TEST_F(DashboardTest, AMissingTableFailsInsteadOfShowingZero) {
    std::int64_t acme = customer("Acme");
    invoice(acme, "2025-01-01", 10);
    struct Case {
        const char* table;
        std::vector<std::string> commands;
    };
    const std::vector<Case> cases = {
        // The figures of the open documents come from their sums by day;
        // the recent activity reads the documents.
        {"invoices", {}},
        {"bills", {}},
        {"open_invoice_day_totals", {"get_dashboard_stats", "get_cash_flow_projection"}},
        {"open_bill_day_totals", {"get_dashboard_stats", "get_cash_flow_projection"}},
        {"open_invoice_aging_days", {"get_dashboard_chart_data", "get_accounts_receivable_aging"}},
        {"customer_aging_totals", {"get_dashboard_chart_data", "get_accounts_receivable_aging"}},
        {"open_bill_aging_days", {"get_dashboard_chart_data", "get_accounts_payable_aging"}},
        {"vendor_aging_totals", {"get_dashboard_chart_data", "get_accounts_payable_aging"}},
        {"customers", {"get_dashboard_stats", "get_accounts_receivable_aging"}},
        {"vendors", {"get_dashboard_stats", "get_accounts_payable_aging"}},
        {"ledger_day_totals", {"get_dashboard_stats", "get_dashboard_chart_data"}},
    };
    for (const auto& c : cases) {
        exec(fmt::format("ALTER TABLE {} RENAME TO moved_away", c.table));
        for (const auto& command : c.commands) {
            // As of today: the open documents' sums.
            Reply r = call(command, json::to_text({{"asOfDate", dates::local_today_iso()}}));
            EXPECT_FALSE(r.ok) << command << " without " << c.table << ": " << r.text;
            EXPECT_THAT(r.text, StartsWith("Database error: ")) << command;
        }
        // The dashboard still answers, the failed parts as null.
        json::Value d = call_ok("get_dashboard_data");
        const bool stats_read_it =
            std::find(c.commands.begin(), c.commands.end(), "get_dashboard_stats") != c.commands.end();
        EXPECT_EQ(d["stats"].is_null(), stats_read_it) << c.table;
        if (std::string(c.table) == "invoices") {
            EXPECT_FALSE(d["cash_flow_projection"].is_null());
            EXPECT_TRUE(d["recent_activity"].is_null());
            Reply r = call("get_recent_activity");
            EXPECT_EQ(r.text, "no such table: invoices");
        }
        exec(fmt::format("ALTER TABLE moved_away RENAME TO {}", c.table));
    }
    json::Value d = call_ok("get_dashboard_data");
    EXPECT_EQ(d["stats"]["accounts_receivable"], 10);
    EXPECT_EQ(d["cash_flow_projection"].size(), 3u);
    EXPECT_EQ(d["recent_activity"].size(), 1u);
}

// The bell's summary against what the bell worked out before: the overdue
// invoices as the invoice list gives them, and every bill filtered in the
// page (neither paid nor void, as the list reads the status, and due
// before the local today).
TEST_F(DashboardTest, NotificationsAreTheOverdueDocumentsTheBellUsedToFilter) {
    const std::string today = dates::local_today_iso();
    std::int64_t acme = customer("Acme");
    std::int64_t ada = customer(std::nullopt, "Ada", "Byron");
    for (int i = 0; i < 7; ++i)  // overdue once the list refreshes them; two share a date
        invoice(i % 2 ? acme : ada, day_offset(today, -1 - i), 10 + i, "sent", -1, day_offset(today, -40 + i / 2 * 3));
    invoice(acme, day_offset(today, -3), 40, "partial", -1, day_offset(today, -20));
    invoice(acme, day_offset(today, -3), 41, "viewed", -1, day_offset(today, -19));
    invoice(acme, day_offset(today, -9), 50, "draft");
    invoice(acme, day_offset(today, -9), 60, "paid");
    invoice(acme, day_offset(today, -9), 70, "void");
    invoice(acme, today, 80);  // due today: not yet overdue
    invoice(acme, day_offset(today, 5), 90);

    std::int64_t paper = vendor("Paper Co");
    std::int64_t ink = vendor("Ink Ltd");
    auto dated = [&](std::int64_t bill, int bill_day, const char* stored = nullptr) {
        exec(fmt::format("UPDATE bills SET bill_date = '{}'{} WHERE id = {}", day_offset(today, bill_day),
                         stored ? fmt::format(", status = '{}'", stored) : "", bill));
    };
    for (int i = 0; i < 6; ++i) dated(bill(i % 2 ? paper : ink, day_offset(today, -1 - i), 5 + i), -30 + i / 2);
    dated(bill(paper, day_offset(today, -2), 7, "partial"), -10);
    dated(bill(paper, day_offset(today, -2), 8, "paid"), -9);
    dated(bill(paper, day_offset(today, -2), 9, "void"), -8);
    dated(bill(paper, today, 10), -7);                    // due today: not overdue
    dated(bill(paper, day_offset(today, 1), 11), -6);     // due tomorrow
    dated(bill(ink, day_offset(today, -3), 12), -5, "PAID");     // read as paid
    dated(bill(ink, day_offset(today, -3), 13), -4, "Void");     // read as void
    dated(bill(ink, day_offset(today, -3), 14), -3, "overdue");  // read as unpaid
    for (const char* status : {"pending", "pending", "reviewed"})
        exec(fmt::format("INSERT INTO receipts (file_name, original_name, file_path, file_size, status) "
                         "VALUES ('r', 'r.pdf', '/nowhere', 1, '{}')",
                         status));

    // The old page-side rule, over whole lists.
    const json::Value invoices = call_ok("get_invoices", R"({"filter": {"overdue_only": true, "per_page": -1}})");
    json::Value bills = json::Value::array();
    for (const auto& b : call_ok("get_bills", R"({"filter": {"per_page": -1}})"))
        if (b["status"] != "paid" && b["status"] != "void" && b["due_date"].get<std::string>() < today)
            bills.push_back(b);
    ASSERT_EQ(invoices.size(), 9u);
    ASSERT_EQ(bills.size(), 8u);
    auto first = [](const json::Value& rows, std::size_t n) {
        json::Value out = json::Value::array();
        for (std::size_t i = 0; i < n && i < rows.size(); ++i) out.push_back(rows[i]);
        return out;
    };
    for (int limit : {0, 1, 5, 8, 50}) {
        SCOPED_TRACE(limit);
        json::Value n = call_ok("get_notification_summary", fmt::format(R"({{"limit": {}}})", limit));
        EXPECT_EQ(n, json::Value({{"overdue_invoices", {{"count", 9}, {"items", first(invoices, limit)}}},
                                  {"overdue_bills", {{"count", 8}, {"items", first(bills, limit)}}},
                                  {"pending_receipts", 2}}));
    }
    EXPECT_EQ(call_ok("get_notification_summary")["overdue_bills"]["items"], first(bills, 5));
    EXPECT_EQ(call_ok("get_notification_summary")["overdue_invoices"]["items"], first(invoices, 5));
    for (const char* limit : {"-1", "51"})
        EXPECT_EQ(call("get_notification_summary", fmt::format(R"({{"limit": {}}})", limit)).text,
                  "Validation error: Limit must be between 0 and 50");

    // Nothing overdue: the counts are nought and the lists empty.
    exec("DELETE FROM receipts; UPDATE bills SET due_date = '2999-01-01'; UPDATE invoices SET status = 'sent', "
         "due_date = '2999-01-01' WHERE status = 'overdue'");
    EXPECT_EQ(call_ok("get_notification_summary"),
              json::Value({{"overdue_invoices", {{"count", 0}, {"items", json::Value::array()}}},
                           {"overdue_bills", {{"count", 0}, {"items", json::Value::array()}}},
                           {"pending_receipts", 0}}));

    // The day given decides, for the invoices as for the bills: the day
    // after they fall due, the nine sent back, the one due today and the
    // one in five days are overdue (9 + 1 + 1 = 11), and so are the ten
    // bills neither paid nor void (8 + the one due today + tomorrow's).
    auto later = reports::notification_summary(*db, "2999-01-02", 0);
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_EQ(later->overdue_invoices.count, 11);
    EXPECT_EQ(later->overdue_bills.count, 10);
}

// ---- the open documents' sums by day ---------------------------------------

class OpenDocumentSumsTest : public DashboardTest {
protected:
    void expect_sums_as_documents(const std::string& after) {
        auto g = db->lock();
        for (const auto& s : test::books::kOpenDocumentSums)
            EXPECT_EQ(test::text_rows(g.connection(), s.kept), test::text_rows(g.connection(), s.plain))
                << s.kept << "\n  after " << after;
    }

    // Open, partly paid, paid, void and draft invoices and bills due on
    // both sides of every bucket's edges from `today`, one edited after it
    // was issued, one deleted, and two due dates no service writes.
    void make_book(const std::string& today) {
        const std::int64_t acme = customer("Acme"), ada = customer(std::nullopt, "Ada", "Byron");
        const std::int64_t bo = customer(std::nullopt, "Bo", "Lee");
        const std::int64_t north = vendor("North Supply"), south = vendor("South Freight");
        const int days[] = {-400, -120, -93, -92, -91, -90, -61, -60, -31, -30, -1, 0, 1, 29, 45, 95};
        const char* const invoice_status[] = {"sent", "partial", "overdue", "viewed", "paid", "void", "draft"};
        const char* const bill_status[] = {"unpaid", "partial", "paid", "void", "unpaid"};
        int k = 0;
        for (int d : days) {
            for (std::int64_t who : {acme, ada, bo}) {
                const std::string status = invoice_status[k % 7];
                const std::string due = day_offset(today, -d);
                // An issued invoice past due is stored as overdue; one
                // not yet due as sent.
                const std::string shown = status == "overdue" && d <= 0 ? "sent" : status;
                invoice(who, due, 10 + k * 1.37, shown == "viewed" && d > 0 ? "overdue" : shown);
                ++k;
            }
            for (std::int64_t who : {north, south}) {
                bill(who, day_offset(today, -d), 7 + k * 2.11, bill_status[k % 5]);
                ++k;
            }
        }
        const std::int64_t edited = invoice(acme, day_offset(today, -10), 300);
        Invoice inv = sales::load_invoice(*db, edited).value();
        inv.customer_id = bo;
        inv.due_date = day_offset(today, -75);
        inv.line_items[0].unit_price = 180.5;
        ASSERT_TRUE(sales::update_invoice(*db, inv));
        ASSERT_TRUE(sales::delete_invoice(*db, invoice(ada, day_offset(today, -50), 99, "draft")));
        exec(fmt::format("UPDATE invoices SET due_date = 'now' WHERE id = {};"
                         "UPDATE bills SET due_date = '{} 12:00' WHERE id = {}",
                         invoice(ada, today, 12.34), day_offset(today, -40), bill(north, today, 8.5)));
    }
};

// The plain figures of an aging: each open document with a balance read
// with its age and put in its bucket, per party; a party whose total shows
// as nothing is left out, the largest total first.
std::vector<std::string> plain_aging(db::Connection& c, const char* table, const char* party, const std::string& open,
                                     const std::string& as_of) {
    const std::string sql = fmt::format(
        "WITH d AS (SELECT {0} AS party, CAST(round(balance_due * 1000000) AS INTEGER) AS m,"
        " julianday(?1) - julianday(due_date) AS age FROM {1} WHERE {2} AND balance_due > 0)"
        " SELECT party, SUM(CASE WHEN age <= 0 THEN m ELSE 0 END), SUM(CASE WHEN age >= 1 AND age <= 30 THEN m ELSE 0 "
        "END), SUM(CASE WHEN age >= 31 AND age <= 60 THEN m ELSE 0 END), SUM(CASE WHEN age >= 61 AND age <= 90 THEN m "
        "ELSE 0 END), SUM(CASE WHEN age > 90 THEN m ELSE 0 END), SUM(m) AS t FROM d GROUP BY party"
        " ORDER BY t DESC, party",
        party, table, open);
    std::vector<std::string> rows;
    EXPECT_TRUE(c.query_each(
        sql,
        [&](const db::Row& r) -> Status {
            std::string row = std::to_string(r.integer_as_summed(0));
            for (int i = 1; i <= 6; ++i)
                row += fmt::format(":{}", money::Sum::of_micros(r.integer_as_summed(i)).money());
            if (money::Sum::of_micros(r.integer_as_summed(6)).money().sign() > 0) rows.push_back(row);
            return {};
        },
        as_of));
    return rows;
}

std::vector<std::string> shown_rows(const AgingReport& r) {
    std::vector<std::string> rows;
    rows.reserve(r.items.size());
    for (const auto& i : r.items)
        rows.push_back(fmt::format("{}:{}:{}:{}:{}:{}:{}", i.id, i.current, i.days_1_30, i.days_31_60, i.days_61_90,
                                   i.over_90, i.total));
    return rows;
}

std::string shown(const AgingBuckets& b) {
    return fmt::format("{}:{}:{}:{}:{}:{}", b.current, b.days_1_30, b.days_31_60, b.days_61_90, b.over_90, b.total);
}

TEST_F(OpenDocumentSumsTest, AgingsAndDashboardAreThePlainPerDocumentFigures) {
    const std::string today = dates::local_today_iso();
    make_book(today);
    expect_sums_as_documents("the book");
    auto g = db->lock();
    // As of today, on the edges of the window read by day, before and after
    // every due date, and a date that is none.
    const std::vector<std::string> as_of = {today,
                                            day_offset(today, -2),
                                            day_offset(today, 3),
                                            day_offset(today, 91),
                                            day_offset(today, -500),
                                            day_offset(today, 700),
                                            today + " 18:00",
                                            "",
                                            "soon"};
    for (const auto& date : as_of) {
        SCOPED_TRACE("as of '" + date + "'");
        const auto ar = plain_aging(g.connection(), "invoices", "customer_id", test::books::kOpenInvoices, date);
        const auto ap = plain_aging(g.connection(), "bills", "vendor_id", test::books::kOpenBills, date);
        EXPECT_EQ(shown_rows(reports::receivable_aging(*db, date, date).value()), ar);
        EXPECT_EQ(shown_rows(reports::payable_aging(*db, date, date).value()), ap);
        EXPECT_FALSE(ar.empty());
        EXPECT_FALSE(ap.empty());
        // The chart's buckets are the same documents over all parties.
        const auto all = [&](const char* table, const std::string& open) {
            return plain_aging(g.connection(), table, "1", open, date);
        };
        EXPECT_EQ("1:" + shown(reports::open_invoice_buckets(g.connection(), date).value()),
                  all("invoices", test::books::kOpenInvoices).at(0));
        EXPECT_EQ("1:" + shown(reports::open_bill_buckets(g.connection(), date).value()),
                  all("bills", test::books::kOpenBills).at(0));
    }

    // The dashboard's receivables and their windows, summed per invoice.
    const auto plain = [&](const char* condition) {
        return Money::round(
            value<double>(fmt::format("SELECT COALESCE(SUM(balance_due), 0) FROM invoices WHERE {} AND ({})",
                                      test::books::kOpenInvoices, condition)));
    };
    DashboardStats s = reports::dashboard_stats(*db, std::nullopt).value();
    EXPECT_EQ(s.accounts_receivable, plain("1"));
    EXPECT_EQ(s.overdue_receivables, plain(fmt::format("status = 'overdue' OR due_date < '{}'", today).c_str()));
    EXPECT_EQ(s.active_invoices,
              value<std::int64_t>("SELECT COUNT(*) FROM invoices WHERE " + test::books::kOpenInvoices));
    auto p = reports::cash_flow_projection(*db).value();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].expected_inflows,
              plain(fmt::format("due_date BETWEEN '{0}' AND date('{0}', '+30 days')", today).c_str()));
    EXPECT_EQ(p[2].expected_inflows,
              plain(fmt::format("due_date BETWEEN '{0}' AND date('{0}', '+90 days')", today).c_str()));
    EXPECT_GT(p[2].expected_inflows, p[0].expected_inflows);
}

TEST_F(OpenDocumentSumsTest, SumsFollowEveryWriteOfTheDocuments) {
    const std::string today = dates::local_today_iso();
    const std::int64_t acme = customer("Acme"), ada = customer("Ada");
    const std::int64_t north = vendor("North Supply");
    const std::int64_t a = invoice(acme, day_offset(today, -40), 100);
    const std::int64_t b = invoice(acme, day_offset(today, -40), 60, "partial");
    const std::int64_t draft = invoice(ada, day_offset(today, -5), 70, "draft");
    const std::int64_t bill_a = bill(north, day_offset(today, -40), 55);
    const std::int64_t bill_b = bill(north, day_offset(today, -40), 20, "partial");
    expect_sums_as_documents("creating them");

    auto pay = [&](std::int64_t invoice_id, double amount) {
        Payment p;
        p.invoice_id = invoice_id;
        p.payment_date = today;
        p.amount = Money::round(amount);
        auto paid = sales::record_payment(*db, p);
        ASSERT_TRUE(paid) << paid.error().display();
    };
    struct Write {
        const char* what;
        std::function<void()> write;
    };
    const std::vector<Write> writes = {
        {"an edit of the customer, due date and amount",
         [&] {
             Invoice inv = sales::load_invoice(*db, a).value();
             inv.customer_id = ada;
             inv.due_date = day_offset(today, -100);
             inv.line_items[0].unit_price = 140;
             ASSERT_TRUE(sales::update_invoice(*db, inv));
         }},
        {"a draft issued",
         [&] {
             Invoice inv = sales::load_invoice(*db, draft).value();
             inv.status = InvoiceStatus::sent;
             ASSERT_TRUE(sales::update_invoice(*db, inv));
         }},
        {"a part payment", [&] { pay(a, 40.25); }},
        {"a late fee",
         [&] {
             exec("UPDATE company_settings SET late_fee_enabled = 1, late_fee_type = 'flat', late_fee_value = 15");
             auto fee = collections::apply_late_fee(*db, a, today);
             ASSERT_TRUE(fee) << fee.error().display();
         }},
        {"a payment in full", [&] { pay(b, 60); }},
        {"a void", [&] { ASSERT_TRUE(sales::void_invoice(*db, draft)); }},
        {"a delete", [&] { ASSERT_TRUE(sales::delete_invoice(*db, invoice(ada, today, 30, "draft"))); }},
        {"a bill edited",
         [&] {
             Bill bl = purchases::load_bill(*db, bill_a).value();
             bl.due_date = day_offset(today, 5);
             ASSERT_TRUE(purchases::update_bill(*db, bl));
         }},
        {"a bill paid",
         [&] {
             BillPayment p;
             p.bill_id = bill_b;
             p.payment_date = today;
             p.amount = Money::round(20);
             ASSERT_TRUE(purchases::record_bill_payment(*db, p));
         }},
        {"a bill voided",
         [&] {
             auto voided = purchases::void_bill(*db, bill_a);
             ASSERT_TRUE(voided) << voided.error().display();
         }},
        // A posted bill is voided, never deleted: an unposted one is.
        {"a bill deleted",
         [&] {
             const std::int64_t id =
                 exec(fmt::format("INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, total, "
                                  "balance_due) VALUES ('BILL-UNPOSTED', {}, '{}', '{}', 'unpaid', 9, 9)",
                                  north, today, today));
             expect_sums_as_documents("an unposted bill");
             auto deleted = purchases::delete_bill(*db, id);
             ASSERT_TRUE(deleted) << deleted.error().display();
         }},
    };
    for (const auto& w : writes) {
        w.write();
        expect_sums_as_documents(w.what);
    }
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM customer_aging_totals"), 1);
}

TEST_F(OpenDocumentSumsTest, SumsAreMadeForAFileThatHasNone) {
    make_book(dates::local_today_iso());
    exec("DROP TABLE open_invoice_day_totals; DROP TABLE customer_aging_totals; DROP TABLE open_bill_aging_days;");
    db.reset();
    auto d = company::open_company_file(dir.file("accounting.db"));
    ASSERT_TRUE(d) << d.error().message;
    db = *d;
    expect_sums_as_documents("the open");
    auto g = db->lock();
    for (const auto& s : test::books::kOpenDocumentSums)
        EXPECT_FALSE(test::text_rows(g.connection(), s.kept).empty()) << s.kept;
}

}  // namespace
