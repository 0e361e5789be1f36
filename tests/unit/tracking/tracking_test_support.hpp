/*
 * Builds and lists classes and locations for tests, and plants rows that carry a tag. The make,
 * new and move helpers send JSON through the commands, so those writes pass the same checks as
 * real calls. The tag helpers mostly write SQL directly, and each takes the name of the column to
 * set, so one helper serves any tag column its table has. That name is pasted into the statement
 * as it stands and must be a real column.
 */
#pragma once
// Classes, locations, currencies and rates through the command table, on a
// fresh company file; rows the commands never write (tagged lines, budget
// items) are written here in SQL.
#include "core/json_write.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace corvanta::test {

class TrackingTest : public LedgerTest {
protected:
    // Without a parent the parent_id field is left out rather than sent as null. The raw Reply
    // lets a test expect a refusal.
    Reply make_class(const std::string& name, std::optional<std::int64_t> parent = std::nullopt, bool active = true) {
        json::Value c = {{"name", name}, {"is_active", active}};
        if (parent) c["parent_id"] = *parent;
        return call("create_class", json::to_text({{"class", c}}));
    }
    std::int64_t new_class(const std::string& name, std::optional<std::int64_t> parent = std::nullopt,
                           bool active = true) {
        Reply r = make_class(name, parent, active);
        EXPECT_TRUE(r.ok) << r.text;
        // The command answers with the bare id as text. On a refusal the test is marked failed and
        // 0 is returned, since stoll would throw on an error message.
        return r.ok ? std::stoll(r.text) : 0;
    }
    // The update carries the whole record, so a call without a parent sends no parent_id, and the
    // class is always sent as active.
    Reply move_class(std::int64_t id, const std::string& name, std::optional<std::int64_t> parent) {
        json::Value c = {{"id", id}, {"name", name}, {"is_active", true}};
        if (parent) c["parent_id"] = *parent;
        return call("update_class", json::to_text({{"class", c}}));
    }
    std::int64_t new_location(const std::string& name, const std::string& address = "", bool active = true) {
        json::Value l = {{"name", name}, {"is_active", active}};
        // An empty address is left out of the request instead of being sent as an empty string.
        if (!address.empty()) l["address"] = address;
        return call_ok("create_location", json::to_text({{"location", l}})).get<std::int64_t>();
    }
    json::Value classes(const std::string& filter = "{}") {
        return call_ok("get_classes", "{\"filter\": " + filter + "}");
    }
    std::vector<std::string> class_names(const std::string& filter = "{}") {
        std::vector<std::string> out;
        for (const auto& c : classes(filter)) out.push_back(c["name"].get<std::string>());
        return out;
    }
    std::vector<std::string> location_names(const std::string& filter = "{}") {
        std::vector<std::string> out;
        for (const auto& l : call_ok("get_locations", "{\"filter\": " + filter + "}"))
            out.push_back(l["name"].get<std::string>());
        return out;
    }

    test::TextRows rows(const std::string& sql) {
        // The guard must outlive the query, because the connection is reached through it.
        auto g = db->lock();
        return test::text_rows(g.connection(), sql);
    }

public:
    // One row of each table that can carry a tag, with `column` set to `id`.
    void tag_invoice_line(const std::string& column, std::int64_t id) {
        exec("INSERT INTO customers (company_name) VALUES ('Tagged customer')");
        // Here last_insert_rowid() is the customer just added, and in the next statement it is
        // this invoice, so no other insert may come between them. The invoice number is made from
        // the column and the id, so different tags get different numbers.
        exec(fmt::format("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date) VALUES "
                         "('INV-T{0}{1}', last_insert_rowid(), '2025-01-01', '2025-01-31')",
                         column, id));
        exec(fmt::format("INSERT INTO invoice_line_items (invoice_id, description, {}) VALUES "
                         "(last_insert_rowid(), 'Line', {})",
                         column, id));
    }
    void tag_bill_line(const std::string& column, std::int64_t id) {
        std::int64_t bill =
            insert_bill(vendor("Tagged vendor"), fmt::format("B-T{}{}", column, id), "2025-01-01", 10, {{"6000", 10}});
        // The bill is made without the tag, which is then set on all of its lines.
        exec(fmt::format("UPDATE bill_line_items SET {} = {} WHERE bill_id = {}", column, id, bill));
    }
    void tag_journal_line(const std::string& column, std::int64_t id) {
        // A debit of 5 and a credit of 5 keep the entry balanced; both lines then get the tag.
        std::int64_t e = old_entry(fmt::format("JE-T{}{}", column, id), "2025-01-01",
                                   {{account("1010"), 5, 0}, {account("4000"), 0, 5}});
        exec(fmt::format("UPDATE journal_entry_lines SET {} = {} WHERE journal_entry_id = {}", column, id, e));
    }
    void tag_time_entry(const std::string& column, std::int64_t id) {
        exec(fmt::format("INSERT INTO time_entries (entry_date, duration_minutes, {}) VALUES ('2025-01-01', 60, {})",
                         column, id));
    }
    void tag_budget_item(const std::string& column, std::int64_t id) {
        exec("INSERT INTO budgets (name, fiscal_year, start_date, end_date) VALUES ('B', 2025, '2025-01-01', "
             "'2025-12-31')");
        // The item hangs on the budget inserted just before, found through last_insert_rowid(),
        // and covers the budget's whole year.
        exec(fmt::format("INSERT INTO budget_items (budget_id, account_id, period_start, period_end, {}) VALUES "
                         "(last_insert_rowid(), {}, '2025-01-01', '2025-12-31', {})",
                         column, account("6000"), id));
    }
};

}  // namespace corvanta::test
