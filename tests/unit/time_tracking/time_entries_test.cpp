// Time entries through the command table on a real file.
#include "unit/time_tracking/time_tracking_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using json::Value;
using ::testing::ElementsAre;

namespace {

// Runs the commands that create, read, list, edit and delete time entries, and checks the replies
// together with the audit rows they leave. Entries are made through the commands, and replies are
// compared as parsed JSON or, for refusals, by exact text. Ids such as 1, 2 and 9 are written out,
// so the tests rely on numbering that starts at 1 and on the order in which rows are made. The
// list test reduces each reply to its ids in the order received, so one comparison covers both the
// filter and the sorting.
class TimeEntriesTest : public test::TimeTrackingTest {
protected:
    // The filter is JSON text and goes into the arguments unchanged, so cases can send values such
    // as an empty date or a negative page size.
    std::vector<std::string> ids(const std::string& filter) {
        std::vector<std::string> out;
        for (const auto& e : call_ok("get_time_entries", R"({"filter": )" + filter + "}"))
            out.push_back(std::to_string(e["id"].get<std::int64_t>()));
        return out;
    }
};

TEST_F(TimeEntriesTest, CreateStoresDefaultsAndReadsBackNames) {
    const std::int64_t acme = company("Acme");
    // Customer 2 has no company name, so the second entry below shows the name made up from first
    // and last name.
    exec("INSERT INTO customers (first_name, last_name) VALUES ('Ann', 'Lee')");
    const std::int64_t emp = employee("Pat", "Doe");
    const std::int64_t p = project("Site");
    // The client also sends an id, an invoice link and a project name, and none of them is taken:
    // the entry gets id 1, no invoice, and the name stored with the project.
    Value e = sent("create_time_entry", "entry",
                   fmt::format(R"({{"id": 50, "project_id": {}, "customer_id": {}, "employee_id": {},
        "entry_date": "2026-03-01", "duration_minutes": 90, "invoice_id": 3, "project_name": "X"}})",
                               p, acme, emp));
    EXPECT_EQ(e["id"], 1);
    EXPECT_EQ(e["is_billable"], true);
    EXPECT_EQ(e["is_billed"], false);
    EXPECT_EQ(e["invoice_id"], nullptr) << "the invoice link is the invoice's to set";
    EXPECT_EQ(e["project_name"], "Site");
    EXPECT_EQ(e["customer_name"], "Acme");
    EXPECT_EQ(e["employee_name"], "Pat Doe");
    EXPECT_TRUE(e["created_at"].is_string());
    // Zero minutes and a zero rate are accepted; only negative values are refused.
    Value bare = sent("create_time_entry", "entry", R"({"entry_date": "2026-03-01", "duration_minutes": 0,
        "hourly_rate": 0, "customer_id": 2})");
    // Without a project or an employee the entry is still returned, with null for the name.
    EXPECT_EQ(bare["project_name"], nullptr);
    EXPECT_EQ(bare["employee_name"], nullptr);
    EXPECT_EQ(bare["customer_name"], "Ann Lee");
    // The customers and the employee leave no audit row here, the project does. Of an entry only
    // the minutes and the project are recorded.
    EXPECT_THAT(audit_rows(), ElementsAre(R"(projects|1|INSERT|NULL|{"name":"Site"})",
                                          R"(time_entries|1|INSERT|NULL|{"duration_minutes":90,"project_id":1})",
                                          R"(time_entries|2|INSERT|NULL|{"duration_minutes":0,"project_id":null})"));
}

TEST_F(TimeEntriesTest, RefusalsWriteNothing) {
    struct Case {
        std::string command, args, text;
    };
    const std::string ok = R"("entry_date": "2026-03-01", "duration_minutes": 5)";
    // Dates fail in three stages: blank, wrong shape, and right shape but no such day, as with
    // 2025-02-31. 3000000000 is above the 32-bit limit of 2147483647 and fails while the arguments
    // are read. The update of entry 1 with -5 minutes names an entry that does not exist, yet the
    // answer is about the minutes, so values are checked before the row is looked up. Negative
    // minutes are answered without the prefix the other validation texts carry.
    const Case cases[] = {
        {"create_time_entry", R"({"entry": {"entry_date": " ", "duration_minutes": 5}})",
         "Validation error: Entry date cannot be empty"},
        {"create_time_entry", R"({"entry": {"entry_date": "2026-3", "duration_minutes": 5}})",
         "Validation error: Entry date must be in YYYY-MM-DD format"},
        {"create_time_entry", R"({"entry": {"entry_date": "2025-02-31", "duration_minutes": 5}})",
         "Validation error: Entry date must be a valid date in YYYY-MM-DD format"},
        {"create_time_entry", R"({"entry": {"entry_date": "2026-03-01", "duration_minutes": -1}})",
         "Duration minutes must be non-negative"},
        {"create_time_entry", R"({"entry": {"entry_date": "2026-03-01", "duration_minutes": 5, "hourly_rate": -1}})",
         "Validation error: Hourly rate cannot be negative"},
        {"create_time_entry", R"({"entry": {"entry_date": "2026-03-01", "duration_minutes": 5, "project_id": 9}})",
         "Not found: Project 9 not found"},
        {"create_time_entry", R"({"entry": {"entry_date": "2026-03-01", "duration_minutes": 3000000000}})",
         "invalid args `entry` for command `create_time_entry`: invalid value: integer `3000000000`, expected i32"},
        {"create_time_entry", R"({"entry": {"entry_date": "2026-03-01"}})",
         "invalid args `entry` for command `create_time_entry`: missing field `duration_minutes`"},
        {"update_time_entry", "{\"entry\": {" + ok + "}}", "Time entry ID required"},
        {"update_time_entry", R"({"entry": {"id": 1, "entry_date": "2026-03-01", "duration_minutes": -5}})",
         "Duration minutes must be non-negative"},
        {"get_time_entry", R"({"id": 9})", "Not found: Time entry 9 not found"},
        {"get_time_entries", R"({})",
         "invalid args `filter` for command `get_time_entries`: command get_time_entries missing required key filter"},
    };
    for (const auto& c : cases) {
        Reply r = call(c.command, c.args);
        EXPECT_FALSE(r.ok) << c.args;
        EXPECT_EQ(r.text, c.text) << c.args;
    }
    EXPECT_EQ(count("time_entries"), 0);
    // This holds because each case fails before anything is written. An otherwise valid update of
    // an unknown id would leave an audit row, as the next test shows, so it has no place in this
    // table.
    EXPECT_EQ(count("audit_log"), 0);
}

TEST_F(TimeEntriesTest, UpdateAndDeleteAuditEvenWithoutARow) {
    const std::int64_t p = project("Site");
    const std::int64_t e = entry(
        fmt::format(R"("project_id": {}, "entry_date": "2026-03-01", "duration_minutes": 90, "hourly_rate": 50)", p));
    // An update replaces the whole record: the rate of 50 and the project are not sent, so both
    // become null.
    Value u = sent("update_time_entry", "entry",
                   fmt::format(R"({{"id": {}, "entry_date": "2026-03-02", "duration_minutes": 60}})", e));
    EXPECT_EQ(u["hourly_rate"], nullptr) << "an erased rate is no rate";
    EXPECT_EQ(u["project_id"], nullptr);
    EXPECT_EQ(
        call("update_time_entry", R"({"entry": {"id": 9, "entry_date": "2026-03-02", "duration_minutes": 5}})").text,
        "Not found: Time entry 9 not found");
    // Deleting an id that does not exist answers like a real delete, and it is audited too.
    EXPECT_EQ(call("delete_time_entry", R"({"id": 9})").text, "null");
    EXPECT_EQ(call("delete_time_entry", fmt::format(R"({{"id": {}}})", e)).text, "null");
    // Rows stand in the order of the commands. The update of entry 9 is refused but keeps its
    // audit row. For that missing entry the old value is empty, where an insert has NULL.
    EXPECT_THAT(
        audit_rows(),
        ElementsAre(
            R"(projects|1|INSERT|NULL|{"name":"Site"})",
            R"(time_entries|1|INSERT|NULL|{"duration_minutes":90,"project_id":1})",
            R"(time_entries|1|UPDATE|{"duration_minutes":90,"project_id":1}|{"duration_minutes":60,"project_id":null})",
            R"(time_entries|9|UPDATE||{"duration_minutes":5,"project_id":null})", R"(time_entries|9|DELETE||NULL)",
            R"(time_entries|1|DELETE|{"duration_minutes":60,"project_id":null}|NULL)"));
}

TEST_F(TimeEntriesTest, ListsFilterAndPageNewestFirst) {
    const std::int64_t acme = company("Acme");
    const std::int64_t emp = employee("Pat", "Doe");
    const std::int64_t p = project("Site");
    // ids 1..6: dates and flags chosen so each filter picks a few.
    entry(fmt::format(R"("project_id": {}, "entry_date": "2026-03-01", "duration_minutes": 5)", p));
    // Created as billed without an invoice, which is allowed, and gives the is_billed filter its
    // one match.
    entry(fmt::format(R"("customer_id": {}, "entry_date": "2026-03-03", "duration_minutes": 5, "is_billed": true)",
                      acme));
    entry(fmt::format(R"("employee_id": {}, "entry_date": "2026-03-02", "duration_minutes": 5, "is_billable": false)",
                      emp));
    // Shares its date with entry 2, so the order between them shows that the higher id comes
    // first.
    entry(R"("entry_date": "2026-03-03", "duration_minutes": 5)");
    entry(R"("entry_date": "2026-02-28", "duration_minutes": 5)");
    // Made last but dated in the middle, so sorting by id alone would put it in the wrong place.
    entry(fmt::format(R"("project_id": {}, "entry_date": "2026-03-02", "duration_minutes": 5)", p));
    struct Case {
        std::string filter;
        std::vector<std::string> ids;
    };
    // Newest date first, then highest id: 4 and 2, 6 and 3, 1, 5. Date bounds include their own
    // day, an empty one is no bound, and several filters must all match. Page 2 of size 2 skips 4
    // and 2; page 0 reads as page 1. A size of 0 lists nothing, while -1 lists everything whatever
    // the page. The huge page would start at row 2147483646 * 2 = 4294967292, past 32 bits, and
    // has to come out empty instead of wrapping round to rows that exist.
    const Case cases[] = {
        {"{}", {"4", "2", "6", "3", "1", "5"}},
        {fmt::format(R"({{"project_id": {}}})", p), {"6", "1"}},
        {fmt::format(R"({{"customer_id": {}}})", acme), {"2"}},
        {fmt::format(R"({{"employee_id": {}}})", emp), {"3"}},
        {R"({"date_from": "2026-03-02", "date_to": "2026-03-02"})", {"6", "3"}},
        {R"({"date_to": "2026-03-01"})", {"1", "5"}},
        {R"({"is_billable": false})", {"3"}},
        {R"({"is_billed": true})", {"2"}},
        {R"({"is_billed": false, "is_billable": true})", {"4", "6", "1", "5"}},
        {R"({"page": 2, "per_page": 2})", {"6", "3"}},
        {R"({"page": 0, "per_page": 2})", {"4", "2"}},
        {R"({"per_page": 0})", {}},
        {R"({"per_page": -1, "page": 2})", {"4", "2", "6", "3", "1", "5"}},
        {R"({"page": 2147483647, "per_page": 2})", {}},
        {R"({"date_from": ""})", {"4", "2", "6", "3", "1", "5"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.filter), c.ids) << c.filter;
}

}  // namespace
