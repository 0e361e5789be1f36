// The services' own creates and updates write every field their record
// declares: each record, created with every field set and then updated
// with every field changed, reads back as it was sent through the
// commands the page calls. A column a write leaves out on purpose is named
// with its case.
#include "unit/collections/collections_test_support.hpp"

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

using namespace corvanta;
using json::Value;

namespace {

// Runs a table of record kinds through the same round: create, get, update, get again, with each
// command's name built from the case's noun. The values sent are themselves the expectations, so a
// record kind is added by adding a row. The helpers supply the ids that rows need in order to
// point at other records.
class DeclaredWritesTest : public test::CollectionsTest {
protected:
    // Takes the id from either shape of answer, an object with an "id" field or the bare number,
    // so that one loop can serve create commands that differ in this.
    std::int64_t created_id(const Value& answer) {
        return answer.is_object() ? answer["id"].get<std::int64_t>() : answer.get<std::int64_t>();
    }
    // Gives the complete argument of create_tax_jurisdiction as JSON text. Two calls differ only
    // in the name, which is enough where just two separate ids are wanted.
    static std::string jurisdiction(const std::string& name) {
        return Value{{"jurisdiction",
                      {{"name", name},
                       {"jurisdiction_type", "state"},
                       {"tax_rate", 6},
                       {"is_active", true},
                       {"filing_frequency", "monthly"}}}}
            .dump();
    }
};

TEST_F(DeclaredWritesTest, EveryWrittenFieldReadsBackAfterACreateAndAnUpdate) {
    // The rows that cases refer to are created first, because their ids go into the table below.
    // The class case points parent_id at this one and then updates it to null, so clearing a
    // reference is covered too.
    const std::int64_t parent =
        created_id(call_ok("create_class", R"({"class": {"name": "Parent", "is_active": true}})"));
    // Two jurisdictions, so that the update of the filing can move jurisdiction_id from one
    // existing row to another.
    const std::int64_t state = created_id(call_ok("create_tax_jurisdiction", jurisdiction("State")));
    const std::int64_t county = created_id(call_ok("create_tax_jurisdiction", jurisdiction("County")));

    struct Case {
        // The two names can differ: the filing case calls create_sales_tax_filing with its fields
        // under the key "filing".
        const char* record;  // the argument's key and the commands' noun
        const char* noun;
        // What the create sends and what the update sends. Only fields named here are compared, so
        // a field added to a record has to be added to both values to be covered.
        Value first, second;
        // These fields are still sent with the create but must read back as null after it. For the
        // filing, filed_at goes in as 2026-04-10 09:00:00 and reads null, while the update's
        // 2026-07-10 09:00:00 must be stored.
        std::set<std::string> set_later;  // left out of a create: another command's write
    };
    // Values close to each other are told apart on purpose of the comparison: tax_collected 48.03
    // beside tax_due 48.04 would show two columns swapped in a write. A null in the second value,
    // as for end_date, fails if an update skips nulls instead of storing them.
    const std::vector<Case> cases{
        {"class",
         "class",
         {{"name", "Field"}, {"description", "d1"}, {"parent_id", parent}, {"is_active", true}},
         {{"name", "Office"}, {"description", "d2"}, {"parent_id", nullptr}, {"is_active", false}},
         {}},
        {"location",
         "location",
         {{"name", "North"}, {"description", "d1"}, {"address", "1 Main St"}, {"is_active", true}},
         {{"name", "South"}, {"description", "d2"}, {"address", "2 Side St"}, {"is_active", false}},
         {}},
        {"jurisdiction",
         "tax_jurisdiction",
         {{"name", "City"},
          {"jurisdiction_type", "city"},
          {"state_code", "CA"},
          {"tax_rate", 1.25},
          {"is_active", true},
          {"filing_frequency", "quarterly"},
          {"next_filing_date", "2026-04-30"}},
         {{"name", "District"},
          {"jurisdiction_type", "special"},
          {"state_code", "NV"},
          {"tax_rate", 0.5},
          {"is_active", false},
          {"filing_frequency", "annual"},
          {"next_filing_date", "2027-01-31"}},
         {}},
        {"filing",
         "sales_tax_filing",
         {{"jurisdiction_id", state},
          {"period_start", "2026-01-01"},
          {"period_end", "2026-03-31"},
          {"gross_sales", 1000.25},
          {"taxable_sales", 800.5},
          {"exempt_sales", 199.75},
          {"tax_collected", 48.03},
          {"tax_due", 48.04},
          {"adjustments", 0.01},
          {"status", "filed"},
          {"filed_at", "2026-04-10 09:00:00"},
          {"paid_at", "2026-04-11 09:00:00"},
          {"confirmation_number", "C-1"},
          {"notes", "n1"}},
         {{"jurisdiction_id", county},
          {"period_start", "2026-04-01"},
          {"period_end", "2026-06-30"},
          {"gross_sales", 2000.25},
          {"taxable_sales", 1800.5},
          {"exempt_sales", 199.75},
          {"tax_collected", 18.01},
          {"tax_due", 18.02},
          {"adjustments", -0.01},
          {"status", "paid"},
          {"filed_at", "2026-07-10 09:00:00"},
          {"paid_at", "2026-07-11 09:00:00"},
          {"confirmation_number", "C-2"},
          {"notes", "n2"}},
         {"filed_at", "paid_at", "confirmation_number"}},
        {"currency",
         "currency",
         {{"code", "XAA"}, {"name", "First"}, {"symbol", "¤"}, {"decimal_places", 3}, {"is_active", true}},
         {{"code", "XAB"}, {"name", "Second"}, {"symbol", "§"}, {"decimal_places", 0}, {"is_active", false}},
         {}},
        {"rate",
         "exchange_rate",
         {{"from_currency_code", "USD"},
          {"to_currency_code", "EUR"},
          {"rate", 0.91},
          {"effective_date", "2026-01-02"},
          {"source", "manual"}},
         {{"from_currency_code", "EUR"},
          {"to_currency_code", "GBP"},
          {"rate", 0.85},
          {"effective_date", "2026-02-03"},
          {"source", "bank"}},
         {}},
        {"recurring",
         "recurring_invoice",
         {{"customer_id", customer_id},
          {"frequency", "quarterly"},
          {"interval_count", 2},
          {"start_date", "2026-01-01"},
          {"end_date", "2027-12-31"},
          {"next_run_date", "2026-02-01"},
          {"template_data", R"({"line_items":[]})"},
          {"auto_send", true},
          {"is_active", false}},
         {{"customer_id", company("Other Co")},
          {"frequency", "weekly"},
          {"interval_count", 3},
          {"start_date", "2026-05-01"},
          {"end_date", nullptr},
          {"next_run_date", "2026-05-08"},
          {"template_data", R"({"line_items":[],"notes":"x"})"},
          {"auto_send", false},
          {"is_active", true}},
         {}},
    };
    // The cases share one database and run in order, so each sees the rows left by those before
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noun);
        const std::int64_t id =
            created_id(call_ok(fmt::format("create_{}", c.noun), Value{{c.record, c.first}}.dump()));
        const std::string get = fmt::format("get_{}", c.noun);
        // The comparison uses what the get command returns and not the answer to the create, which
        // may be no more than an id.
        const Value made = call_ok(get, Value{{"id", id}}.dump());
        // Walks the fields that were sent, so anything further in the answer, such as the id, is
        // ignored.
        for (const auto& field : c.first.items())
            EXPECT_EQ(made[field.key()], c.set_later.contains(field.key()) ? Value(nullptr) : field.value())
                << "created " << field.key();

        // The case is const and the update expects the id among the record's own fields, hence a
        // copy with the id added.
        Value changed = c.second;
        changed["id"] = id;
        call_ok(fmt::format("update_{}", c.noun), Value{{c.record, changed}}.dump());
        const Value updated = call_ok(get, Value{{"id", id}}.dump());
        // No exception for set_later here: the update has to store those fields as well, such as
        // confirmation_number "C-2".
        for (const auto& field : c.second.items())
            EXPECT_EQ(updated[field.key()], field.value()) << "updated " << field.key();
    }
}

}  // namespace
