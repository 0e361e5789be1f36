// The invoice, payment and estimate commands as the page calls them: the
// texts of their refusals, the lists and their filters, the audit rows.
#include "core/dates.hpp"
#include "db/derived_schema.hpp"
#include "db/file_layer.hpp"
#include "services/sales/service_items.hpp"
#include "unit/books/books_checker.hpp"
#include "unit/sales/invoice_test_support.hpp"
#include "unit/test_clock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <regex>

using namespace corvanta;
using json::Value;
using ::testing::ElementsAre;

namespace {

// Builds the records as JSON text rather than through the C++ structs, so a case can send a field
// that is missing, badly formed or repeated, just as a page could. The tests wrap these texts as
// command arguments, or hand them to sent together with the command and the record's key.
class InvoiceCommandsTest : public test::InvoiceTest {
protected:
    // extra is spliced in right after the status, so it has to begin with a comma. Because it
    // comes later, a key repeated there overrides the one before it: passing a status of void is
    // how a case gets past the default "sent". lines replaces the whole default line, and may hold
    // several objects parted by commas. Left alone, the record totals 100 and falls due in 2099.
    std::string invoice_json(const std::string& extra = "", const std::string& lines = "") const {
        return fmt::format(
            R"({{"invoice_number": "", "customer_id": {}, "invoice_date": "2025-03-01", "due_date": "2099-01-01",
                 "status": "sent"{}, "line_items": [{}]}})",
            customer_id, extra,
            lines.empty() ? R"({"description": "Consulting", "quantity": 1, "unit_price": 100, "line_order": 1})"
                          : lines);
    }
    // The default line is worth 2 x 50 less 10%, which is 90, and with its typed tax of 9 comes to
    // 99. extra follows the date and needs its leading comma. No status is sent, and such an
    // estimate is saved as a draft.
    std::string estimate_json(const std::string& extra = "", const std::string& lines = "") const {
        return fmt::format(
            R"({{"estimate_number": "", "customer_id": {}, "estimate_date": "2025-03-01"{}, "line_items": [{}]}})",
            customer_id, extra,
            lines.empty() ? R"({"description": "Survey", "quantity": 2, "unit_price": 50, "discount_percent": 10,
                                "tax_amount": 9})"
                          : lines);
    }
    // The record's text with one of its fields sent otherwise.
    static std::string changed(std::string record, const std::string& from, const std::string& to) {
        // Replaces the first occurrence and needs the text exactly as the builders write it,
        // spaces included. If a builder's wording changes, the check here fails, instead of the
        // case silently sending an unchanged record.
        const auto at = record.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) record.replace(at, from.size(), to);
        return record;
    }
    // Has to match the builders' spelling of the field, since changed looks for this text in their
    // output.
    std::string customer_field() const { return fmt::format(R"("customer_id": {})", customer_id); }
    // Returns the answer's text even when the command unexpectedly succeeded, so the caller's
    // comparison also shows what came back.
    std::string refusal(const std::string& command, const std::string& args) {
        Reply r = call(command, args);
        EXPECT_FALSE(r.ok) << command << " " << args;
        return r.text;
    }
};

TEST_F(InvoiceCommandsTest, RefusalsInTheirOwnWordsChangeNothing) {
    // The one invoice on file: issued, with 100.00 open. The payment cases measure against that
    // balance, and the delete case needs it to be issued.
    Value inv = sent("create_invoice", "invoice", invoice_json());  // total 100
    const auto id = inv["id"].get<std::int64_t>();
    // Row counts of the tables a refused command might have begun to write. A create that failed
    // after storing its header, or after booking its entry, would show up as a count one higher.
    const auto tables = [&] {
        return fmt::format("{} {} {} {} {}", count("invoices"), count("invoice_line_items"), count("payments"),
                           count("journal_entries"), count("estimates"));
    };
    const std::string before = tables();
    struct Case {
        std::string command, args, text;
    };
    // Some cases carry two faults, and so fix the order of the checks. An estimate with neither
    // lines nor customer is told about the lines; a payment of 0 dated in month 13 is told about
    // the date; an update with neither number nor id is told about the number. The two refusals
    // for missing lines carry no "Validation error:" prefix, while the other field checks do.
    const std::vector<Case> cases = {
        {"create_invoice",
         fmt::format(R"({{"invoice": {{"invoice_number": "", "customer_id": {}, "invoice_date": "2025-03-01",
                     "due_date": "2025-03-01"}}}})",
                     customer_id),
         "Invoice must have at least one line item"},
        {"create_invoice", R"({"invoice": )" + invoice_json(R"(, "subtotal": -1)") + "}",
         "Validation error: Subtotal cannot be negative"},
        {"create_invoice",
         R"({"invoice": )" + invoice_json("", R"({"description": "  ", "quantity": 1, "unit_price": 1})") + "}",
         "Validation error: Line item 1 description cannot be empty"},
        {"create_invoice", R"({"invoice": )" + invoice_json(R"(, "status": "void")") + "}",
         "Validation error: A new invoice cannot be void"},
        {"update_invoice", R"({"invoice": )" + invoice_json() + "}",
         "Validation error: Invoice number cannot be empty"},
        {"update_invoice",
         R"({"invoice": )" + changed(invoice_json(), R"("invoice_number": "")", R"("invoice_number": "INV-9")") + "}",
         "Validation error: Invoice ID required"},
        {"create_invoice", R"({"invoice": )" + changed(invoice_json(), customer_field(), R"("customer_id": 0)") + "}",
         "Validation error: Customer is required"},
        {"create_invoice",
         R"({"invoice": )" +
             changed(invoice_json(), R"("invoice_date": "2025-03-01")", R"("invoice_date": "2025/03/01")") + "}",
         "Validation error: Invoice date must be in YYYY-MM-DD format"},
        {"create_invoice",
         R"({"invoice": )" + changed(invoice_json(), R"("due_date": "2099-01-01")", R"("due_date": " ")") + "}",
         "Validation error: Due date cannot be empty"},
        {"create_invoice",
         R"({"invoice": )" +
             invoice_json("", R"({"description": "Parts", "quantity": 1, "unit_price": 1, "discount_percent": 101})") +
             "}",
         "Validation error: Line item 1 discount percent must be between 0 and 100"},
        {"create_invoice", R"({"invoice": )" + invoice_json(R"(, "discount_percent": -1)") + "}",
         "Validation error: Discount percent must be between 0 and 100"},
        {"create_invoice",
         R"({"invoice": )" + invoice_json("", R"({"description": "Parts", "quantity": 1, "unit_price": -1})") + "}",
         "Validation error: Line item 1 unit price cannot be negative"},
        {"get_invoice", R"({"id": 42})", "Not found: Invoice 42 not found"},
        {"record_payment",
         fmt::format(R"({{"payment": {{"invoice_id": {}, "payment_date": "2025-03-05", "amount": 100.50}}}})", id),
         "Validation error: Payment amount 100.50 exceeds balance due 100.00"},
        {"record_payment",
         fmt::format(R"({{"payment": {{"invoice_id": {}, "payment_date": "2025-03-05", "amount": 0}}}})", id),
         "Validation error: Payment amount must be greater than zero"},
        {"record_payment",
         fmt::format(R"({{"payment": {{"invoice_id": {}, "payment_date": "2025-13-05", "amount": 0}}}})", id),
         "Validation error: Payment date must be a valid date in YYYY-MM-DD format"},
        {"delete_invoice", fmt::format(R"({{"id": {}}})", id),
         "This invoice has been issued or has payments and can't be deleted. Void it instead \u2014 that reverses its "
         "accounting entries."},
        {"create_estimate", R"({"estimate": )" + estimate_json("", R"({"description": "Survey", "quantity": 0})") + "}",
         "Validation error: Line item 1 quantity must be greater than zero"},
        {"create_estimate", R"({"estimate": {"estimate_number": "", "customer_id": 0, "estimate_date": "2025-03-01"}})",
         "Estimate must have at least one line item"},
        {"create_estimate", R"({"estimate": )" + estimate_json(R"(, "discount_percent": 150)") + "}",
         "Validation error: Discount percent must be between 0 and 100"},
        {"get_estimate", R"({"id": 42})", "Not found: Estimate 42 not found"},
        {"create_estimate",
         R"({"estimate": )" + changed(estimate_json(), customer_field(), R"("customer_id": 0)") + "}",
         "Validation error: Customer is required"},
        {"create_estimate",
         R"({"estimate": )" +
             changed(estimate_json(), R"("estimate_date": "2025-03-01")", R"("estimate_date": "2025-02-30")") + "}",
         "Validation error: Estimate date must be a valid date in YYYY-MM-DD format"},
        {"update_estimate", R"({"estimate": )" + estimate_json() + "}",
         "Validation error: Estimate number cannot be empty"},
        {"update_estimate",
         R"({"estimate": )" + changed(estimate_json(), R"("estimate_number": "")", R"("estimate_number": "EST-9")") +
             "}",
         "Validation error: Estimate ID required"},
        {"get_invoices", "{}",
         "invalid args `filter` for command `get_invoices`: command get_invoices missing required key filter"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.command, c.args), c.text) << c.command << " " << c.args;
    // Compared once after all the cases, so a difference means that one of them wrote something
    // without saying which.
    EXPECT_EQ(tables(), before);

    // Voiding has to wait until the counts are compared, because it reverses the invoice's entries
    // and so may change them. The payment of 1 that follows would fit the open balance of 100,
    // which leaves the void status as the reason for its refusal.
    ASSERT_TRUE(call("void_invoice", fmt::format(R"({{"id": {}}})", id)).ok);
    EXPECT_EQ(
        refusal("record_payment",
                fmt::format(R"({{"payment": {{"invoice_id": {}, "payment_date": "2025-03-05", "amount": 1}}}})", id)),
        "Business rule violation: Cannot record a payment against a void invoice");
}

TEST_F(InvoiceCommandsTest, PaymentsCompareInCentsWithTheBalance) {
    // The amount is passed as text and pasted into the JSON as it stands, so 99.999 reaches the
    // command with all its digits.
    auto pay = [&](std::int64_t id, const char* amount) {
        return call("record_payment",
                    fmt::format(R"({{"payment": {{"invoice_id": {}, "payment_date": "2025-03-05", "amount": {},
                                 "payment_method": "check", "reference_number": ""}}}})",
                                id, amount));
    };
    // What the page sends for the paid amount and the balance is ignored.
    Value made = sent("create_invoice", "invoice", invoice_json(R"(, "amount_paid": 60, "balance_due": 5000)"));
    // Had the page's figures been believed, 60 would be paid and 5000 open. The saved record
    // starts with nothing paid and the whole total of 100 open.
    EXPECT_EQ(made["amount_paid"], 0.0);
    EXPECT_EQ(made["balance_due"], 100.0);
    const auto id = made["id"].get<std::int64_t>();
    // None of these may touch the balance, since the two payments that follow count on the full
    // 100.00. 99.999 lies below the balance and is still refused, because it is not a whole number
    // of cents.
    const std::pair<const char*, const char*> refused[] = {
        {"100.01", "Validation error: Payment amount 100.01 exceeds balance due 100.00"},
        {"99.999", "Validation error: Payment amount must be in whole cents"},
        {"-1", "Validation error: Payment amount must be greater than zero"},
    };
    for (auto [amount, text] : refused) EXPECT_EQ(pay(id, amount).text, text) << amount;
    // The two payments add up to exactly 100.00. In binary floating point 100 - 99.99 comes out
    // slightly above 0.01, so a balance kept that way would leave a tiny remainder, and the exact
    // comparison with 0.0 further down would fail.
    ASSERT_TRUE(pay(id, "99.99").ok);
    Reply full = pay(id, "0.01");
    ASSERT_TRUE(full.ok) << full.text;
    Value p = Value::parse(full.text);
    EXPECT_EQ(p["payment_method"], "check");
    // The answer to record_payment leaves created_at null. The stored row, read back through
    // get_invoice_payments below, has it filled in.
    EXPECT_TRUE(p["created_at"].is_null());
    // A settled invoice gets no wording of its own: the smallest payment is refused because it
    // exceeds a balance of 0.00.
    EXPECT_EQ(pay(id, "0.01").text, "Validation error: Payment amount 0.01 exceeds balance due 0.00");
    Value inv = call_ok("get_invoice", fmt::format(R"({{"id": {}}})", id));
    EXPECT_EQ(inv["status"], "paid");
    EXPECT_EQ(inv["amount_paid"], 100.0);
    EXPECT_EQ(inv["balance_due"], 0.0);
    Value listed = call_ok("get_invoice_payments", fmt::format(R"({{"invoiceId": {}}})", id));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_FALSE(listed[0]["created_at"].is_null());
    // Each payment knows the entry that booked it.
    EXPECT_FALSE(listed[0]["journal_entry_id"].is_null());
    // An unknown invoice answers with an empty list, not with a "not found" refusal.
    EXPECT_EQ(call_ok("get_invoice_payments", R"({"invoiceId": 999})").size(), 0u);
    // This checks two things at once. The newest audit row is still the 0.01 payment, so the
    // refused repeat left none behind; and its id is that of listed[0], so of two payments with
    // the same date the later one is listed first.
    EXPECT_EQ(audit_rows().back(), fmt::format(R"(payments|{}|INSERT|NULL|{{"amount":0.01,"invoice_id":{}}})",
                                               listed[0]["id"].get<std::int64_t>(), id));
}

// A search finds what LIKE matches, whichever way it goes: through the
// number index and the customers when few documents can match, or by
// walking the list when many can (or the text is too short for the index).
// Invoices and estimates alike.
TEST_F(InvoiceCommandsTest, SearchFindsWhatLikeMatchesByEitherPath) {
    // This customer will own most of the documents, so that a search for its name matches too many
    // for the index path to be taken.
    const std::int64_t lumber = sales::insert_customer(*db,
                                                       [] {
                                                           Customer c;
                                                           c.company_name = "Big Lumber";
                                                           return c;
                                                       }())
                                    .value();
    // The names that differ between the two document types. They are pasted into the SQL and the
    // command call, so that both types run through exactly the same checks.
    struct Kind {
        const char* table;
        const char* number;
        const char* date;
        const char* other_date;  // the due or expiry date
        const char* settled;     // a status of a quarter of them
        const char* command;
    };
    const Kind kinds[] = {
        {"invoices", "invoice_number", "invoice_date", "due_date", "paid", "get_invoices"},
        {"estimates", "estimate_number", "estimate_date", "expiry_date", "accepted", "get_estimates"}};
    // Rows go in by plain SQL. Of every 13 numbers 11 go to the lumber yard, giving 1,100, and 2
    // to the fixture's customer, giving 200. Every fourth has the settled status, 325 in all.
    // Dates repeat after 360 rows, so three or four documents share each date and the order by id
    // within a date is tested too. Only the invoices take a balance_due column.
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.table);
        // 1,300 documents over a year, 1,100 of them the lumber yard's; one
        // number with a letter past ASCII, one with LIKE's wildcards in it.
        exec(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1300) "
                         "INSERT INTO {0} ({1}, customer_id, {2}, {3}, status, total{5}) "
                         "SELECT CASE i WHEN 77 THEN '\u00c9COLE-77' WHEN 78 THEN 'X_Y%Z-78' "
                         "ELSE printf('INV-%05d', i) END, CASE WHEN i % 13 < 11 THEN {6} ELSE {7} END, "
                         "date('2024-01-01', '+' || (i % 360) || ' days'), '2099-01-01', "
                         "CASE WHEN i % 4 = 0 THEN '{4}' ELSE 'sent' END, 10{8} FROM n",
                         k.table, k.number, k.date, k.other_date, k.settled,
                         std::string(k.table) == "invoices" ? ", balance_due" : "", lumber, customer_id,
                         std::string(k.table) == "invoices" ? ", 10" : ""));
        // The yardstick: a plain LIKE over the number and the customer's company name, with no
        // index of its own choosing. An empty status means no filter on it. Its order, newest date
        // first and then highest id, has to be the list's own, since results are compared as
        // sequences and not as sets.
        auto like = [&](const std::string& pattern, const std::string& status = "") {
            std::vector<std::int64_t> out;
            // The lock lives as long as this lambda's call, so it is released before a command is
            // sent that needs the database.
            auto g = db->lock();
            EXPECT_TRUE(g->query_each(
                fmt::format("SELECT id FROM {0} d WHERE (d.{1} LIKE ?1 OR d.customer_id IN "
                            "(SELECT id FROM customers WHERE company_name LIKE ?1)) AND (?2 = '' OR d.status = ?2) "
                            "ORDER BY d.{2} DESC, d.id DESC",
                            k.table, k.number, k.date),
                [&](const db::Row& r) -> Status {
                    out.push_back(TRY(r.get<std::int64_t>(0)));
                    return {};
                },
                "%" + pattern + "%", status));
            return out;
        };
        // Sends the filter through the real command and keeps the ids in the order answered. A
        // per_page of -1 asks for all matches; without it the command's own page size applies.
        auto found = [&](Value filter) {
            std::vector<std::int64_t> out;
            for (const auto& r : call_ok(k.command, json::to_text({{"filter", filter}})))
                out.push_back(r["id"].get<std::int64_t>());
            return out;
        };
        struct Case {
            const char* search;
            std::size_t matches;  // to show which path each takes
        };
        // The counts follow from the numbering. INV-0001 matches INV-00010 to INV-00019, which is
        // 10. NV-0_1 wants a 0, any character and then a 1, so it matches 00100 to 00199 and 01100
        // to 01199, which is 200. INV matches all but the two specially named documents, 1,300 - 2
        // = 1,298.
        const Case cases[] = {
            {"zzqx", 0},        // nothing
            {"INV-0001", 10},   // INV-0001x: by the index
            {"inv-0001", 10},   // ASCII case ignored, as LIKE does
            {"NV-0_1", 200},    // a wildcard among enough plain letters
            {"Acme", 200},      // the customer's documents
            {"INV", 1298},      // many: walked
            {"lumber", 1100},   // a customer with many: walked
            {"7", 0},           // too short for the index: walked (matches not counted here)
            {"\u00e9cole", 0},  // LIKE folds ASCII only
            {"\u00c9COLE", 1}, {"Y%Z", 1},         // wildcards the search text brings
            {"X_Y", 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.search);
            const auto want = like(c.search);
            // A zero in the table means the count is not checked, which is how "7" can stand there
            // although it does find documents. The comparisons with LIKE below still cover those
            // rows.
            if (c.matches) {
                EXPECT_EQ(want.size(), c.matches);
            }
            EXPECT_EQ(found({{"search", c.search}, {"per_page", -1}}), want);
            // A page of it, and it with a status.
            const auto page = found({{"search", c.search}, {"page", 2}, {"per_page", 7}});
            // Page 2 of 7 is the matches at positions 7 to 13. The bounds are cut to the size of
            // the list so that no iterator passes its end: 10 matches leave three on this page,
            // and a single match leaves it empty.
            EXPECT_EQ(page, std::vector<std::int64_t>(want.begin() + std::min<std::size_t>(7, want.size()),
                                                      want.begin() + std::min<std::size_t>(14, want.size())));
            EXPECT_EQ(found({{"search", c.search}, {"status", k.settled}, {"per_page", -1}}),
                      like(c.search, k.settled));
        }
        // The index follows a renumbered and a deleted document.
        const std::int64_t renamed = like("INV-00012")[0];
        exec(fmt::format("UPDATE {} SET {} = 'RENUMBERED-1' WHERE id = {}", k.table, k.number, renamed));
        exec(fmt::format("DELETE FROM {} WHERE id = {}", k.table, like("INV-00013")[0]));
        EXPECT_TRUE(found({{"search", "INV-00012"}}).empty());
        EXPECT_TRUE(found({{"search", "INV-00013"}}).empty());
        // Searched in lower case, the new number is found under the id the document had before.
        EXPECT_EQ(found({{"search", "renumbered"}}), std::vector<std::int64_t>{renamed});
        // Of the ten numbers beginning INV-0001, 12 has been renumbered and 13 deleted, so eight
        // are left for both sides to agree on.
        EXPECT_EQ(found({{"search", "INV-0001"}, {"per_page", -1}}), like("INV-0001"));
    }
}

TEST_F(InvoiceCommandsTest, CustomerPaymentsNewestFirstVoidIncluded) {
    const auto a = sent("create_invoice", "invoice", invoice_json())["id"].get<std::int64_t>();
    const auto b = sent("create_invoice", "invoice", invoice_json())["id"].get<std::int64_t>();
    // The second and third payments share a date but belong to different invoices, and the third
    // has the higher id. That makes the order within one day visible in the result.
    for (auto [id, date] : {std::pair{a, "2025-03-05"}, {b, "2025-03-07"}, {a, "2025-03-07"}})
        ASSERT_TRUE(sales::record_payment(*db, payment(id, 10, date)));
    // Voided after its payments were taken: the two rows of this invoice must still be listed
    // below.
    ASSERT_TRUE(sales::void_invoice(*db, a));
    Value rows = call_ok("get_customer_payments", fmt::format(R"({{"customerId": {}}})", customer_id));
    EXPECT_THAT(texts(rows, "payment_date"), ElementsAre("2025-03-07", "2025-03-07", "2025-03-05"));
    EXPECT_THAT(texts(rows, "invoice_number"), ElementsAre("INV-1000", "INV-1001", "INV-1000"));
    // Within 2025-03-07 the payment recorded last comes first, which is why INV-1000 stands ahead
    // of INV-1001 there.
    EXPECT_GT(rows[0]["id"].get<std::int64_t>(), rows[1]["id"].get<std::int64_t>());
}

TEST_F(InvoiceCommandsTest, ListsOrderFilterAndName) {
    // With no company name, the list falls back on the first name and shows "Ada".
    std::int64_t first_only = sales::insert_customer(*db,
                                                     [] {
                                                         Customer c;
                                                         c.first_name = "Ada";
                                                         return c;
                                                     }())
                                  .value();
    // Neither a company nor a person's name, just an email address: the list shows "Unknown" and
    // does not fall back on the address.
    std::int64_t nameless = sales::insert_customer(*db,
                                                   [] {
                                                       Customer c;
                                                       c.email = "x@y.z";
                                                       return c;
                                                   }())
                                .value();
    // A status text that is not a known one would fall back to draft. The invoices get their
    // numbers in the order of the calls below, from INV-1000 to INV-1003.
    auto make = [&](std::int64_t customer, const char* date, const char* status) {
        Invoice inv = invoice(enum_from_stored(status, InvoiceStatus::draft), {line("Work", 1, 10)}, 0, date);
        inv.customer_id = customer;
        return *created(inv).id;
    };
    make(customer_id, "2025-01-05", "draft");
    make(first_only, "2025-02-05", "sent");
    make(nameless, "2025-02-05", "draft");
    std::int64_t overdue = make(customer_id, "2024-12-01", "sent");
    // The due date is moved by SQL after the save, because an invoice saved already past due would
    // be stored as overdue at once. This way the row starts out as sent and the lists have to
    // notice the date themselves.
    exec(fmt::format("UPDATE invoices SET due_date = '2024-12-31' WHERE id = {}", overdue));

    // Newest invoice date first. INV-1002 and INV-1001 share 2025-02-05, and the later one leads;
    // INV-1003 was made last but has the oldest date, so it closes the list.
    EXPECT_THAT(listed("get_invoices", "{}", "invoice_number"),
                ElementsAre("INV-1002", "INV-1001", "INV-1000", "INV-1003"));
    EXPECT_THAT(listed("get_invoices", "{}", "customer_name"),
                ElementsAre("Unknown", "Ada", "Acme Supply", "Acme Supply"));
    EXPECT_THAT(listed("get_invoices", R"({"overdue_only": true})", "status"), ElementsAre("overdue"));
    // Asking for overdue invoices that are still sent finds none: the late invoice counts as
    // overdue for the status filter as well, even though it was saved as sent.
    EXPECT_TRUE(listed("get_invoices", R"({"overdue_only": true, "status": "sent"})", "status").empty());
    // Both ends of the date range are included, so a range of a single day returns that day's
    // invoices.
    EXPECT_THAT(listed("get_invoices", R"({"date_from": "2025-02-05", "date_to": "2025-02-05"})", "invoice_number"),
                ElementsAre("INV-1002", "INV-1001"));
    EXPECT_THAT(listed("get_invoices", R"({"search": "inv-1003"})", "invoice_number"), ElementsAre("INV-1003"));
    EXPECT_THAT(listed("get_invoices", R"({"search": "acme"})", "invoice_number"), ElementsAre("INV-1000", "INV-1003"));
    EXPECT_TRUE(listed("get_invoices", R"({"search": "ada"})", "invoice_number").empty());  // names are not searched
    EXPECT_THAT(listed("get_invoices", fmt::format(R"({{"customer_id": {}}})", first_only), "invoice_number"),
                ElementsAre("INV-1001"));

    sent("create_estimate", "estimate", estimate_json());
    Value e = sent("create_estimate", "estimate", estimate_json());
    // The record goes back as it was answered, with its id and number, since an update is refused
    // without them. Moving it to Ada and marking it void gives the two estimates, which share a
    // date, something to be told apart by.
    e["customer_id"] = first_only;
    e["status"] = "void";
    sent("update_estimate", "estimate", e.dump());
    EXPECT_THAT(listed("get_estimates", "{}", "estimate_number"), ElementsAre("EST-1001", "EST-1000"));
    EXPECT_THAT(listed("get_estimates", "{}", "customer_name"), ElementsAre("Ada", "Acme Supply"));
    EXPECT_THAT(listed("get_estimates", R"({"status": "void"})", "status"), ElementsAre("void"));
}

TEST_F(InvoiceCommandsTest, CreateAndUpdateAnswerTheSavedRecordAndAudit) {
    // The line is 2 x 50 less 10%, which is 90, plus the tax of 7.25, so its line_total is 97.25.
    // The subtotal leaves the tax out and stays 90. The invoice's own 5% takes off 4.50, leaving
    // 85.50, and the tax brings the total to 92.75.
    Value inv = sent("create_invoice", "invoice",
                     invoice_json(R"(, "discount_percent": 5, "amount_paid": 30, "currency_code": "USD")",
                                  R"({"description": "Work", "quantity": 2, "unit_price": 50, "discount_percent": 10,
                                      "tax_amount": 7.25, "line_order": 1})"));
    EXPECT_EQ(inv["invoice_number"], "INV-1000");
    EXPECT_EQ(inv["line_items"][0]["line_total"].get<double>(), 97.25);
    EXPECT_EQ(inv["subtotal"].get<double>(), 90);
    EXPECT_EQ(inv["discount_amount"].get<double>(), 4.5);
    // A tax typed on a line naming no rate stays as typed: 85.50 + 7.25.
    EXPECT_EQ(inv["tax_amount"].get<double>(), 7.25);
    EXPECT_EQ(inv["total"].get<double>(), 92.75);
    EXPECT_EQ(inv["amount_paid"].get<double>(), 0);  // payments come only through record_payment
    EXPECT_EQ(inv["balance_due"].get<double>(), 92.75);
    const auto id = inv["id"].get<std::int64_t>();
    EXPECT_EQ(audit_rows().back(),
              fmt::format(R"(invoices|{}|INSERT|NULL|{{"invoice_number":"INV-1000","total":92.75}})", id));

    Value loaded = call_ok("get_invoice", fmt::format(R"({{"id": {}}})", id));
    loaded["status"] = "paid";  // nothing paid: refused
    EXPECT_EQ(send("update_invoice", "invoice", loaded.dump()).text,
              "Business rule violation: An invoice without payments can't be marked paid; record a payment");
    // The same record goes back once more with its real status, showing that the status alone was
    // the reason for the refusal.
    loaded["status"] = "sent";
    Value updated = sent("update_invoice", "invoice", loaded.dump());
    EXPECT_EQ(updated["status"], "sent");
    // Saving an issued invoice without changing its amounts keeps the entry it was booked with and
    // does not point it to a new one.
    EXPECT_EQ(updated["journal_entry_id"], loaded["journal_entry_id"]);
    // The audit row is written even though both of its sides are the same: an update that changes
    // nothing still leaves a trace.
    EXPECT_EQ(
        audit_rows().back(),
        fmt::format(R"(invoices|{}|UPDATE|{{"status":"sent","total":92.75}}|{{"status":"sent","total":92.75}})", id));
}

// Sent already past its due date: saved overdue, as the first read would
// turn it, and answered so; the open totals hold it once, as overdue, and
// its sale is booked once.
TEST_F(InvoiceCommandsTest, AnInvoiceSentPastItsDueDateIsSavedOverdue) {
    // Only the due date contains this text, so the invoice date stays 2025-03-01. The invoice is
    // sent for March and was due at the end of it.
    Value inv = sent("create_invoice", "invoice", changed(invoice_json(), "2099-01-01", "2025-03-31"));
    EXPECT_EQ(inv["status"], "overdue");
    const auto id = inv["id"].get<std::int64_t>();
    Value loaded = call_ok("get_invoice", fmt::format(R"({{"id": {}}})", id));
    EXPECT_EQ(loaded["status"], "overdue");
    // The balance is held in millionths, so 100.00 reads as 100000000. If the invoice were also
    // counted as sent, group_concat would add a second group after a comma and the comparison
    // would fail.
    EXPECT_EQ(value<std::string>("SELECT group_concat(status || ' ' || invoice_count || ' ' || balance_micros) "
                                 "FROM open_invoice_day_totals"),
              "overdue 1 100000000");
    // By now the invoice has been saved and read once. A second entry in the list would mean that
    // its passing to overdue had booked the sale again.
    EXPECT_EQ(entries(), std::vector<std::string>{"Invoice INV-1000 - Sales|2025-03-01"});
    // An edit that sends it again, still past due, keeps it overdue.
    loaded["status"] = "sent";
    EXPECT_EQ(sent("update_invoice", "invoice", loaded.dump())["status"], "overdue");
    // One not yet due is saved as sent.
    EXPECT_EQ(sent("create_invoice", "invoice", invoice_json())["status"], "sent");
}

TEST_F(InvoiceCommandsTest, EstimatesSaveComputedTotalsAndKeepTheirMark) {
    // The same sum as for an invoice: 90 after the line's discount, less 5% or 4.50, makes 85.50,
    // and the tax of 9 makes 94.50. The total of 1 sent along is ignored.
    Value e = sent("create_estimate", "estimate", estimate_json(R"(, "discount_percent": 5, "total": 1)"));
    EXPECT_EQ(e["estimate_number"], "EST-1000");
    EXPECT_EQ(e["line_items"][0]["line_total"].get<double>(), 99);
    EXPECT_EQ(e["subtotal"].get<double>(), 90);
    EXPECT_EQ(e["discount_amount"].get<double>(), 4.5);
    // As an invoice's: the typed tax stays, 85.50 + 9.00.
    EXPECT_EQ(e["tax_amount"].get<double>(), 9);
    EXPECT_EQ(e["total"].get<double>(), 94.50);
    const auto id = e["id"].get<std::int64_t>();
    // The audit row spells the status with a capital, "Draft", while the records answered to the
    // page have it in lower case. The two spellings are not interchangeable in these checks.
    EXPECT_EQ(audit_rows().back(),
              fmt::format(R"(estimates|{}|INSERT|NULL|{{"estimate_number":"EST-1000","status":"Draft"}})", id));

    // A stored 'void' reads as void; an expiry passed turns drafts expired.
    exec(fmt::format("UPDATE estimates SET status = 'void' WHERE id = {}", id));
    EXPECT_EQ(call_ok("get_estimate", fmt::format(R"({{"id": {}}})", id))["status"], "void");
    Value old =
        sent("create_estimate", "estimate", estimate_json(R"(, "expiry_date": "2020-01-01", "status": "sent")"));
    // Saved as sent with an expiry long past, the estimate reads as expired when it is fetched.
    EXPECT_EQ(call_ok("get_estimate", fmt::format(R"({{"id": {}}})", old["id"].get<std::int64_t>()))["status"],
              "expired");
    // An empty expiry must not be taken for a date already past, or the estimate would not stay a
    // draft.
    EXPECT_EQ(sent("create_estimate", "estimate", estimate_json(R"(, "expiry_date": "")"))["status"], "draft");

    ASSERT_TRUE(call("delete_estimate", fmt::format(R"({{"id": {}}})", id)).ok);
    // Three estimates with one line each were saved and one has been deleted, so two lines remain:
    // an estimate's lines go with it.
    EXPECT_EQ(count("estimate_line_items"), 2);
    ASSERT_TRUE(call("delete_estimate", R"({"id": 4242})").ok);
    // Deleting an id that does not exist counts as a success and even leaves an audit row, unlike
    // get_estimate, which refuses an unknown id.
    EXPECT_EQ(audit_rows().back(), "estimates|4242|DELETE|NULL|NULL");
}

TEST_F(InvoiceCommandsTest, BlankExpiryIsNoneAndADueDateOutOfTheCalendarIsRefused) {
    Value e = sent("create_estimate", "estimate", estimate_json(R"(, "expiry_date": "  ")"));
    EXPECT_TRUE(e["expiry_date"].is_null());
    // Terms an old file may hold put the due date far past 2100.
    exec(fmt::format("UPDATE customers SET payment_terms = 2147483647 WHERE id = {}", customer_id));
    // Conversion works out the due date from the customer's payment terms. These terms are the
    // largest 32-bit signed number of days, so the result has to be caught by the range check and
    // refused in words, and must not wrap round into a date that looks valid.
    EXPECT_EQ(refusal("convert_to_invoice", fmt::format(R"({{"estimateId": {}}})", e["id"].get<std::int64_t>())),
              "Validation error: Due date must be between 1900-01-01 and 2100-12-31");
    // The refusal leaves no half-made invoice behind.
    EXPECT_EQ(count("invoices"), 0);
}

TEST_F(InvoiceCommandsTest, ConversionMakesOneDraftAndRefusesARepeat) {
    std::int64_t bolt = product("Bolt", 10);
    std::int64_t service = sales::insert_service(*db,
                                                 [] {
                                                     Service s;
                                                     s.name = "Survey";
                                                     return s;
                                                 }())
                               .value();
    exec(fmt::format("UPDATE customers SET payment_terms = 15 WHERE id = {}", customer_id));
    // Two lines, one naming a service and one a product: 2 x 50 plus 3 x 1 is 103, the balance
    // expected of the invoice. The service link is followed into the invoice, and the product
    // shows whether stock moves.
    Value e = sent(
        "create_estimate", "estimate",
        estimate_json(R"(, "status": "sent")",
                      fmt::format(R"({{"description": "Survey", "quantity": 2, "unit_price": 50, "service_id": {}}},
                                              {{"description": "Bolts", "quantity": 3, "unit_price": 1, "product_id": {}}})",
                                  service, bolt)));
    const auto id = e["id"].get<std::int64_t>();
    const std::string args = fmt::format(R"({{"estimateId": {}}})", id);
    Value inv = call_ok("convert_to_invoice", args);
    EXPECT_EQ(inv["status"], "draft");
    EXPECT_EQ(inv["invoice_number"], "INV-1000");
    EXPECT_EQ(inv["estimate_id"], id);
    EXPECT_EQ(inv["balance_due"].get<double>(), 103);
    // The invoice is dated on the local day of the conversion and does not take over the
    // estimate's date of 2025-03-01.
    EXPECT_EQ(inv["invoice_date"], dates::local_today_iso());
    EXPECT_EQ(inv["line_items"][0]["service_id"], service);
    EXPECT_DOUBLE_EQ(on_hand(bolt), 10);  // a draft: the goods leave once it is issued
    Value est = call_ok("get_estimate", fmt::format(R"({{"id": {}}})", id));
    EXPECT_EQ(est["status"], "converted");
    // The link runs both ways: the invoice names its estimate, and the estimate names its invoice.
    // The second is what later blocks a repeat.
    EXPECT_EQ(est["converted_to_invoice_id"], inv["id"]);
    // The estimate's change of status is the last audit row of the conversion, so any row for the
    // new invoice comes before it.
    EXPECT_EQ(audit_rows().back(),
              fmt::format(R"(estimates|{}|UPDATE|{{"status":"Sent"}}|{{"status":"Converted"}})", id));
    // Due after the customer's 15 days.
    EXPECT_EQ(
        value<std::int64_t>("SELECT CAST(julianday(due_date) - julianday(invoice_date) AS INTEGER) FROM invoices"), 15);

    // Set back to draft by an update, it keeps its mark and is refused.
    est["status"] = "draft";
    // The status goes back to draft, but the link to the invoice survives the update. The refusal
    // that follows therefore rests on the link; going by the status alone, a second invoice could
    // be made from the same estimate.
    EXPECT_EQ(sent("update_estimate", "estimate", est.dump())["converted_to_invoice_id"], inv["id"]);
    EXPECT_EQ(refusal("convert_to_invoice", args), "Business rule violation: Estimate EST-1000 is already converted");
    Value other = sent("create_estimate", "estimate", estimate_json(R"(, "status": "void")"));
    EXPECT_EQ(refusal("convert_to_invoice", fmt::format(R"({{"estimateId": {}}})", other["id"].get<std::int64_t>())),
              "Business rule violation: Estimate EST-1001 is void");
    // Neither of the two refused conversions added an invoice to the first one.
    EXPECT_EQ(count("invoices"), 1);

    // The service the line names can no longer be deleted.
    EXPECT_EQ(refusal("delete_service", fmt::format(R"({{"id": {}}})", service)),
              "Business rule violation: Cannot delete service with existing history. Deactivate it instead.");
}

// A delete of a draft whose lines outgrow what memory keeps of its undo
// writes a temporary file; with no room in the temporary folder the answer
// names that folder, and the draft stays whole.
TEST_F(InvoiceCommandsTest, AFullTemporaryFolderIsNamedAndTheDraftStays) {
    // SQLite looks up SQLITE_TMPDIR when it chooses a folder for a temporary file, so the variable
    // has to be set before the delete begins. It applies to the whole process and is cleared again
    // as soon as the answer is in hand.
    test::TempDir temporary;
    ::setenv("SQLITE_TMPDIR", temporary.path().c_str(), 1);
    // The invoice is a draft because an issued one would be refused for that reason, before its
    // lines were touched. The 300,000 lines are there to make the delete large enough to spill
    // into a temporary file. Their price of 0 agrees with the header's total of 0.
    exec(fmt::format("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total, "
                     "balance_due) VALUES ('INV-BIG', {}, '2025-03-01', '2025-03-31', 'draft', 0, 0);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                     "INSERT INTO invoice_line_items (invoice_id, line_order, description, quantity, unit_price) "
                     "SELECT (SELECT id FROM invoices WHERE invoice_number = 'INV-BIG'), i, printf('Line %d', i), 1, 0 "
                     "FROM n",
                     customer_id));
    const auto id = value<std::int64_t>("SELECT id FROM invoices WHERE invoice_number = 'INV-BIG'");
    const std::string args = fmt::format(R"({{"id": {}}})", id);
    db::testing::limit_temporary_files(1 << 20);
    // The answer is kept and checked later, so that the limit and the variable are put back before
    // anything is compared.
    const std::string refused = refusal("delete_invoice", args);
    // The limit must be lifted before the second delete below, which is just as large and needs
    // the same room.
    db::testing::limit_temporary_files(std::nullopt);
    ::unsetenv("SQLITE_TMPDIR");
    EXPECT_EQ(refused, fmt::format("IO error: the temporary folder {} is full; free some space there and try "
                                   "again",
                                   temporary.path().string()));
    // The full number of lines shows that the delete was undone as a whole and not stopped
    // halfway.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM invoice_line_items WHERE invoice_id = ?1", id), 300000);
    // SQLite's own check of the file's structure, run because the write was broken off in the
    // middle. It answers the single word ok when it finds nothing wrong.
    EXPECT_EQ(value<std::string>("PRAGMA integrity_check"), "ok");
    // The very same call now succeeds, so the failure left the database open and usable.
    call_ok("delete_invoice", args);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM invoice_line_items WHERE invoice_id = ?1", id), 0);
}

// The day's turn to overdue moves the derived sums by the day's totals, and
// one invoice's turn on its read moves them by its own: either way every
// derived table holds what a rebuild of it from the books holds.
using InvoiceOverdueTurnTest = test::InvoiceTest;

TEST_F(InvoiceOverdueTurnTest, TheTurnToOverdueKeepsTheDerivedTablesAsARebuildMakesThem) {
    test::TestClock clock;
    // The clock stands before all the due dates used below, so the issued invoices are saved as
    // sent and not as overdue.
    clock.at("2025-03-01 12:00:00");
    const std::int64_t brook = company("Brook Lane");
    auto make = [&](std::int64_t customer, const std::string& date, const std::string& due, double amount,
                    InvoiceStatus status = InvoiceStatus::sent) {
        Invoice inv = invoice(status, {line("Work", 1, amount)}, 0, date);
        inv.customer_id = customer;
        inv.due_date = due;
        return *created(inv).id;
    };
    make(customer_id, "2025-03-01", "2025-04-01", 100);
    const std::int64_t viewed = make(brook, "2025-03-01", "2025-04-01", 50);
    // Set by SQL after the save. The viewed status has its own group in the day totals, so the
    // turn has to move sums out of that group as well as out of sent and partial.
    exec(fmt::format("UPDATE invoices SET status = 'viewed' WHERE id = {}", viewed));
    make(brook, "2025-02-10", "2025-04-01", 25);
    const std::int64_t partial = make(customer_id, "2025-03-01", "2025-04-15", 80);
    ASSERT_TRUE(sales::record_payment(*db, payment(partial, 30)));
    // A payment dated before its invoice (a credit the payment reports keep).
    const std::int64_t early = make(brook, "2025-03-01", "2025-04-15", 60);
    ASSERT_TRUE(sales::record_payment(*db, payment(early, 20)));
    exec(fmt::format("UPDATE payments SET payment_date = '2025-02-20' WHERE invoice_id = {}", early));
    // Not yet due on 2025-06-01, so the pieces have to pass it by. It is kept for the end, where
    // it turns on being read.
    const std::int64_t later = make(customer_id, "2025-03-01", "2025-07-01", 10);
    // A draft and a fully paid invoice, both with a due date that has passed by June. Neither may
    // appear in the open totals or be turned.
    make(customer_id, "2025-03-01", "2025-04-01", 40, InvoiceStatus::draft);
    const std::int64_t paid = make(brook, "2025-03-01", "2025-04-01", 70);
    ASSERT_TRUE(sales::record_payment(*db, payment(paid, 70)));

    // Every derived table's rows, sorted.
    std::vector<std::string> tables;
    // The names are taken from the scripts themselves, so a derived table added later is compared
    // too, as long as it is created with this wording. Virtual tables are matched as well as
    // ordinary ones.
    const std::regex table_made(R"(CREATE (?:VIRTUAL )?TABLE IF NOT EXISTS (\w+))");
    for (std::string_view script : db::derived_scripts())
        for (std::cregex_iterator it(script.data(), script.data() + script.size(), table_made), end; it != end; ++it)
            tables.push_back((*it)[1]);
    // The rows are sorted because a SELECT without ORDER BY promises no order, and a rebuilt table
    // may hold the same rows in another one.
    auto derived = [&] {
        auto g = db->lock();
        std::map<std::string, test::TextRows> rows;
        for (const auto& t : tables) {
            rows[t] = test::text_rows(g.connection(), "SELECT * FROM " + t);
            std::sort(rows[t].begin(), rows[t].end());
        }
        return rows;
    };
    // Drops all the derived tables and lets the schema step create and fill them again from the
    // books. What derived returns afterwards is the standard that the tables kept up step by step
    // are held to.
    auto rebuilt = [&] {
        for (const auto& t : tables) exec("DROP TABLE IF EXISTS " + t);
        auto g = db->lock();
        EXPECT_TRUE(db::apply_derived_schema(g.connection()));
    };
    // Dividing the millionths by 10,000 gives cents. The inner query sorts the rows so that the
    // joined text is the same each time.
    auto day_totals = [&] {
        return value<std::string>("SELECT group_concat(status || ' ' || due_date || ' ' || invoice_count || ' ' || "
                                  "(balance_micros / 10000), ', ') FROM (SELECT * FROM open_invoice_day_totals "
                                  "ORDER BY status, due_date)");
    };

    // Partial is 80 - 30 and 60 - 20, together 90.00 or 9000 cents. Sent on 2025-04-01 is 100 +
    // 25, or 12500 cents. The viewed 50 and the later 10 make groups of their own.
    const std::string standing =
        "partial 2025-04-15 2 9000, sent 2025-04-01 2 12500, sent 2025-07-01 1 1000, viewed 2025-04-01 1 5000";
    ASSERT_EQ(day_totals(), standing);
    auto statuses = [&] { return value<std::string>("SELECT group_concat(status, ' ') FROM invoices ORDER BY id"); };
    const std::string stored_statuses = statuses();
    auto bell = sales::overdue_invoices(*db, "2025-06-01", 10);
    ASSERT_TRUE(bell) << bell.error().display();
    // The two sent, the one viewed and the two partial invoices whose dates have passed. They are
    // counted although not one is stored as overdue yet, and the unchanged totals after it show
    // that asking moved nothing.
    EXPECT_EQ(bell->count, 5);
    EXPECT_EQ(day_totals(), standing);

    // A piece that fails leaves the invoices and their sums as they stood.
    exec("CREATE TEMP TRIGGER refuse_turn BEFORE UPDATE OF status ON invoices WHEN NEW.status = 'overdue' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The temporary trigger makes the database refuse the first change to overdue, so the piece
    // breaks off in the middle of its work and has to undo whatever it had already done to the
    // sums.
    EXPECT_FALSE(sales::turn_overdue_piece(*db, "2025-06-01"));
    EXPECT_EQ(day_totals(), standing);
    EXPECT_EQ(statuses(), stored_statuses);
    // The trigger has to go, or the pieces below would fail in the same way.
    exec("DROP TRIGGER temp.refuse_turn");

    // Pieces of two invoices, every one leaving the sums as the invoices
    // make them.
    std::vector<std::int64_t> pieces;
    // turned starts at 1 merely to enter the loop. The loop ends with the first piece that finds
    // nothing left, and that zero is not recorded.
    for (std::int64_t turned = 1; turned > 0;) {
        auto piece = sales::turn_overdue_piece(*db, "2025-06-01", 2);
        ASSERT_TRUE(piece) << piece.error().display();
        turned = *piece;
        if (turned) pieces.push_back(turned);
        // Taken after the piece has finished and released at the end of each round, so the next
        // piece finds the database free.
        auto g = db->lock();
        // Each pair holds two queries: one reads the sums as they are kept, the other works them
        // out from the documents. Checking after every piece catches sums that are wrong in
        // between and come right only at the end.
        for (const auto& sums : test::books::kOpenDocumentSums)
            EXPECT_EQ(test::text_rows(g.connection(), sums.kept), test::text_rows(g.connection(), sums.plain))
                << sums.kept << " after " << pieces.size() << " pieces";
    }
    // Five invoices in pieces of at most two: 2, 2 and 1.
    EXPECT_THAT(pieces, ElementsAre(2, 2, 1));
    // The sent 100 and 25 and the viewed 50 have merged into one overdue group of 175.00. The
    // partial ones keep their 90.00 under the new status, and the invoice due in July has not
    // moved.
    EXPECT_EQ(day_totals(), "overdue 2025-04-01 3 17500, overdue 2025-04-15 2 9000, sent 2025-07-01 1 1000");
    const auto turned = derived();
    rebuilt();
    EXPECT_EQ(derived(), turned);
    // The same day again turns nothing.
    EXPECT_EQ(sales::turn_overdue_piece(*db, "2025-06-01").value_or(-1), 0);
    EXPECT_EQ(derived(), turned);

    clock.at("2025-09-01 12:00:00");
    // Here no piece is run: fetching the invoice after its due date is what turns it. This is the
    // second way of moving the sums, and it gets the same comparison with a rebuild.
    EXPECT_EQ(stored(later).status, InvoiceStatus::overdue);
    EXPECT_EQ(day_totals(), "overdue 2025-04-01 3 17500, overdue 2025-04-15 2 9000, overdue 2025-07-01 1 1000");
    const auto one = derived();
    rebuilt();
    EXPECT_EQ(derived(), one);
}

// The bell answers before the day's turn what it answers after it, byte for
// byte, at every length: the fallen-due invoices among the overdue ones, in
// the list's order, each "overdue".
TEST_F(InvoiceOverdueTurnTest, TheBellBeforeTheTurnAnswersWhatItAnswersAfter) {
    test::TestClock clock;
    clock.at("2025-03-01 12:00:00");
    const std::int64_t brook = company("Brook Lane");
    // Each invoice is first saved as sent. A partial one then gets a real payment of 1, so its
    // balance changes; the other statuses are written by SQL, with no payment or entry behind
    // them.
    auto make = [&](std::int64_t customer, const std::string& date, const std::string& due, double amount,
                    const std::string& status = "sent") {
        Invoice inv = invoice(InvoiceStatus::sent, {line("Work", 1, amount)}, 0, date);
        inv.customer_id = customer;
        inv.due_date = due;
        const std::int64_t id = *created(inv).id;
        if (status == "partial") EXPECT_TRUE(sales::record_payment(*db, payment(id, 1)));
        else if (status != "sent") exec(fmt::format("UPDATE invoices SET status = '{}' WHERE id = {}", status, id));
        return id;
    };
    const std::int64_t sent = make(customer_id, "2025-03-01", "2025-04-01", 100);
    const std::int64_t viewed = make(brook, "2025-03-01", "2025-04-01", 50, "viewed");  // same date, later id
    const std::int64_t partial = make(brook, "2025-02-10", "2025-04-15", 80, "partial");
    // Already stored as overdue before the turn, and older than the first two by invoice date. The
    // bell has to place it between invoices that are still sent, viewed or partial.
    const std::int64_t overdue = make(customer_id, "2025-02-20", "2025-03-15", 30, "overdue");
    make(customer_id, "2025-03-05", "2025-07-01", 10);             // not yet due
    // Due on the very day asked about, which is not yet overdue: the date has to lie before today.
    make(brook, "2025-03-04", "2025-06-01", 20, "partial");         // due today
    make(customer_id, "2025-03-03", "2025-04-01", 40, "draft");     // neither
    make(customer_id, "2025-03-02", "2025-04-01", 70, "paid");      // nor these
    make(brook, "2025-03-02", "2025-04-01", 60, "void");
    const std::string today = "2025-06-01";
    // Gives the whole answer as text, so that the order, the spelling and each field count in the
    // comparison. The day is passed in and not read from the clock.
    auto answer = [&](std::int32_t limit) {
        auto a = sales::overdue_invoices(*db, today, limit);
        EXPECT_TRUE(a) << a.error().display();
        return a ? json::to_json_text(*a) : std::string();
    };
    // None at all, fewer than the four that are due, exactly four, and more than there are.
    const std::vector<std::int32_t> limits = {0, 1, 2, 3, 4, 10};
    std::map<std::int32_t, std::string> before;
    for (std::int32_t limit : limits) before[limit] = answer(limit);
    // Still just the one stored as overdue from the start. If asking had turned the others, the
    // answers before and after would come from the same state and prove nothing.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM invoices WHERE status = 'overdue'"), 1);

    auto bell = json::Value::parse(before[10]);
    EXPECT_EQ(bell["count"], 4);
    std::vector<std::int64_t> ids;
    for (const auto& item : bell["items"]) {
        ids.push_back(item["id"].get<std::int64_t>());
        EXPECT_EQ(item["status"], "overdue");
    }
    // By invoice date, newest first, and by the later id within 2025-03-01. The stored status
    // plays no part in the order.
    EXPECT_THAT(ids, ElementsAre(viewed, sent, overdue, partial));
    // The partial invoice of 80 less its payment of 1.
    EXPECT_EQ(bell["items"][3]["balance_due"], 79);
    EXPECT_EQ(bell["items"][3]["customer_name"], "Brook Lane");

    // Turns one invoice at a time until none is left. An error also ends the loop, as it counts as
    // 0, and then the count below would fall short of four.
    while (sales::turn_overdue_piece(*db, today, 1).value_or(0) > 0) {
    }
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM invoices WHERE status = 'overdue'"), 4);
    for (std::int32_t limit : limits) EXPECT_EQ(answer(limit), before[limit]) << limit;
}

// Through the command, the bell's answer does not wait for the day's turn:
// the turn follows it on the call's thread, and once that is done every
// invoice fallen due is stored overdue with the open sums as the invoices
// make them.
TEST_F(InvoiceOverdueTurnTest, TheDaysTurnFollowsTheBellsAnswer) {
    test::TestClock clock;
    clock.at("2025-03-01 12:00:00");
    for (int i = 0; i < 3; ++i) {
        Invoice inv = invoice(InvoiceStatus::sent, {line("Work", 1, 10.0 * (i + 1))}, 0, "2025-03-01");
        inv.due_date = "2025-04-01";
        created(inv);
    }
    // Moved on after the invoices are saved, so they are stored as sent and have fallen due by the
    // time the command asks.
    clock.at("2025-06-01 12:00:00");
    auto bell = call_ok("get_notification_summary", R"({"limit": 2})");
    // The limit of 2 cuts the list of items but not the count, which still reports all three.
    EXPECT_EQ(bell["overdue_invoices"]["count"], 3);
    EXPECT_EQ(bell["overdue_invoices"]["items"].size(), 2u);
    // This must come before the counts are read, or the turn might still be running. From here on
    // the database is asked directly, since there is no dispatcher left to send a command through.
    dispatcher.reset();  // the call's thread ends once its work after the answer is done
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM invoices WHERE status = 'overdue'"), 3);
    auto g = db->lock();
    for (const auto& sums : test::books::kOpenDocumentSums)
        EXPECT_EQ(test::text_rows(g.connection(), sums.kept), test::text_rows(g.connection(), sums.plain)) << sums.kept;
}

}  // namespace
