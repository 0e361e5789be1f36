// Bills and bill payments through their commands: numbering, storing and
// posting, the list, edits against the ledger, deletes, voids, payments,
// and the audit rows they leave.
#include "core/dates.hpp"
#include "unit/purchases/purchases_test_support.hpp"

#include <gmock/gmock.h>

#include <algorithm>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

// Each test starts with one vendor, Acme, the first in its file, which is why some filters below
// can name vendor 1 outright. The helpers go through the commands rather than the tables, so the
// tests see a bill as a caller would.
class BillTest : public test::PurchasesTest {
protected:
    void SetUp() override {
        // The base has to run first: adding a vendor needs the company file it opens.
        PurchasesTest::SetUp();
        acme = new_vendor("Acme");
    }
    // The journal entry a bill is linked to now, or nothing when it has none, as with a zero total
    // or after a void. An edit can replace the entry, so tests keep the old id to tell whether the
    // bill was posted again.
    std::optional<std::int64_t> entry_of(std::int64_t bill) {
        json::Value b = get_bill(bill);
        if (b["journal_entry_id"].is_null()) return std::nullopt;
        return b["journal_entry_id"].get<std::int64_t>();
    }
    // Sends the whole bill as the edit form does and returns the reply unchecked, so the same
    // helper serves accepted and refused edits. The argument is a copy; later changes by the
    // caller do not reach it.
    Reply update(json::Value bill) { return call("update_bill", json::to_text({{"bill", bill}})); }
    // The stored status, paid amount and balance of a bill.
    void expect_settled(std::int64_t bill, const char* status, double paid, double balance_due) {
        json::Value b = get_bill(bill);
        EXPECT_EQ(b["status"], status) << bill;
        EXPECT_EQ(b["amount_paid"], paid) << bill;
        EXPECT_EQ(b["balance_due"], balance_due) << bill;
    }
    // Returns the reply's text whether the command succeeded or not: "null" for a delete or void
    // that went through, otherwise the refusal's message. The doubled braces are fmt's escape, so
    // id 7 sends {"id": 7}.
    std::string with_id(const char* command, std::int64_t id) {
        return call(command, fmt::format(R"({{"id": {}}})", id)).text;
    }
    std::int64_t acme = 0;
};

TEST_F(BillTest, NumberSeries) {
    struct Case {
        std::vector<std::string> numbers;
        const char* next;
    };
    // The highest number decides, not the last one by text order, and it is padded to at least
    // four digits: 12345 gives 12346. The prefix matches in either case, and digits are read up to
    // the first other character, so BILL-7A counts as 7. A number without leading digits, or with
    // another prefix, counts for nothing.
    const Case cases[] = {
        {{}, "BILL-0001"},
        {{"BILL-0009"}, "BILL-0010"},
        {{"BILL-0009", "BILL-12345"}, "BILL-12346"},
        {{"bill-0042"}, "BILL-0043"},
        {{"BILL-7A"}, "BILL-0008"},
        {{"BILL-ABC"}, "BILL-0001"},
        {{"INV-500", "B-900"}, "BILL-0001"},
    };
    for (const auto& c : cases) {
        // Each case needs the table to itself, or the higher numbers of an earlier case would
        // decide the answer.
        exec("DELETE FROM bills");
        for (const auto& n : c.numbers)
            exec(fmt::format("INSERT INTO bills (bill_number, vendor_id, bill_date, due_date) "
                             "VALUES ('{}', {}, '2025-01-01', '2025-01-01')",
                             n, acme));
        EXPECT_EQ(call_ok("get_next_bill_number"), c.next) << (c.numbers.empty() ? "" : c.numbers.back());
    }
}

TEST_F(BillTest, CreateStoresAsSentAndPostsWhenThereIsATotal) {
    // The amounts are 50 + 30 for the lines and 6.40 of tax, 86.40 in all.
    json::Value rec = bill_record(acme, "BILL-0001", "2025-03-10", {{"6200", 50, "Paper"}, {"6300", 30}}, 6.40);
    // The positions sent, 5 and 2, would swap the lines if they were used. The stored order is the
    // order in the array, renumbered from 0.
    rec["line_items"][0]["line_order"] = 5;
    rec["line_items"][1]["line_order"] = 2;
    std::int64_t id = new_bill(rec);
    json::Value b = get_bill(id);
    EXPECT_EQ(b["vendor_name"], "Acme");
    EXPECT_EQ(b["total"], 86.4);
    ASSERT_EQ(b["line_items"].size(), 2u);
    EXPECT_EQ(b["line_items"][0]["description"], "Paper");
    EXPECT_EQ(b["line_items"][0]["line_order"], 0);
    EXPECT_EQ(b["line_items"][1]["line_order"], 1);
    EXPECT_EQ(b["line_items"][0]["account_name"], "Rent Expense");
    EXPECT_EQ(b["line_items"][0]["bill_id"], id);
    ASSERT_TRUE(entry_of(id));
    // Each text is account, debit, credit. The tax is a debit line of its own rather than spread
    // over the others, and the debits of 50, 30 and 6.40 balance the 86.40 credited to payables.
    EXPECT_THAT(lines_of(*entry_of(id)),
                ElementsAre("6200:50.00:0.00", "6300:30.00:0.00", "6200:6.40:0.00", "2000:0.00:86.40"));
    EXPECT_EQ(last_audit(), R"(bills INSERT <none> | {"bill_number":"BILL-0001","total":86.4})");
    // The form sends no name, or an empty or stale one: the entry takes the
    // vendor's from its row, as a converted bill's does.
    EXPECT_EQ(value<std::string>("SELECT description FROM journal_entries WHERE id = ?1", *entry_of(id)),
              "Bill BILL-0001 - Acme");
    // Starting at 100 gives BILL-0100 and BILL-0101, which cannot collide with the BILL-0001
    // stored above, as bill numbers are unique.
    int numbered = 100;
    for (const char* sent : {"", "Acme Supply"}) {
        const std::string number = fmt::format("BILL-{:04}", numbered++);
        json::Value named = bill_record(acme, number, "2025-03-10", {{"6200", 5}});
        named["vendor_name"] = sent;
        std::int64_t named_id = new_bill(named);
        EXPECT_EQ(get_bill(named_id)["vendor_name"], "Acme");
        EXPECT_EQ(value<std::string>("SELECT description FROM journal_entries WHERE id = ?1", *entry_of(named_id)),
                  "Bill " + number + " - Acme")
            << "sent " << sent;
        call_ok("void_bill", fmt::format(R"({{"id": {}}})", named_id));
    }

    // A new bill is unpaid with nothing paid, whatever status, paid amount
    // or balance it is sent with, unless it is made void: that one owes
    // nothing and is not posted, as a zero total is not.
    struct Case {
        double total;
        const char* status;
        double amount_paid, balance_due;
        bool posted;
        // These defaults let a case leave out what it shares with an ordinary new bill; just the
        // void case has to state its own stored status and the zero it owes.
        const char* stored = "unpaid";
        double owed = -1;  // -1: the total
    };
    // The last two cases send contradicting amounts: one claims to be fully paid, the other a
    // balance of 5000 on a total of 40. Both are stored as unpaid with 40 owed, and a single cent
    // is already enough to be posted.
    const Case cases[] = {{0, "unpaid", 0, 0, false},
                          {0.01, "unpaid", 0, 0.01, true},
                          {40, "void", 10, 40, false, "void", 0},
                          {40, "paid", 40, 0, true},
                          {40, "partial", 10, 5000, true}};
    int n = 0;
    // Taken just before the loop, so the difference afterwards holds these bills alone and not the
    // ones posted earlier in the test.
    const Money payables = balance_cents("2000");
    for (const auto& c : cases) {
        json::Value r = bill_record(acme, "B-" + std::to_string(++n), "2025-03-10", {{"6200", c.total}}, 0, c.status);
        r["amount_paid"] = c.amount_paid;
        r["balance_due"] = c.balance_due;
        std::int64_t bill = new_bill(r);
        EXPECT_EQ(entry_of(bill).has_value(), c.posted) << n;
        expect_settled(bill, c.stored, 0, c.owed < 0 ? c.total : c.owed);
    }
    // 0.01 + 40 + 40 posted; the void bill's 40 is not.
    EXPECT_EQ(payables - balance_cents("2000"), Money::from_cents(8001));  // a credit balance
    // A paid amount sent with a new bill makes no payment row, which is why the bills above have
    // nothing paid.
    EXPECT_EQ(count("bill_payments"), 0);
    EXPECT_EQ(call("get_bill", R"({"id": 999})").text, "Not found: Bill 999 not found");

    // The caller's line total is not taken: 1 x 250.00 sent as 0.125 posts 250.00.
    json::Value odd = bill_record(acme, "BILL-0200", "2025-03-10", {{"6200", 250}});
    odd["line_items"][0]["line_total"] = 0.125;
    std::int64_t odd_id = new_bill(odd);
    EXPECT_THAT(lines_of(*entry_of(odd_id)), ElementsAre("6200:250.00:0.00", "2000:0.00:250.00"));
}

TEST_F(BillTest, RefusedCreatesStoreNothing) {
    // Takes the number BILL-0001, so that the duplicate case below has something to collide with.
    std::int64_t existing = new_bill(bill_record(acme, "BILL-0001", "2025-03-10", {{"6200", 10}}));
    (void)existing;
    // Starts from a bill that would be accepted and spoils one thing in it, so the error belongs
    // to that change. The change has to take the record by reference, or the valid bill would be
    // sent.
    auto with = [&](auto change) {
        json::Value r = bill_record(acme, "BILL-0002", "2025-03-10", {{"6200", 10}});
        change(r);
        return r;
    };
    struct Case {
        json::Value bill;
        const char* error;
    };
    // Errors are compared word for word, so they also show which check fired. 2025-02-29 has the
    // right form but is no day in that year, while 2025/03/10 fails on its form, and the two
    // messages differ. The duplicate number is reported by the database's own constraint.
    const Case cases[] = {
        {with([](json::Value& r) { r["line_items"] = json::Value::array(); }), "Bill must have at least one line item"},
        {with([](json::Value& r) { r["tax_amount"] = -1; }), "Validation error: Tax amount cannot be negative"},
        {with([](json::Value& r) { r["subtotal"] = 10.001; }), "Validation error: Subtotal must be in whole cents"},
        {with([](json::Value& r) { r["total"] = 1e15; }), "Validation error: Total is out of range"},
        {with([](json::Value& r) { r["line_items"][0]["quantity"] = 1e300; }),
         "Validation error: Line total is out of range"},
        // A line never takes back: neither a negative quantity nor price.
        {with([](json::Value& r) {
             r["line_items"].push_back(r["line_items"][0]);
             // The two lines would cancel out to nothing, but the second is refused for its
             // quantity before any sum could matter.
             r["line_items"][1]["quantity"] = -1;
         }),
         "Validation error: Quantity cannot be negative"},
        {with([](json::Value& r) { r["line_items"][0]["unit_price"] = -10; }),
         "Validation error: Unit price cannot be negative"},
        {with([](json::Value& r) { r["bill_date"] = "2025-02-29"; }),
         "Validation error: Bill date must be a valid date in YYYY-MM-DD format"},
        {with([](json::Value& r) { r["bill_number"] = " "; }), "Validation error: Bill number cannot be empty"},
        {with([](json::Value& r) { r["due_date"] = "2025/03/10"; }),
         "Validation error: Due date must be in YYYY-MM-DD format"},
        {with([](json::Value& r) { r["bill_number"] = "BILL-0001"; }),
         "Database error: UNIQUE constraint failed: bills.bill_number"},
        {with([](json::Value& r) { r["vendor_id"] = 999; }), "Not found: Vendor 999 not found"},
        {with([](json::Value& r) { r["line_items"][0]["account_id"] = 999; }), "Not found: Account 999 not found"},
    };
    // Counted with the first bill already stored, so the checks at the end compare against these
    // numbers rather than zero.
    std::int64_t bills = count("bills"), lines = count("bill_line_items"), entries = count("journal_entries");
    for (const auto& c : cases) {
        Reply r = create_bill(c.bill);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, c.error);
    }
    // Payables gone from the chart: the posting fails and takes the bill with it.
    deactivate("2000");
    // The change does nothing here, so the bill passes each check that the cases above fail and
    // gets as far as the posting. The equal counts that follow show that its row and its lines
    // were undone with it.
    EXPECT_EQ(create_bill(with([](json::Value&) {})).text, "Not found: Account 2000 not found");
    EXPECT_EQ(count("bills"), bills);
    EXPECT_EQ(count("bill_line_items"), lines);
    EXPECT_EQ(count("journal_entries"), entries);
}

TEST_F(BillTest, ListFiltersAndOrder) {
    std::int64_t bolt = new_vendor("Bolt");
    std::int64_t a = new_bill(bill_record(acme, "B-1", "2025-03-01", {{"6200", 10}}));
    std::int64_t b = new_bill(bill_record(bolt, "B-2", "2025-03-05", {{"6200", 20}}));
    std::int64_t c = new_bill(bill_record(acme, "B-3", "2025-03-05", {{"6200", 30}}));
    // The last bill created has the earliest date, so an order by id alone would put it first
    // instead of last.
    std::int64_t d = new_bill(bill_record(acme, "B-4", "2025-02-01", {{"6200", 40}}));
    ASSERT_TRUE(pay(d, 40).ok);
    // Written straight to the table, to put a status there in capitals, which the list has to cope
    // with in its filter and in its output.
    exec(fmt::format("UPDATE bills SET status = 'PARTIAL' WHERE id = {}", a));
    auto ids = [&](const char* filter) {
        std::vector<std::int64_t> out;
        for (const auto& r : call_ok("get_bills", std::string(R"({"filter": )") + filter + "}"))
            out.push_back(r["id"].get<std::int64_t>());
        return out;
    };
    // Newest date first, and for the same date the higher id first: B-3 and B-2 share March 5,
    // then comes B-1 of March 1 and B-4 of February 1.
    EXPECT_THAT(ids("{}"), ElementsAre(c, b, a, d));
    EXPECT_THAT(ids(fmt::format(R"({{"vendor_id": {}}})", acme).c_str()), ElementsAre(c, a, d));
    // B-1 is left out because its stored status is PARTIAL, and B-4 because it is paid. Overdue
    // finds nothing: no row holds that word, although the due dates have their own meaning
    // elsewhere.
    EXPECT_THAT(ids(R"({"status": "unpaid"})"), ElementsAre(c, b));
    EXPECT_THAT(ids(R"({"status": "overdue"})"), ElementsAre());
    EXPECT_THAT(ids(R"({"status": "PARTIAL"})"), ElementsAre(a));  // compared with the stored text as sent
    // Both bounds are inclusive, so a range of one day finds that day's bills. An empty bound is
    // still compared as text: no date is at or before the empty string, and every date is after
    // it, hence nothing for the upper bound and the whole list for the lower.
    EXPECT_THAT(ids(R"({"date_from": "2025-03-05", "date_to": "2025-03-05"})"), ElementsAre(c, b));
    EXPECT_THAT(ids(R"({"date_to": ""})"), ElementsAre());
    EXPECT_THAT(ids(R"({"date_from": ""})"), ElementsAre(c, b, a, d));
    auto rows = call_ok("get_bills", R"({"filter": {"vendor_id": 1}})");
    // Acme's bills come as B-3, B-1, B-4, so row 1 is B-1. The whole text is compared, which fixes
    // the set of fields in a list row, and its status reads as partial in lower case although the
    // table holds PARTIAL.
    EXPECT_EQ(
        json::to_text(rows[1]),
        fmt::format(R"({{"balance_due":10.0,"bill_date":"2025-03-01","bill_number":"B-1","due_date":)"
                    R"("2025-03-01","id":{},"status":"partial","total":10.0,"vendor_id":1,"vendor_name":"Acme"}})",
                    a));
    // A stored status of overdue is read as unpaid; being late is a matter of the due date, not a
    // status that the list passes on.
    exec(fmt::format("UPDATE bills SET status = 'overdue' WHERE id = {}", a));
    EXPECT_EQ(call_ok("get_bills", R"({"filter": {"vendor_id": 1}})")[1]["status"], "unpaid");
}

TEST_F(BillTest, PagesKeepTheListsOrderAndFilters) {
    std::int64_t bolt = new_vendor("Bolt");
    // Makes 120 bills, three to a day from January 1 to February 9. Every fourth belongs to Bolt
    // and every fifth is paid, so the filters cut across each other. Three bills on one date mean
    // that pages of 7 split days, where an order without a tie-break could repeat or skip a row.
    exec(fmt::format("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 119) "
                     "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, total, balance_due) "
                     "SELECT printf('P-%03d', i), CASE WHEN i % 4 = 0 THEN {} ELSE {} END, date('2025-01-01', "
                     "'+' || (i / 3) || ' days'), '2025-06-01', CASE WHEN i % 5 = 0 THEN 'paid' ELSE 'unpaid' END, "
                     "10, 10 FROM n",
                     bolt, acme));
    auto ids = [&](json::Value filter) {
        std::vector<std::int64_t> out;
        for (const auto& r : call_ok("get_bills", json::to_text({{"filter", filter}})))
            out.push_back(r["id"].get<std::int64_t>());
        return out;
    };
    // The filters match 120, 30, 96, 63 and 16 bills. 63 is an exact multiple of 7, so its last
    // page is full and the next must be empty; the others end on a part page.
    const json::Value filters[] = {json::Value::object(),
                                   {{"vendor_id", bolt}},
                                   {{"status", "unpaid"}},
                                   {{"date_from", "2025-01-10"}, {"date_to", "2025-01-30"}},
                                   {{"vendor_id", acme}, {"status", "paid"}, {"date_from", "2025-01-05"}}};
    for (const auto& f : filters) {
        SCOPED_TRACE(json::to_text(f));
        json::Value every = f;
        // A page size of -1 asks for the whole list in one answer, the reference that the joined
        // pages are compared with.
        every["per_page"] = -1;
        const auto all = ids(every);
        // The whole list, newest first with the id breaking ties, as the
        // pages of 7 join up, with an empty page after the last.
        std::vector<std::string> keys;
        keys.reserve(all.size());
        // Date and id are joined into one text key, such as 2025-01-0500000012. The id is padded
        // to eight digits because text order would otherwise put 9 after 10.
        for (auto id : all)
            keys.push_back(value<std::string>("SELECT bill_date FROM bills WHERE id = ?1", id) +
                           fmt::format("{:08}", id));
        // Walking the keys backwards must give ascending order, which means the list itself runs
        // from newest to oldest.
        EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend()));
        // The count from the totals command covers every match, not one page, and has to equal the
        // length of the full list.
        EXPECT_EQ(static_cast<std::int64_t>(all.size()),
                  call_ok("get_bill_totals", json::to_text({{"filter", f}}))["bill_count"].get<std::int64_t>());
        std::vector<std::int64_t> joined;
        // Rounds up: 120 bills give 126 / 7 = 18 pages, and 63 give 69 / 7 = 9.
        const int pages = static_cast<int>((all.size() + 6) / 7);
        for (int page = 1; page <= pages + 1; ++page) {
            json::Value paged = f;
            paged["page"] = page;
            paged["per_page"] = 7;
            auto rows = ids(paged);
            // For 120 bills page 18 holds 120 - 119 = 1 row. The page past the end is handled
            // apart because the subtraction is unsigned: 120 - 126 would wrap to a huge number and
            // the minimum would then be 7.
            EXPECT_EQ(rows.size(), page <= pages
                                       ? std::min<std::size_t>(7, all.size() - static_cast<std::size_t>(page - 1) * 7)
                                       : 0u)
                << page;
            joined.insert(joined.end(), rows.begin(), rows.end());
        }
        // Equality with the full list rules out a row that is missing, repeated or moved between
        // pages.
        EXPECT_EQ(joined, all);
    }
    // (The paging rule itself, page bounds and sizes, is list_paging_test's.)
}

// The list screen's four cards as it worked them out from every row it was
// sent, and the count of rows: what get_bill_totals must give.
json::Value cards_of_rows(const json::Value& rows, const std::string& today, const std::string& week_end) {
    // Each amount is brought to whole cents before it is added, so the sums carry no binary
    // fractions and can be compared exactly.
    Money unpaid, week, overdue, paid;
    for (const auto& b : rows) {
        // Dates are ISO text, year first, so comparing the strings compares the days.
        const std::string status = b["status"], due = b["due_date"], date = b["bill_date"];
        const Money balance = Money::round(b["balance_due"].get<double>());
        if (status != "paid" && status != "void") {
            unpaid += balance;
            // Both ends of the week count. A bill due today is in the week and not overdue, as
            // overdue needs an earlier day, so the two cards never share a bill.
            if (due >= today && due <= week_end) week += balance;
            if (due < today) overdue += balance;
        }
        // The first eight characters of 2025-08-15 are 2025-08-, and adding 01 gives the first of
        // the month. It is the bill's own date that is compared, not the date of its payment, and
        // the whole total counts.
        if (status == "paid" && date >= today.substr(0, 8) + "01") paid += Money::round(b["total"].get<double>());
    }
    return {{"bill_count", rows.size()},
            {"total_unpaid", unpaid.units()},
            {"due_this_week", week.units()},
            {"overdue", overdue.units()},
            {"paid_this_month", paid.units()}};
}

TEST_F(BillTest, TotalsAreTheCardsOfEveryMatchingBill) {
    // Read once and used for every day below, so the bills and the expected cards are worked out
    // from the same date.
    const std::string today = dates::local_today_iso();
    // The plus in the format always writes a sign, so 7 becomes "+7 days" and 0 becomes "+0 days",
    // both modifiers that SQLite's date function accepts.
    auto day = [&](int n) { return value<std::string>("SELECT date(?1, ?2)", today, fmt::format("{:+} days", n)); };
    std::int64_t bolt = new_vendor("Bolt");
    struct Made {
        std::int64_t vendor;
        int bill_day, due_day;
        double total, paid;
        const char* stored;  // a status put in afterwards, as a file from elsewhere may hold
    };
    const Made made[] = {
        {acme, -40, -10, 100, 0, nullptr},    // overdue
        {acme, -30, 0, 50, 20, nullptr},      // partial, due today: this week, not overdue
        {bolt, -5, 7, 25.5, 0, nullptr},      // due in a week: this week
        {bolt, -5, 8, 12, 0, nullptr},        // a day past the week
        {acme, 0, -1, 80, 80, nullptr},       // paid this month, once overdue
        {acme, -400, -370, 70, 70, nullptr},  // paid long ago
        {bolt, -3, -2, 40, 0, "void"},
        {bolt, -3, -2, 33, 0, "PAID"},        // read as paid: not open, and paid if dated this month
        {acme, -3, -2, 9.99, 0, "overdue"},   // read as unpaid
        {acme, 3, 30, 5, 0, nullptr},         // dated ahead
    };
    int n = 0;
    for (const auto& m : made) {
        json::Value r = bill_record(m.vendor, fmt::format("T-{}", ++n), day(m.bill_day), {{"6200", m.total}});
        r["due_date"] = day(m.due_day);
        std::int64_t id = new_bill(r);
        if (m.paid > 0) {
            // Paid on the bill's own date, so the payment never falls before the bill.
            ASSERT_TRUE(pay(id, m.paid, day(m.bill_day)).ok);
        }
        // A void goes through its command, which reverses the posting and clears the balance. The
        // other statuses are put in by SQL and leave the amounts as they were: the PAID bill still
        // has a balance of 33, so only its status keeps it off the open cards.
        if (m.stored && std::string(m.stored) == "void") call_ok("void_bill", fmt::format(R"({{"id": {}}})", id));
        else if (m.stored) exec(fmt::format("UPDATE bills SET status = '{}' WHERE id = {}", m.stored, id));
    }
    // Status filters compare the stored text, so PAID and paid pick different bills, and overdue
    // picks the one row that holds that word. The last filter matches nothing, which checks the
    // totals of an empty list.
    const json::Value filters[] = {json::Value::object(),
                                   {{"vendor_id", acme}},
                                   {{"vendor_id", bolt}},
                                   {{"status", "unpaid"}},
                                   {{"status", "PAID"}},
                                   {{"status", "overdue"}},
                                   {{"status", "paid"}},
                                   {{"status", "void"}},
                                   {{"status", "unpaid"}, {"date_from", day(-30)}, {"date_to", day(-5)}},
                                   {{"date_from", day(-30)}},
                                   {{"date_from", day(-5)}, {"date_to", day(0)}, {"vendor_id", bolt}},
                                   {{"date_to", ""}}};
    for (const auto& f : filters) {
        SCOPED_TRACE(json::to_text(f));
        json::Value every = f;
        every["per_page"] = -1;
        // The totals command must agree with the same sums made from the full list, filter by
        // filter, so the two commands cannot drift apart in how they filter or read a status.
        EXPECT_EQ(call_ok("get_bill_totals", json::to_text({{"filter", f}})),
                  cards_of_rows(call_ok("get_bills", json::to_text({{"filter", every}})), today, day(7)));
    }
    json::Value all = call_ok("get_bill_totals", R"({"filter": {}})");
    all.erase("paid_this_month");  // which of them fall in this month depends on the day
    // The other cards are the same on any day. Unpaid is 100 + 30 + 25.50 + 12 + 9.99 + 5 =
    // 182.49, the week is 30 + 25.50 = 55.50, and overdue is 100 + 9.99 = 109.99.
    EXPECT_EQ(
        all, json::Value({{"bill_count", 10}, {"total_unpaid", 182.49}, {"due_this_week", 55.5}, {"overdue", 109.99}}));
}

TEST_F(BillTest, EditsKeepOrRepostTheEntry) {
    std::int64_t id = new_bill(bill_record(acme, "BILL-0001", "2025-03-10", {{"6200", 100}}));
    // Kept to tell an entry left alone from one replaced by a new posting.
    std::int64_t first = *entry_of(id);
    json::Value b = get_bill(id);

    // Neither change touches an amount, so the entry stays. The new bill number is ignored without
    // an error: the stored one is kept.
    b["line_items"][0]["description"] = "Other words";
    b["bill_number"] = "BILL-9999";
    ASSERT_TRUE(update(b).ok);
    EXPECT_EQ(entry_of(id), first);
    EXPECT_EQ(get_bill(id)["bill_number"], "BILL-0001");
    EXPECT_EQ(last_audit(), R"(bills UPDATE {"status":"Unpaid","total":100.0} | {"status":"Unpaid","total":100.0})");

    // Less than half a cent over, and still refused rather than rounded to 100.00.
    b["total"] = 100.004;
    EXPECT_EQ(update(b).text, "Validation error: Total must be in whole cents");
    b["total"] = 100;
    b["line_items"][0]["line_total"] = 0.125;  // the line's total is its quantity times its price
    ASSERT_TRUE(update(b).ok);
    EXPECT_EQ(entry_of(id), first);
    EXPECT_EQ(get_bill(id)["line_items"][0]["line_total"], 100.0);

    // The new total no longer matches what was posted, so the old entry is reversed and a new one
    // made. Payables then stand at -100 + 100 - 120 = -120, a credit.
    b["total"] = 120;
    b["balance_due"] = 120;
    ASSERT_TRUE(update(b).ok);
    ASSERT_TRUE(entry_of(id));
    EXPECT_NE(*entry_of(id), first);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'reversal' AND "
                                  "description = 'Reversal of Bill BILL-0001'"),
              1);
    EXPECT_EQ(balance("2000"), -120);

    // A paid bill edited upwards owes the difference: its payments decide,
    // never the paid amount, balance or status the form sends.
    ASSERT_TRUE(pay(id, 120).ok);
    // Read again after the payment, then given a false balance, paid amount and status. What is
    // stored must be 150 - 120 = 30 owed, and payables must show the same: -150 for the bill and
    // 120 for the payment.
    b = get_bill(id);
    b["total"] = 150;
    b["balance_due"] = 7;
    b["amount_paid"] = 0;
    b["status"] = "unpaid";
    ASSERT_TRUE(update(b).ok);
    expect_settled(id, "partial", 120, 30);
    EXPECT_EQ(balance("2000"), -30);
    // The form still carries the false values from above; back at 120 the total equals what was
    // paid, and the bill is paid again.
    b["total"] = 120;
    ASSERT_TRUE(update(b).ok);
    EXPECT_EQ(get_bill(id)["status"], "paid");
    // One cent under the payments is refused, so the balance can never go below zero through an
    // edit.
    b["total"] = 119.99;
    EXPECT_EQ(update(b).text, "Validation error: Total 119.99 is below the 120.00 already paid");
    b["status"] = "void";  // an edit never voids
    b["total"] = 120;
    ASSERT_TRUE(update(b).ok);
    EXPECT_EQ(get_bill(id)["status"], "paid");

    // A bill first stored at zero is posted by the edit that gives it a total.
    std::int64_t zero = new_bill(bill_record(acme, "BILL-0002", "2025-03-10", {{"6200", 0}}));
    EXPECT_FALSE(entry_of(zero));
    json::Value z = get_bill(zero);
    // The price is raised along with the total, since a line's own total is worked out from its
    // quantity and price.
    z["line_items"][0]["unit_price"] = 50;
    z["total"] = 50;
    ASSERT_TRUE(update(z).ok);
    EXPECT_TRUE(entry_of(zero));

    // Refusals change nothing.
    std::int64_t lines = count("bill_line_items"), entries = count("journal_entries");
    // The form is valid except for its id.
    z["id"] = 999;
    EXPECT_EQ(update(z).text, "Not found: Bill 999 not found");
    z.erase("id");
    EXPECT_EQ(update(z).text, "Validation error: Bill ID required");
    // The id is still missing from the form at this point, so this message also shows that the
    // lines are checked before the id.
    z["line_items"] = json::Value::array();
    EXPECT_EQ(update(z).text, "Bill must have at least one line item");
    EXPECT_EQ(count("bill_line_items"), lines);
    EXPECT_EQ(count("journal_entries"), entries);
}

TEST_F(BillTest, TheBalanceIsWorkedOutFromThePaymentsInsideTheWrite) {
    // Bill 100, paid 40, edited to 0: refused, nothing moves.
    std::int64_t id = new_bill(bill_record(acme, "BILL-0001", "2025-03-10", {{"6200", 100}}));
    ASSERT_TRUE(pay(id, 40).ok);
    json::Value b = get_bill(id);
    b["line_items"][0]["unit_price"] = 0;
    b["subtotal"] = 0;
    b["total"] = 0;
    b["balance_due"] = 0;
    // Taken after the bill and its payment were posted, so an equal count later means that the
    // refused edit made neither a reversal nor a new entry.
    std::int64_t entries = count("journal_entries");
    EXPECT_EQ(update(b).text, "Validation error: Total 0.00 is below the 40.00 already paid");
    EXPECT_EQ(count("journal_entries"), entries);
    EXPECT_EQ(get_bill(id)["total"], 100.0);
    // The bill's credit of 100 less the payment of 40, the same as before the refused edit.
    EXPECT_EQ(balance("2000"), -60);

    // A form opened before a payment and saved after it: the payment
    // stands, and the bill cannot be paid past its total.
    std::int64_t stale_id = new_bill(bill_record(acme, "BILL-0002", "2025-03-10", {{"6200", 250}}));
    // This copy says unpaid with 250 owed, and it is saved after the payment has settled the bill.
    // Taking its figures as they stand would open the bill to a second payment.
    json::Value stale = get_bill(stale_id);
    ASSERT_TRUE(pay(stale_id, 250).ok);
    stale["notes"] = "edited";
    ASSERT_TRUE(update(stale).ok);
    expect_settled(stale_id, "paid", 250, 0);
    EXPECT_EQ(pay(stale_id, 200).text, "Validation error: Payment amount 200.00 exceeds balance due 0.00");
    // The sum over the rows themselves shows that the refused 200 was not stored.
    EXPECT_EQ(value<double>("SELECT SUM(amount) FROM bill_payments WHERE bill_id = ?1", stale_id), 250.0);

    // Created with a balance of 5000 on a total of 1000: the balance is 1000.
    json::Value big = bill_record(acme, "BILL-0003", "2025-03-10", {{"6200", 1000}});
    big["balance_due"] = 5000;
    std::int64_t big_id = new_bill(big);
    EXPECT_EQ(pay(big_id, 4000).text, "Validation error: Payment amount 4000.00 exceeds balance due 1000.00");
    ASSERT_TRUE(pay(big_id, 1000).ok);
    EXPECT_EQ(get_bill(big_id)["status"], "paid");

    // A void bill is edited by nothing: it keeps its zeros and its payments.
    call_ok("void_bill", fmt::format(R"({{"id": {}}})", stale_id));
    // Read after the void so that the form is up to date; what gets it refused is the bill's
    // stored status and not the unpaid that the form claims.
    stale = get_bill(stale_id);
    stale["status"] = "unpaid";
    stale["amount_paid"] = 0;
    stale["balance_due"] = 250;
    EXPECT_EQ(update(stale).text, "Business rule violation: A void bill cannot be edited");
    expect_settled(stale_id, "void", 0, 0);
    // The payments of 40, 250 and 1000, one for each bill. Voiding the second bill set its paid
    // amount to zero but kept the payment's row.
    EXPECT_EQ(count("bill_payments"), 3);
}

TEST_F(BillTest, DeletesInTheirOrderOfRefusals) {
    std::int64_t posted = new_bill(bill_record(acme, "BILL-0001", "2025-03-10", {{"6200", 100}}));
    ASSERT_TRUE(pay(posted, 10).ok);
    const char* posted_text =
        "This bill is posted to your books and can't be deleted. Void it instead — that reverses its accounting "
        "entries.";
    EXPECT_EQ(with_id("delete_bill", posted), posted_text);  // posted wins over paid
    // The void takes away the link to the entry, so the first refusal no longer applies and the
    // next one, for the payment row that stays behind, comes to light.
    call_ok("void_bill", fmt::format(R"({{"id": {}}})", posted));
    EXPECT_EQ(with_id("delete_bill", posted),
              "Business rule violation: Cannot delete bill with existing payments. Mark as void instead.");

    // A zero total was never posted and has no payments, so neither refusal applies.
    std::int64_t draft = new_bill(bill_record(acme, "BILL-0002", "2025-03-10", {{"6200", 0}}, 0, "unpaid"));
    EXPECT_EQ(with_id("delete_bill", draft), "null");
    // The line left belongs to BILL-0001; the deleted bill's line went with it.
    EXPECT_EQ(count("bill_line_items"), 1);
    EXPECT_EQ(last_audit(), R"(bills DELETE {"bill_number":"BILL-0002","total":0.0} | <none>)");
    // Deleting an id that does not exist succeeds and is audited too, with nothing recorded as the
    // old value.
    EXPECT_EQ(with_id("delete_bill", 999), "null");
    EXPECT_EQ(last_audit(), "bills DELETE  | <none>");

    // A void bill without payments goes; one a goods receipt names stays whole.
    std::int64_t voided = new_bill(bill_record(acme, "BILL-0003", "2025-03-10", {{"6200", 5}}));
    call_ok("void_bill", fmt::format(R"({{"id": {}}})", voided));
    std::int64_t linked = new_bill(bill_record(acme, "BILL-0004", "2025-03-10", {{"6200", 5}}));
    call_ok("void_bill", fmt::format(R"({{"id": {}}})", linked));
    // The receipt needs an order to belong to, so the order goes in first and its id is used
    // below. The receipt's bill_id is the only thing that sets the two void bills apart.
    std::int64_t po = exec(fmt::format(
        "INSERT INTO purchase_orders (po_number, vendor_id, order_date) VALUES ('PO-1', {}, '2025-01-01')", acme));
    exec(fmt::format("INSERT INTO purchase_order_receipts (purchase_order_id, receipt_date, bill_id) "
                     "VALUES ({}, '2025-01-02', {})",
                     po, linked));
    EXPECT_EQ(with_id("delete_bill", voided), "null");
    EXPECT_EQ(with_id("delete_bill", linked), "Database error: FOREIGN KEY constraint failed");
    // The line is still there after the failed delete, so removing the lines and removing the bill
    // succeed or fail together.
    EXPECT_EQ(get_bill(linked)["line_items"].size(), 1u);
}

TEST_F(BillTest, VoidReversesRefundsAndAudits) {
    std::int64_t id = new_bill(bill_record(acme, "BILL-0001", "2025-03-10", {{"6200", 100}}));
    ASSERT_TRUE(pay(id, 40).ok);
    EXPECT_EQ(with_id("void_bill", id), "null");
    json::Value b = get_bill(id);
    EXPECT_EQ(b["status"], "void");
    EXPECT_EQ(b["amount_paid"], 0.0);
    EXPECT_EQ(b["balance_due"], 0.0);
    EXPECT_TRUE(b["journal_entry_id"].is_null());
    // The payment stays on record although the bill now shows nothing paid. The refund is a
    // journal entry and not a deleted or negative payment.
    EXPECT_EQ(count("bill_payments"), 1);
    // No refund date was sent, so the refund takes today's local date rather than that of the bill
    // or the payment.
    EXPECT_EQ(value<std::string>("SELECT entry_date FROM journal_entries WHERE description = "
                                 "'Refund for voided Bill BILL-0001'"),
              dates::local_today_iso());
    // Each account returns to zero: the expense by 100 - 100, payables by -100 + 40 + 100 - 40,
    // and checking by -40 + 40.
    for (const char* n : {"6200", "2000", "1010"}) EXPECT_EQ(balance(n), 0) << n;
    EXPECT_EQ(last_audit(), R"(bills UPDATE {"bill_number":"BILL-0001"} | {"action":"void","refunded":40.0})");

    std::int64_t entries = count("journal_entries");
    // Voiding twice is harmless: the second call succeeds, and the audit row shows 0.0 refunded
    // because the paid amount was already cleared.
    EXPECT_EQ(with_id("void_bill", id), "null");  // already void: nothing posted, still audited
    EXPECT_EQ(count("journal_entries"), entries);
    EXPECT_EQ(get_bill(id)["amount_paid"], 0.0);
    EXPECT_EQ(last_audit(), R"(bills UPDATE {"bill_number":"BILL-0001"} | {"action":"void","refunded":0.0})");

    std::int64_t tiny = new_bill(bill_record(acme, "BILL-0002", "2025-03-10", {{"6200", 10}}));
    // The refused payment leaves the bill with nothing paid, so the void that follows has nothing
    // to refund.
    EXPECT_EQ(pay(tiny, 0.004).text, "Validation error: Payment amount must be in whole cents");
    entries = count("journal_entries");
    EXPECT_EQ(with_id("void_bill", tiny), "null");
    EXPECT_EQ(count("journal_entries"), entries + 1);  // the reversal, no refund
    EXPECT_EQ(with_id("void_bill", 999), "Not found: Bill 999 not found");
}

// The refund is dated the day the user names and goes back into each
// account a payment left from, one line per account.
TEST_F(BillTest, VoidRefundsOnTheChosenDateIntoEachPaymentsAccount) {
    std::int64_t id = new_bill(bill_record(acme, "BILL-0001", "2025-08-04", {{"6200", 100}}));
    // Ledger account 3 is 1020 in the chart, as the refund lines below show.
    std::int64_t savings = exec("INSERT INTO bank_accounts (name, ledger_account_id) VALUES ('Savings', 3)");
    json::Value from_savings = {
        {"bill_id", id}, {"payment_date", "2025-08-20"}, {"amount", 60}, {"bank_account_id", savings}};
    ASSERT_TRUE(call("record_bill_payment", json::to_text({{"payment", from_savings}})).ok);
    ASSERT_TRUE(pay(id, 25, "2025-08-25").ok);  // no bank account: out of checking
    // Counted after the bill and both payments are posted, so a refused void must leave exactly
    // this number.
    const std::int64_t entries = count("journal_entries");

    // Refused dates change nothing: still partial, 85 paid of 100, no entry.
    struct Refusal {
        const char* date;
        const char* error;
    };
    // August 3 is one day before the bill. August 24 lies after the payment from savings but
    // before the one of August 25, so it is the latest payment that sets the limit. The last two
    // fail as dates: one has the right form but no such day, the other the wrong form.
    const Refusal refusals[] = {
        {"2025-08-03", "Validation error: Refund date cannot be before the bill date"},
        {"2025-08-24",
         "Validation error: Refund date cannot be before 2025-08-25, the date of the last payment it returns"},
        {"2025-02-30", "Validation error: Refund date must be a valid date in YYYY-MM-DD format"},
        {"09/15/2025", "Validation error: Refund date must be in YYYY-MM-DD format"},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(call("void_bill", fmt::format(R"({{"id": {}, "refundDate": "{}"}})", id, r.date)).text, r.error)
            << r.date;
        expect_settled(id, "partial", 85, 15);
        EXPECT_EQ(count("journal_entries"), entries) << r.date;
    }

    ASSERT_EQ(call("void_bill", fmt::format(R"({{"id": {}, "refundDate": "2025-09-15"}})", id)).text, "null");
    // This is the only refund in the file so far, so its source type is enough to find it; the
    // second one below has to be found by its bill's id as well.
    const auto refund = value<std::int64_t>("SELECT id FROM journal_entries WHERE source_type = 'refund'");
    EXPECT_EQ(value<std::string>("SELECT entry_date FROM journal_entries WHERE id = ?1", refund), "2025-09-15");
    // 60 back into 1020 and 25 into 1010: the 85 paid, off payables.
    EXPECT_THAT(lines_of(refund), ElementsAre("1020:60.00:0.00", "1010:25.00:0.00", "2000:0.00:85.00"));
    // Savings -60 + 60, checking -25 + 25; payables -100 + 85 + 100 - 85.
    for (const char* n : {"1020", "1010", "2000", "6200"}) EXPECT_EQ(balance(n), 0) << n;

    // The bill's own date is a day the refund may take.
    std::int64_t same_day = new_bill(bill_record(acme, "BILL-0002", "2025-08-04", {{"6200", 10}}));
    // Bill, payment and refund share one day here, the earliest that both date limits allow.
    ASSERT_TRUE(pay(same_day, 10, "2025-08-04").ok);
    ASSERT_EQ(call("void_bill", fmt::format(R"({{"id": {}, "refundDate": "2025-08-04"}})", same_day)).text, "null");
    EXPECT_EQ(value<std::string>("SELECT entry_date FROM journal_entries WHERE source_type = 'refund' AND "
                                 "source_id = ?1",
                                 same_day),
              "2025-08-04");
}

TEST_F(BillTest, PaymentsAgainstTheBalance) {
    std::int64_t id = new_bill(bill_record(acme, "BILL-0001", "2025-03-10", {{"6200", 100}}));
    Reply first = pay(id, 40);
    ASSERT_TRUE(first.ok) << first.text;
    EXPECT_EQ(last_audit(), fmt::format(R"(bill_payments INSERT <none> | {{"amount":40.0,"bill_id":{}}})", id));
    json::Value b = get_bill(id);
    EXPECT_EQ(b["status"], "partial");
    EXPECT_EQ(b["balance_due"], 60.0);
    // The later date matters to the list further down, which is ordered by payment date. 40 + 60
    // settles the bill exactly.
    ASSERT_TRUE(pay(id, 60, "2025-05-01").ok);
    EXPECT_EQ(get_bill(id)["status"], "paid");

    std::int64_t other = new_bill(bill_record(acme, "BILL-0002", "2025-03-10", {{"6200", 100}}));
    struct Case {
        std::int64_t bill;
        double amount;
        const char* error;  // null: recorded
    };
    // The cases run in order against the same bill: the two refusals must leave its balance at 100
    // for the full payment to fit, and after that a single cent is too much. The amount is checked
    // before the bill is looked up, so an unknown bill is reported only once the amount is valid.
    const Case cases[] = {
        {other, 100.01, "Validation error: Payment amount 100.01 exceeds balance due 100.00"},
        {other, 99.995, "Validation error: Payment amount must be in whole cents"},
        {other, 100, nullptr},
        {other, 0.01, "Validation error: Payment amount 0.01 exceeds balance due 0.00"},
        {999, 0, "Validation error: Payment amount must be greater than zero"},  // before the bill is looked at
        {999, -3, "Validation error: Payment amount must be greater than zero"},
        {999, 5, "Not found: Bill 999 not found"},
    };
    for (const auto& c : cases) {
        Reply r = pay(c.bill, c.amount);
        if (c.error) EXPECT_EQ(r.text, c.error) << c.amount;
        else EXPECT_TRUE(r.ok) << c.amount << ": " << r.text;
    }
    json::Value o = get_bill(other);
    EXPECT_EQ(o["status"], "paid");
    EXPECT_EQ(o["balance_due"], 0.0);
    // This bill is already paid in full, yet the answer is about the date, so the date is checked
    // before the balance.
    EXPECT_EQ(pay(id, 1, "2025-13-01").text,
              "Validation error: Payment date must be a valid date in YYYY-MM-DD format");

    std::int64_t voided = new_bill(bill_record(acme, "BILL-0003", "2025-03-10", {{"6200", 100}}));
    call_ok("void_bill", fmt::format(R"({{"id": {}}})", voided));
    // The void status is refused by a rule of its own, not by way of the zero balance, which would
    // give the message about exceeding it.
    EXPECT_EQ(pay(voided, 1).text, "Business rule violation: Cannot record a payment against a void bill");

    // Listed latest first; the payment's own entry link stays empty.
    auto payments = call_ok("get_bill_payments", fmt::format(R"({{"billId": {}}})", id));
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0]["payment_date"], "2025-05-01");
    EXPECT_EQ(payments[1]["amount"], 40.0);
    EXPECT_TRUE(payments[0]["journal_entry_id"].is_null());
    // Fixes the number of fields in a payment, so one added or dropped has to be changed here as
    // well.
    EXPECT_EQ(payments[0].size(), 10u);
    // An unknown bill gives an empty list here and not an error, unlike get_bill.
    EXPECT_EQ(call_ok("get_bill_payments", R"({"billId": 999})"), json::Value::array());

    // Paid from a bank account: its ledger account is credited.
    std::int64_t bank = exec("INSERT INTO bank_accounts (name, ledger_account_id) VALUES ('Savings', 3)");
    std::int64_t third = new_bill(bill_record(acme, "BILL-0004", "2025-03-10", {{"6200", 30}}));
    json::Value p = {{"bill_id", third}, {"payment_date", "2025-04-01"}, {"amount", 30}, {"bank_account_id", bank}};
    ASSERT_TRUE(call("record_bill_payment", json::to_text({{"payment", p}})).ok);
    // The credit of 30 lands on 1020, the ledger account behind the savings bank account, where a
    // payment without a bank account comes out of 1010.
    EXPECT_EQ(balance("1020"), -30);
}

}  // namespace

namespace {

// A file written before amounts were kept in whole cents opens, lists and
// sums to the nearest cent; nothing rewrites what it stores.
TEST_F(BillTest, AFileHoldingFractionsOfACentStillOpensListsAndSums) {
    // Put in by SQL because the commands refuse amounts that are not whole cents.
    const std::int64_t bill = exec(fmt::format(
        "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, subtotal, total, amount_paid, "
        "balance_due) VALUES ('OLD-1', {}, '2025-02-01', '2025-03-01', 'partial', 100.004, 100.004, 10.005, "
        "89.999)",
        acme));
    exec(fmt::format("INSERT INTO bill_line_items (bill_id, account_id, description, quantity, unit_price, "
                     "line_total, line_order) VALUES ({}, {}, 'Old', 3, 33.3347, 100.0041, 0)",
                     bill, account("6200")));
    exec(fmt::format("INSERT INTO bill_payments (bill_id, payment_date, amount) VALUES ({}, '2025-02-10', 10.005)",
                     bill));
    const std::int64_t bank = exec("INSERT INTO bank_accounts (name, ledger_account_id, current_balance) "
                                   "VALUES ('Old checking', 1, 1000.0049)");
    // The numbered placeholder {0} uses the one bank id for both rows.
    exec(fmt::format("INSERT INTO bank_transactions (bank_account_id, transaction_date, description, amount, "
                     "reconciliation_status) VALUES ({0}, '2025-02-01', 'a', 12.345, 'unreconciled'), "
                     "({0}, '2025-02-02', 'b', -2.3449, 'unreconciled')",
                     bank));

    json::Value b = get_bill(bill);
    // Each stored amount is rounded by itself when read: 100.004 gives 100.00, 10.005 gives 10.01
    // and the line's 100.0041 gives 100.00.
    EXPECT_EQ(b["total"], 100.0);
    EXPECT_EQ(b["amount_paid"], 10.01);
    EXPECT_EQ(b["line_items"][0]["line_total"], 100.0);
    // The stored 89.999 rounded to the cent. Working it out from the rounded total and paid amount
    // would give 100.00 - 10.01 = 89.99 instead.
    EXPECT_EQ(call_ok("get_bills", R"({"filter": {}})")[0]["balance_due"], 90.0);
    EXPECT_EQ(call_ok("get_bill_payments", fmt::format(R"({{"billId": {}}})", bill))[0]["amount"], 10.01);
    EXPECT_EQ(call_ok("get_vendors", R"({"filter": {}})")[0]["balance_due"], 90.0);
    EXPECT_EQ(call_ok("get_bank_account", fmt::format(R"({{"id": {}}})", bank))["current_balance"], 1000.0);
    // Adding first and rounding afterwards would give 12.345 - 2.3449 = 10.0001, or 10.00, so this
    // value tells the two orders apart.
    EXPECT_EQ(
        call_ok("get_reconciliation_summary", fmt::format(R"({{"bankAccountId": {}}})", bank))["unreconciled_amount"],
        10.01);  // 12.35 - 2.34, each read to its cent
    // Read straight from the table after all the commands above: the rounding happens on the way
    // out, and the stored fraction is untouched.
    EXPECT_EQ(value<double>("SELECT total FROM bills WHERE id = ?1", bill), 100.004);
}

}  // namespace
