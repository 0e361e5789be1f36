// Projects and their employees, through the command table on a real file.
#include "unit/time_tracking/time_tracking_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using json::Value;
using ::testing::ElementsAre;

namespace {

class ProjectsTest : public test::TimeTrackingTest {
protected:
    // Fails the test if the project cannot be read. The doubled braces are fmt's escape for
    // literal JSON braces.
    Value get(std::int64_t id) { return call_ok("get_project", fmt::format(R"({{"id": {}}})", id)); }
    // Keeps the order of the reply, so tests of sorting can compare the result directly.
    std::vector<std::string> names(const std::string& filter) { return listed("get_projects", filter, "name"); }
};

TEST_F(ProjectsTest, TotalsComeFromTheEntriesInCents) {
    struct Case {
        std::string name;
        std::string project_fields;
        std::vector<std::string> entries;  // the JSON fields of each entry
        // JSON values rather than doubles, so that a null total can be told apart from 0.
        Value hours, amount;
    };
    // Hours are minutes / 60, and the amount is hours times the entry's own rate, or the project's
    // rate if the entry has none: 30 minutes at 80 give 0.5 and 40.00. A project without entries
    // has null totals, while one with entries but no rate has hours and an amount of 0. The last
    // row is 0.05 hours at 0.1, which is 0.005 and becomes 0.01.
    const Case cases[] = {
        {"no entries", R"("hourly_rate": 80)", {}, nullptr, nullptr},
        {"no rate anywhere", "", {R"("duration_minutes": 90)"}, 1.5, 0.0},
        {"the project's rate", R"("hourly_rate": 80)", {R"("duration_minutes": 30)"}, 0.5, 40.0},
        {"the entry's own rate first",
         R"("hourly_rate": 80)",
         {R"("duration_minutes": 30, "hourly_rate": 100)"},
         0.5,
         50.0},
        {"a rate of 0 is a rate", R"("hourly_rate": 80)", {R"("duration_minutes": 30, "hourly_rate": 0)"}, 0.5, 0.0},
        // Each entry is worth what its invoice line is: 83.33 three times,
        // not 250.00 of the unrounded sum.
        {"summed in cents",
         "",
         {R"("duration_minutes": 50, "hourly_rate": 100)", R"("duration_minutes": 50, "hourly_rate": 100)",
          R"("duration_minutes": 50, "hourly_rate": 100)"},
         2.5,
         249.99},
        {"a half cent rounds away from zero", "", {R"("duration_minutes": 3, "hourly_rate": 0.1)"}, 0.05, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t p = project(c.name, c.project_fields);
        // The cases share one company file; each has its own project, so the entries of earlier
        // cases must not show in its totals.
        for (const auto& e : c.entries) entry(fmt::format(R"("project_id": {}, "entry_date": "2026-03-01", {})", p, e));
        const Value got = get(p);
        EXPECT_EQ(got["total_hours"], c.hours);
        EXPECT_EQ(got["total_amount"], c.amount);
        Value row;
        // A per_page of -1 asks for every project, so the row is found however many cases have run
        // before.
        for (const auto& listed_row : call_ok("get_projects", R"({"filter": {"per_page": -1}})"))
            if (listed_row["id"] == p) row = listed_row;
        EXPECT_EQ(row["total_amount"], c.amount) << "the list sums as the detail does";
    }
}

TEST_F(ProjectsTest, CreateReadsBackWithDefaultsNamesAndAudit) {
    const std::int64_t acme = company("ACME Corp");
    // The id and total_hours sent here are not taken over: the project gets id 1 and its total
    // stays null, because totals come from entries.
    Value p = sent("create_project", "project",
                   fmt::format(R"({{"name": "Site", "customer_id": {}, "id": 77,
        "total_hours": 9, "start_date": "   "}})",
                               acme));
    EXPECT_EQ(p["id"], 1);
    EXPECT_EQ(p["status"], "active");
    EXPECT_EQ(p["is_billable"], true);
    EXPECT_EQ(p["customer_name"], "ACME Corp");
    EXPECT_EQ(p["total_hours"], nullptr);
    EXPECT_EQ(p["start_date"], "   ") << "a blank date passes and is kept as sent";
    // This customer has no company name, so the project shows the first and last name instead. It
    // is the second customer in a fresh file, hence the id 2 below.
    exec("INSERT INTO customers (first_name, last_name) VALUES ('Ann', 'Lee')");
    Value q = sent("create_project", "project", R"({"name": "Garden", "customer_id": 2})");
    EXPECT_EQ(q["customer_name"], "Ann Lee");
    // The audit row holds only the name, not the other fields that were sent.
    EXPECT_THAT(audit_rows(), ElementsAre(R"(projects|1|INSERT|NULL|{"name":"Site"})",
                                          R"(projects|2|INSERT|NULL|{"name":"Garden"})"));
}

TEST_F(ProjectsTest, RefusalsChangeNothing) {
    struct Case {
        std::string command, args, text;
    };
    // The texts also show the order of the checks. An unknown status fails while the arguments are
    // read, before the command's own validation, and the blank name sent for project 1 is reported
    // although no such project exists, so the name is checked before the lookup.
    const Case cases[] = {
        {"create_project", R"({"project": {"name": "   "}})", "Validation error: Project name cannot be empty"},
        {"create_project", R"({"project": {"name": "A", "start_date": "2025-02-31"}})",
         "Validation error: Start date must be a valid date in YYYY-MM-DD format"},
        {"create_project", R"({"project": {"name": "A", "end_date": "2025/01/01"}})",
         "Validation error: End date must be in YYYY-MM-DD format"},
        {"create_project", R"({"project": {"name": "A", "budget_hours": -0.01}})",
         "Validation error: Budget hours cannot be negative"},
        {"create_project", R"({"project": {"name": "A", "budget_amount": -1}})",
         "Validation error: Budget amount cannot be negative"},
        {"create_project", R"({"project": {"name": "A", "budget_amount": 10.005}})",
         "Validation error: Budget amount must be in whole cents"},
        {"create_project", R"({"project": {"name": "A", "hourly_rate": -5}})",
         "Validation error: Hourly rate cannot be negative"},
        {"create_project", R"({"project": {"name": "A", "customer_id": 99}})", "Not found: Customer 99 not found"},
        {"create_project", R"({"project": {"name": "A", "status": "archived"}})",
         "invalid args `project` for command `create_project`: unknown variant `archived`, expected one of "
         "`active`, `completed`, `on_hold`, `cancelled`"},
        {"update_project", R"({"project": {"name": "A"}})", "Project ID required"},
        {"update_project", R"({"project": {"id": 1, "name": " "}})", "Validation error: Project name cannot be empty"},
        {"get_project", R"({"id": 9})", "Not found: Project 9 not found"},
    };
    for (const auto& c : cases) {
        Reply r = call(c.command, c.args);
        EXPECT_FALSE(r.ok) << c.args;
        EXPECT_EQ(r.text, c.text) << c.args;
    }
    // A refused call must leave neither a project nor an audit row; the counts cover all the cases
    // at once.
    EXPECT_EQ(count("projects"), 0);
    EXPECT_EQ(count("audit_log"), 0);
    EXPECT_TRUE(call("create_project", R"({"project": {"name": "A", "budget_hours": 0}})").ok) << "0 is a budget";
}

TEST_F(ProjectsTest, UpdateWritesEveryColumnAndAuditsEvenAMissingOne) {
    const std::int64_t p = project("Site", R"("description": "Old", "hourly_rate": 90)");
    // Sends only the id, name and status. An update replaces the whole record, so a caller must
    // send back every field it wants to keep; here the description and the rate of 90 are lost.
    Value u =
        sent("update_project", "project", fmt::format(R"({{"id": {}, "name": "Site 2", "status": "on_hold"}})", p));
    EXPECT_EQ(u["description"], nullptr) << "an absent field clears its column";
    EXPECT_EQ(u["hourly_rate"], nullptr);
    EXPECT_EQ(u["status"], "on_hold");
    // The update is refused, yet its audit row stays, as the third line expected below shows. Its
    // old value is empty, where an insert's reads NULL.
    Reply missing = call("update_project", R"({"project": {"id": 42, "name": "Ghost"}})");
    EXPECT_EQ(missing.text, "Not found: Project 42 not found");
    EXPECT_THAT(audit_rows(), ElementsAre(R"(projects|1|INSERT|NULL|{"name":"Site"})",
                                          R"(projects|1|UPDATE|{"name":"Site"}|{"name":"Site 2"})",
                                          R"(projects|42|UPDATE||{"name":"Ghost"})"));
}

TEST_F(ProjectsTest, StoredStatusesReadLenientlyAndFilterExactly) {
    project("A");
    project("B");
    project("C");
    // Written by SQL because the command refuses a status such as 'archived', which a stored row
    // may still hold.
    exec(
        "UPDATE projects SET status = 'Active' WHERE name = 'A'; UPDATE projects SET status = 'archived' WHERE name = 'B';"
        "UPDATE projects SET status = 'on_hold' WHERE name = 'C'");
    // 'Active' and 'archived' both read as active, so a stored status outside the known four does
    // not make the list fail.
    EXPECT_THAT(listed("get_projects", "{}", "status"), ElementsAre("active", "active", "on_hold"));
    EXPECT_THAT(names(R"({"status": "on_hold"})"), ElementsAre("C"));
    // Nothing matches, although two projects were just listed as active: their stored texts are
    // 'Active' and 'archived'.
    EXPECT_THAT(names(R"({"status": "active"})"), ElementsAre()) << "the filter compares the stored text";
    EXPECT_THAT(names(R"({"status": "Active"})"), ElementsAre("A"));
}

TEST_F(ProjectsTest, PagesByNameByteWise) {
    // With the two-digit padding, byte order is also number order; unpadded, P10 would come before
    // P2. Together with the three projects below that makes 28.
    for (int i = 1; i <= 25; ++i) project(fmt::format("P{:02}", i));
    project("apple");
    project("Zeta");
    const std::int64_t acme = company("Acme");
    project("Mine", fmt::format(R"("customer_id": {})", acme));
    struct Case {
        std::string filter;
        std::vector<std::string> first_names;
        std::size_t size;
    };
    // The full order is Mine, P01 to P25, Zeta, apple. Page 2 of 10 therefore starts at P10, after
    // Mine and P01 to P09. The very large page number puts the offset above 107 billion, past 32
    // bits, and must give an empty page rather than wrap round to a valid one.
    const Case cases[] = {
        {"{}", {"Mine", "P01"}, 28},
        {R"({"page": 0})", {"Mine", "P01"}, 28},
        {R"({"page": 2, "per_page": 10})", {"P10", "P11"}, 10},
        {R"({"per_page": 0})", {}, 0},
        {R"({"per_page": -1})", {"Mine", "P01"}, 28},
        {R"({"page": 2147483647, "per_page": 50})", {}, 0},
        {fmt::format(R"({{"customer_id": {}}})", acme), {"Mine"}, 1},
    };
    for (const auto& c : cases) {
        auto got = names(c.filter);
        // The size is checked on its own; the loop below stops at the shorter list, so a short
        // answer fails here instead of being read past its end.
        EXPECT_EQ(got.size(), c.size) << c.filter;
        for (std::size_t i = 0; i < c.first_names.size() && i < got.size(); ++i)
            EXPECT_EQ(got[i], c.first_names[i]) << c.filter;
    }
    auto all = names("{}");
    EXPECT_EQ(all[all.size() - 2], "Zeta") << "upper case sorts before lower";
    EXPECT_EQ(all.back(), "apple");
    // The filter object is required: an empty one lists everything, but null is refused.
    EXPECT_EQ(call("get_projects", R"({"filter": null})").ok, false);
}

TEST_F(ProjectsTest, DeleteIsRefusedByEachKindOfHistory) {
    const std::int64_t emp = employee("Pat", "Doe");
    const std::int64_t vendor_id = vendor("Supplies");
    struct Case {
        std::string table;
        std::string insert;  // {0}: the project
    };
    // One insert for each table that blocks a delete; {1} is the employee and {2} the vendor. The
    // payroll row needs its parents first, and each statement takes the id of the one just before
    // it through last_insert_rowid(), so their order matters.
    const Case cases[] = {
        {"time_entries",
         "INSERT INTO time_entries (project_id, entry_date, duration_minutes) VALUES ({0}, '2026-01-01', 5)"},
        {"mileage_entries",
         "INSERT INTO mileage_entries (project_id, entry_date, starting_location, ending_location, distance, "
         "rate_per_mile, total_amount) VALUES ({0}, '2026-01-01', 'A', 'B', 1, 0.7, 0.7)"},
        {"payroll_wage_allocations",
         "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date) VALUES "
         "('R{0}', '2026-01-01', '2026-01-14', '2026-01-15');"
         "INSERT INTO payroll_items (pay_run_id, employee_id) VALUES (last_insert_rowid(), {1});"
         "INSERT INTO payroll_wage_allocations (payroll_item_id, project_id, hours, rate) VALUES "
         "(last_insert_rowid(), {0}, 1, 10)"},
        {"bills", "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, project_id) VALUES "
                  "('B{0}', {2}, '2026-01-01', '2026-01-31', {0})"},
        {"active_timers", "INSERT INTO active_timers (project_id, started_at) VALUES ({0}, '2026-01-01 00:00:00')"},
    };
    for (const auto& c : cases) {
        // A new project for each table, so that the refusal can only come from the one row
        // inserted for it.
        const std::int64_t p = project("With " + c.table);
        // The template is chosen at run time, so fmt::runtime is needed to pass it. Arguments that
        // a template does not use are ignored.
        exec(fmt::format(fmt::runtime(c.insert), p, emp, vendor_id));
        Reply r = call("delete_project", fmt::format(R"({{"id": {}}})", p));
        EXPECT_EQ(
            r.text,
            "Business rule violation: Cannot delete project with existing time, mileage, payroll, or bill history. "
            "Deactivate it instead.")
            << c.table;
        EXPECT_TRUE(call("get_project", fmt::format(R"({{"id": {}}})", p)).ok) << c.table;
    }
    // The five refused deletes left no audit row behind.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM audit_log WHERE action = 'DELETE'"), 0);

    // An assignment is not history: it does not block the delete and is removed along with the
    // project.
    const std::int64_t staffed = project("Staffed");
    sent("assign_employee_to_project", "assignment",
         fmt::format(R"({{"project_id": {}, "employee_id": {}}})", staffed, emp));
    EXPECT_EQ(call("delete_project", fmt::format(R"({{"id": {}}})", staffed)).text, "null");
    EXPECT_EQ(count("project_employees"), 0) << "assignments go with the project";
    EXPECT_EQ(call("delete_project", R"({"id": 999})").text, "null");
    // Deleting the unknown id 999 answered null like a real delete and was audited too. Its old
    // value must be empty text, not NULL: joining with NULL gives NULL, which group_concat leaves
    // out, and "999:" would then be missing.
    EXPECT_THAT(value<std::string>("SELECT group_concat(record_id || ':' || old_values, ' ') FROM audit_log "
                                   "WHERE action = 'DELETE'"),
                fmt::format(R"({}:{{"name":"Staffed"}} 999:)", staffed));
}

TEST_F(ProjectsTest, AssignmentIsOneRowPerPair) {
    const std::int64_t p = project("Site");
    const std::int64_t zed = employee("Anna", "Zed");
    const std::int64_t able = employee("Bob", "Able");
    // Always sends is_active false, to show that the flag is not obeyed, and returns the reply's
    // text, which is the assignment's id.
    auto assign = [&](std::int64_t emp, const std::string& extra = "") {
        return call("assign_employee_to_project",
                    fmt::format(R"({{"assignment": {{"project_id": {}, "employee_id": {}, "is_active": false{}}}}})", p,
                                emp, extra))
            .text;
    };
    const std::string first = assign(zed);
    // Moves the date far back, so that a repeated assignment that rewrote it would be noticed.
    exec("UPDATE project_employees SET assigned_at = '2020-01-01 00:00:00'");
    // Another table's insert in between: the answer is still the assignment's id.
    entry(R"("entry_date": "2026-01-01", "duration_minutes": 5)");
    EXPECT_EQ(assign(zed, R"(, "hourly_rate": 45)"), first);
    struct Row {
        std::string rate, active, assigned_at;
    };
    auto row = [&] {
        return test::text_rows(db->lock().connection(),
                               "SELECT ifnull(hourly_rate, 'NULL'), is_active, assigned_at FROM project_employees "
                               "WHERE employee_id = " +
                                   std::to_string(zed));
    };
    EXPECT_EQ(row(), (test::TextRows{{"45.0", "1", "2020-01-01 00:00:00"}})) << "an is_active false still stores 1";
    // Same id again, but this call sends no rate, so the 45 is not kept.
    EXPECT_EQ(assign(zed), first);
    EXPECT_EQ(row()[0][0], "NULL") << "a re-assignment without a rate clears it";

    assign(able, R"(, "hourly_rate": 30)");
    auto team = [&] {
        return texts(call_ok("get_project_employees", fmt::format(R"({{"projectId": {}}})", p)), "employee_name");
    };
    // Ordered by the displayed name; ordering by surname would put Able before Zed.
    EXPECT_THAT(team(), ElementsAre("Anna Zed", "Bob Able"));
    EXPECT_EQ(
        call("unassign_employee_from_project", fmt::format(R"({{"projectId": {}, "employeeId": {}}})", p, zed)).text,
        "null");
    // Removing a pair that was never assigned is not an error.
    EXPECT_EQ(call("unassign_employee_from_project", R"({"projectId": 5, "employeeId": 5})").text, "null");
    EXPECT_THAT(team(), ElementsAre("Bob Able"));
    // The same id proves that unassigning keeps the row. Had it been deleted, a new insert would
    // have been numbered after Bob's row.
    EXPECT_EQ(assign(zed), first) << "revived, not added";
    EXPECT_THAT(team(), ElementsAre("Anna Zed", "Bob Able"));
    // Five successful assignments and one removal still leave one row for each of the two
    // employees.
    EXPECT_EQ(count("project_employees"), 2);
    EXPECT_EQ(call("assign_employee_to_project",
                   fmt::format(R"({{"assignment": {{"project_id": {}, "employee_id": 99}}}})", p))
                  .text,
              "Not found: Employee 99 not found");
    EXPECT_EQ(count("audit_log"), 2) << "assignments are not audited: only the project and the entry are";
}

TEST_F(ProjectsTest, AnEmployeesProjectsAreTheActiveOnes) {
    const std::int64_t emp = employee("Pat", "Doe");
    for (const auto& [name, status] : {std::pair{"Beta", "active"},
                                       {"Alpha", "active"},
                                       {"Held", "on_hold"},
                                       {"Cased", "Active"},
                                       {"Removed", "active"}}) {
        const std::int64_t p = project(name);
        // The status is set by SQL because "Active" in this spelling is not one the commands
        // accept.
        exec(fmt::format("UPDATE projects SET status = '{}' WHERE id = {}", status, p));
        sent("assign_employee_to_project", "assignment",
             fmt::format(R"({{"project_id": {}, "employee_id": {}}})", p, emp));
        // The name is a plain C string here, and == on two of those would compare addresses.
        if (std::string(name) == "Removed")
            call_ok("unassign_employee_from_project", fmt::format(R"({{"projectId": {}, "employeeId": {}}})", p, emp));
    }
    // Held is out for its status and Removed for its ended assignment. Cased is out because the
    // stored text must be exactly 'active', although the project list would show it as active.
    // Alpha comes first by name, even though Beta was created earlier.
    EXPECT_THAT(texts(call_ok("get_employee_projects", fmt::format(R"({{"employeeId": {}}})", emp)), "project_name"),
                ElementsAre("Alpha", "Beta"));
}

}  // namespace
