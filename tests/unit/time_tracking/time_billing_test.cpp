// Time billed by the invoice that takes it, once; unbilled when that
// invoice is voided or deleted.
#include "unit/time_tracking/time_tracking_test_support.hpp"

#include <gmock/gmock.h>

#include <thread>

using namespace corvanta;
using json::Value;
using ::testing::ElementsAre;

namespace {

// Checks what creating, voiding and deleting invoices, and editing entries, do to the billing of
// time. The fixture makes one customer and one project; the tests add entries for them, hand their
// ids to create_invoice, and then read the entries' flags and links straight from the table.
// Refusals are checked by exact text and by row counts that must not move. Some expected values
// name entries 1, 2 and 3 literally, so they depend on the order in which a test creates its
// entries. The last test sends one request from ten threads at once.
class TimeBillingTest : public test::TimeTrackingTest {
protected:
    void SetUp() override {
        TimeTrackingTest::SetUp();
        customer_id = company("Acme");
        project_id = project("Design", fmt::format(R"("customer_id": {}, "hourly_rate": 100)", customer_id));
    }
    std::int64_t billable(int minutes) {
        return entry(fmt::format(R"("project_id": {}, "customer_id": {}, "entry_date": "2026-03-01",
            "duration_minutes": {})",
                                 project_id, customer_id, minutes));
    }
    // The ids are pasted in as JSON, so a caller can pass a list, an empty list, null or a wrongly
    // typed element. The one line is 1.5 at 100 whatever minutes the entries hold.
    std::string invoice_args(const std::string& ids, const std::string& status = "draft") const {
        return fmt::format(R"({{"invoice": {{"invoice_number": "", "customer_id": {}, "invoice_date": "2026-03-02",
            "due_date": "2026-04-01", "status": "{}", "line_items": [{{"description": "Time", "quantity": 1.5,
            "unit_price": 100, "line_order": 1}}]}}, "timeEntryIds": {}}})",
                           customer_id, status, ids);
    }
    Reply invoice(const std::string& ids, const std::string& status = "draft") {
        return call("create_invoice", invoice_args(ids, status));
    }
    // A refusal is recorded as a failure and gives 0, and the calling test goes on with that id.
    std::int64_t invoiced(const std::string& ids, const std::string& status = "draft") {
        Reply r = invoice(ids, status);
        EXPECT_TRUE(r.ok) << r.text;
        return r.ok ? Value::parse(r.text)["id"].get<std::int64_t>() : 0;
    }
    // "id:is_billed:invoice_id" of every entry.
    std::vector<std::string> billing() {
        // A fourth field holds the invoice line's id, and '-' stands for NULL in both links. Rows
        // come in id order, which the ElementsAre checks rely on.
        std::vector<std::string> out;
        for (const auto& row : test::text_rows(db->lock().connection(),
                                               "SELECT id, is_billed, ifnull(invoice_id, '-'), "
                                               "ifnull(invoice_line_item_id, '-') FROM time_entries ORDER BY id"))
            out.push_back(row[0] + ":" + row[1] + ":" + row[2] + ":" + row[3]);
        return out;
    }
    // Every table an invoice writes, as counts.
    std::string written() {
        // The last number counts billed flags, because billing changes rows that exist already and
        // no row count would show it.
        return fmt::format("{} {} {} {} {} {}", count("invoices"), count("invoice_line_items"),
                           count("journal_entries"), count("journal_entry_lines"), count("audit_log"),
                           value<std::int64_t>("SELECT COUNT(*) FROM time_entries WHERE is_billed = 1"));
    }

    std::int64_t customer_id = 0;
    std::int64_t project_id = 0;
};

TEST_F(TimeBillingTest, AnInvoiceBillsItsEntriesOnce) {
    const std::int64_t a = billable(90), b = billable(30);
    billable(15);
    // Entry a is named twice and must still be accepted and billed once; the third entry is left
    // out and has to stay free.
    const std::int64_t inv = invoiced(fmt::format("[{}, {}, {}]", a, b, a));
    EXPECT_THAT(billing(), ElementsAre(fmt::format("1:1:{}:-", inv), fmt::format("2:1:{}:-", inv), "3:0:-:-"));
    Value e = call_ok("get_time_entry", fmt::format(R"({{"id": {}}})", a));
    EXPECT_EQ(e["is_billed"], true);
    EXPECT_EQ(e["invoice_id"], inv);

    const std::string before = written();
    struct Case {
        std::string ids, text;
    };
    // Entry 3 is free and comes first in the first two lists, so billing that began before the bad
    // id was found would show on it. The third list fails while the arguments are read, as its id
    // is a string.
    const Case refusals[] = {
        {fmt::format("[3, {}]", b), fmt::format("Business rule violation: Time entry {} is already billed", b)},
        {"[3, 999]", "Not found: Time entry 999 not found"},
        {"[\"3\"]",
         "invalid args `timeEntryIds` for command `create_invoice`: invalid type: string \"3\", expected i64"},
    };
    // Asked for as sent, since a sent invoice also writes to the journal and a refusal that came
    // too late would show in those counts as well.
    for (const auto& c : refusals) {
        Reply r = invoice(c.ids, "sent");
        EXPECT_EQ(r.text, c.text) << c.ids;
        EXPECT_EQ(written(), before) << "a refused invoice changes no table: " << c.ids;
    }
    EXPECT_THAT(billing()[2], "3:0:-:-");
    // An empty list makes an invoice that takes no time, and so does null below.
    EXPECT_TRUE(invoice("[]").ok);
    EXPECT_TRUE(call("create_invoice", invoice_args("null")).ok) << "the ids are optional";
}

// An entry at its own rate, handed over as the time screen hands it: the
// hours to the cent as the quantity, the rate as the price.
TEST_F(TimeBillingTest, ALineHandedOverFromTimeIsWorthItsMinutes) {
    struct Case {
        int minutes;
        double rate;
        double quantity, price;  // as the line is sent
        double line_total;
    };
    // 50 minutes are 0.8333 hours, sent as 0.83, yet the line is worth 100 * 50 / 60 = 83.33. That
    // holds only while quantity and price both match the entry; in the last row the price differs,
    // so the line is worth 0.83 * 90 = 74.70.
    const Case cases[] = {
        {50, 100, 0.83, 100, 83.33},  // not the 83.00 of 0.83 hours
        {20, 75, 0.33, 75, 25.00},    // not 24.75
        {90, 100, 1.5, 100, 150.00},  // whole quarters: no difference
        {50, 100, 1, 100, 100.00},    // a line changed on the form is priced as it reads
        {50, 100, 0.83, 90, 74.70},   // a price changed on the form: likewise
    };
    for (const auto& c : cases) {
        // Each case needs an entry of its own, since the one before is billed by then.
        const std::int64_t id = entry(fmt::format(R"("customer_id": {}, "entry_date": "2026-03-01",
            "duration_minutes": {}, "hourly_rate": {})",
                                                  customer_id, c.minutes, c.rate));
        // Another line worth 2 * 10 = 20 stands first, so the time line has to be found by what it
        // holds and not by its place.
        const std::string args = fmt::format(
            R"({{"invoice": {{"invoice_number": "", "customer_id": {}, "invoice_date": "2026-03-02",
            "due_date": "2026-04-01", "status": "sent", "line_items": [
            {{"description": "Other", "quantity": 2, "unit_price": 10, "line_order": 1}},
            {{"description": "Time", "quantity": {}, "unit_price": {}, "line_order": 2}}]}}, "timeEntryIds": [{}]}})",
            customer_id, c.quantity, c.price, id);
        Value inv = call_ok("create_invoice", args);
        // Stops here on a refused invoice, before the fields below are read from something that is
        // not an object.
        ASSERT_TRUE(inv.is_object()) << c.minutes;
        // The quantity stays as sent, 0.83; only the line's total carries the exact worth.
        EXPECT_EQ(inv["line_items"][1]["quantity"], c.quantity);
        EXPECT_EQ(inv["line_items"][1]["line_total"], c.line_total) << c.minutes << " at " << c.rate;
        // For the first case 20 + 83.33 = 103.33, where quantity times price would give 103.00.
        EXPECT_EQ(inv["subtotal"], 20 + c.line_total) << "the subtotal is its lines'";
        EXPECT_EQ(inv["total"], 20 + c.line_total);
        const auto receivable =
            value<double>("SELECT debit_amount FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
                          "WHERE a.account_number = '1100' AND l.journal_entry_id = ?1",
                          inv["journal_entry_id"].get<std::int64_t>());
        EXPECT_EQ(receivable, 20 + c.line_total) << "the entry follows the line";
        // An edit of the invoice keeps the line's worth.
        Value stored = call_ok("get_invoice", fmt::format(R"({{"id": {}}})", inv["id"].get<std::int64_t>()));
        // Only the notes change, so the line goes back as 0.83 at 100; pricing it afresh from
        // those two numbers would turn 83.33 into 83.00.
        stored["notes"] = "edited";
        Value updated = sent("update_invoice", "invoice", stored.dump());
        EXPECT_EQ(updated["line_items"][1]["line_total"], c.line_total) << "after an edit: " << c.minutes;
        EXPECT_EQ(updated["total"], 20 + c.line_total);
    }
}

TEST_F(TimeBillingTest, OnlyBillableTimeOfTheInvoicesCustomerIsBilled) {
    const std::int64_t other_customer = company("Globex");
    const std::int64_t unbillable = entry(fmt::format(
        R"("customer_id": {}, "entry_date": "2026-03-01", "duration_minutes": 30, "is_billable": false)", customer_id));
    const std::int64_t others =
        entry(fmt::format(R"("customer_id": {}, "entry_date": "2026-03-01", "duration_minutes": 30)", other_customer));
    const std::int64_t nobodys = entry(R"("entry_date": "2026-03-01", "duration_minutes": 30)");
    const std::int64_t ours = billable(30);
    const std::string before = written();
    struct Case {
        std::string ids, text;
    };
    // The good entry leads each list, so billing it before the bad one is met would move the
    // counts. It must also stay free for the invoice at the end, which would otherwise be refused
    // as already billed.
    const Case refusals[] = {
        {fmt::format("[{}, {}]", ours, unbillable),
         fmt::format("Validation error: Time entry {} is not billable", unbillable)},
        {fmt::format("[{}, {}]", ours, others),
         fmt::format("Validation error: Time entry {} belongs to another customer", others)},
    };
    for (const auto& c : refusals) {
        Reply r = invoice(c.ids, "sent");
        EXPECT_EQ(r.text, c.text) << c.ids;
        EXPECT_EQ(written(), before) << "a refused invoice changes nothing: " << c.ids;
    }
    // An entry without a customer goes on any customer's invoice.
    const std::int64_t inv = invoiced(fmt::format("[{}, {}]", ours, nobodys));
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM time_entries WHERE invoice_id = ?1", inv), 2);
}

TEST_F(TimeBillingTest, VoidAndDeleteGiveTheTimeBack) {
    const std::int64_t a = billable(60), b = billable(45);
    const std::int64_t draft = invoiced(fmt::format("[{}]", a));
    // One entry goes on a draft and one on a sent invoice, as the test releases the first by a
    // delete and the second by a void.
    const std::int64_t issued = invoiced(fmt::format("[{}]", b), "sent");
    ASSERT_EQ(call("delete_invoice", fmt::format(R"({{"id": {}}})", draft)).text, "null")
        << "the draft's delete would otherwise fail on the entry's key";
    ASSERT_EQ(call("void_invoice", fmt::format(R"({{"id": {}}})", issued)).text, "null");
    EXPECT_THAT(billing(), ElementsAre("1:0:-:-", "2:0:-:-"));
    // Billing both entries again shows they are really free, beyond what their columns say.
    const std::int64_t again = invoiced(fmt::format("[{}, {}]", a, b));
    EXPECT_THAT(billing(), ElementsAre(fmt::format("1:1:{}:-", again), fmt::format("2:1:{}:-", again)));
    // Refused deletes change nothing, the billing included.
    ASSERT_EQ(call("void_invoice", fmt::format(R"({{"id": {}}})", issued)).text, "null") << "voiding again";
    // The voided invoice once billed b, which the new invoice bills now. Neither voiding it a
    // second time nor this refused delete may free b, so a release has to go by the entry's
    // present link.
    EXPECT_FALSE(call("delete_invoice", fmt::format(R"({{"id": {}}})", issued)).ok);
    EXPECT_THAT(billing(), ElementsAre(fmt::format("1:1:{}:-", again), fmt::format("2:1:{}:-", again)));
}

TEST_F(TimeBillingTest, AnEditKeepsTheBilledFlagOfAnInvoicedEntry) {
    const std::int64_t a = billable(60), b = billable(30);
    const std::int64_t inv = invoiced(fmt::format("[{}]", a));
    Value e = call_ok("get_time_entry", fmt::format(R"({{"id": {}}})", a));
    // The link outranks the flag: with an invoice set, false is ignored, while the new minutes in
    // the same edit are stored.
    e["is_billed"] = false;
    e["duration_minutes"] = 75;
    Value u = sent("update_time_entry", "entry", e.dump());
    EXPECT_EQ(u["is_billed"], true);
    EXPECT_EQ(u["duration_minutes"], 75);
    EXPECT_EQ(u["invoice_id"], inv);
    // Without an invoice the flag is the client's, as before.
    Value other = call_ok("get_time_entry", fmt::format(R"({{"id": {}}})", b));
    other["is_billed"] = true;
    EXPECT_EQ(sent("update_time_entry", "entry", other.dump())["is_billed"], true);
    EXPECT_EQ(call("delete_time_entry", fmt::format(R"({{"id": {}}})", a)).text, "null") << "a billed entry may go";
}

TEST_F(TimeBillingTest, OverlappingInvoicesForOneEntryMakeOne) {
    const std::int64_t a = billable(60);
    const std::string args = invoice_args(fmt::format("[{}]", a), "sent");
    ASSERT_TRUE(call("get_projects", R"({"filter": {}})").ok);  // the dispatcher exists before the threads
    // Sized before the threads start and not resized after, since each thread writes through a
    // reference to its own element.
    std::vector<Reply> replies(10);
    std::vector<std::thread> threads;
    threads.reserve(replies.size());
    for (auto& r : replies)
        threads.emplace_back([&] { r = call_blocking(*dispatcher, "create_invoice", Value::parse(args), states); });
    // All threads are joined before the replies are read, so no reply is still being written.
    for (auto& t : threads) t.join();
    int made = 0;
    for (const auto& r : replies) {
        // Which request wins is open; the other nine must be refused with the text a later request
        // would get, not with a database error.
        if (r.ok) ++made;
        else EXPECT_EQ(r.text, fmt::format("Business rule violation: Time entry {} is already billed", a));
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(count("invoices"), 1);
    // A sent invoice makes one journal entry, so a losing request that had posted before its
    // refusal would show here.
    EXPECT_EQ(count("journal_entries"), 1);
}

}  // namespace
