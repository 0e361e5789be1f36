// Projects and their assigned employees.
#include "services/time_tracking/projects.hpp"

#include "core/json_write.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "services/common/validators.hpp"

#include <string>

namespace corvanta::time_tracking {

namespace {

// The customer's company name, else first and last name; the minutes over
// 60; and the entries' amounts (minutes / 60 x the entry's rate, else the
// project's, else 0), each rounded to the cent as billing rounds it (worked
// in millionths, halves away from zero) and summed exactly. NULL without
// entries. Each total reads only the project's own entries, off
// idx_time_entries_project_totals.
const std::string kProjectColumns =
    db::column_list<Project>("p") +
    ", COALESCE(c.company_name, c.first_name || ' ' || c.last_name) AS customer_name"
    ", (SELECT SUM(t.duration_minutes) FROM time_entries t WHERE t.project_id = p.id) / 60.0 AS total_hours"
    ", (SELECT CASE WHEN COUNT(*) > 0 THEN MONEY_SUM(ROUND(ROUND(t.duration_minutes / 60.0"
    " * COALESCE(t.hourly_rate, p.hourly_rate, 0) * 1000000) / 10000.0) / 100) / 1e6 END"
    " FROM time_entries t WHERE t.project_id = p.id) AS total_amount";

// The left join keeps a project that has no customer: its customer_name is then NULL instead of
// the row going missing. ?1 is the project id, the only parameter.
const std::string kProjectById =
    "SELECT " + kProjectColumns + " FROM projects p LEFT JOIN customers c ON c.id = p.customer_id WHERE p.id = ?1";

// The page is taken from the projects alone, so only its rows are summed.
const std::string kListProjects =
    "SELECT " + kProjectColumns + " FROM (SELECT " + db::column_list<Project>() + " FROM projects WHERE 1=1";

// These three columns stay out of both statements, so an id or a timestamp in the caller's record
// is not written. The update sets updated_at itself through the extra assignment handed to
// update_by_id.
const db::WrittenColumns<Project> kProjectWritten({"id", "created_at", "updated_at"});
const std::string kInsertProject = kProjectWritten.insert_into("projects");
const std::string kUpdateProject = kProjectWritten.update_by_id("projects", "updated_at = datetime('now')");

// Five counts added into one number under a single parameter, so one query answers whether history
// names the project: two time entries and one bill give 3, and delete_project refuses anything
// above 0. Rows of project_employees are left out on purpose, as an assignment alone does not
// block a delete.
constexpr const char* kProjectReferences = "SELECT (SELECT COUNT(*) FROM time_entries WHERE project_id = ?1) + "
                                           "(SELECT COUNT(*) FROM mileage_entries WHERE project_id = ?1) + "
                                           "(SELECT COUNT(*) FROM payroll_wage_allocations WHERE project_id = ?1) + "
                                           "(SELECT COUNT(*) FROM bills WHERE project_id = ?1) + "
                                           "(SELECT COUNT(*) FROM active_timers WHERE project_id = ?1)";

// This runs on through FROM and the joins, so a caller only puts SELECT in front and its WHERE
// behind. The joins are inner ones: a row comes back only when both its employee and its project
// exist.
const std::string kAssignmentColumns = db::column_list<ProjectEmployee>("pe") +
                                       ", e.first_name || ' ' || e.last_name AS employee_name, p.name AS project_name"
                                       " FROM project_employees pe JOIN employees e ON e.id = pe.employee_id"
                                       " JOIN projects p ON p.id = pe.project_id";

// Built as a JSON value, not by joining strings, so quotes or backslashes in a name are escaped in
// the audit text.
std::string name_text(const std::string& name) {
    json::Value v = json::Value::object();
    v["name"] = name;
    return json::to_text(v);
}

// The audit text of the project as it was; empty text when it could not be read.
std::string old_name_text(const Result<Project>& before) { return before ? name_text(before->name) : std::string(); }

// An absent rate passes, since the column is optional. The sign is tested before the size, so a
// negative figure gets the non-negative refusal. Budget hours go through here too, under their own
// label.
Status validate_rate(const std::optional<double>& rate, const char* label) {
    if (!rate) return {};
    TRY(common::validate_non_negative(*rate, label));
    return common::validate_amount(*rate, label);
}

}  // namespace

// The checks run in this order and the first refusal is the one returned. Both create_project and
// update_project call this before they open the audited write, so refused input leaves neither a
// row nor an audit entry.
Status validate_project(const Project& p) {
    TRY(common::validate_not_empty(p.name, "Project name"));
    TRY(common::validate_optional_date(p.start_date, "Start date"));
    TRY(common::validate_optional_date(p.end_date, "End date"));
    TRY(validate_rate(p.budget_hours, "Budget hours"));
    if (p.budget_amount) {
        TRY(common::validate_non_negative(*p.budget_amount, "Budget amount"));
        TRY(common::validate_amount(*p.budget_amount, "Budget amount"));
    }
    return validate_rate(p.hourly_rate, "Hourly rate");
}

// kListProjects ends inside an open subquery. The conditions, the inner ORDER BY and the page
// limit must therefore all be added before the piece starting with ")" closes it as p; anything
// added later would apply to the joined result instead of to the choice of page.
Result<std::vector<Project>> list_projects(db::Database& db, const ProjectFilter& f) {
    const db::PageWindow w = db::page_window(f.page, f.per_page, db::kListPages);
    auto g = db.lock();
    sql::FilteredQuery q(kListProjects);
    if (f.customer_id) q.add(" AND customer_id = ?", *f.customer_id);
    // The unary plus leaves the comparison as it is but keeps SQLite from using an index on status
    // for it, so the planner picks its path from the customer condition or the ordering.
    if (f.status) q.add(" AND +status = ?", *f.status);
    // The id settles equal names, so two projects called the same keep a fixed order and neither
    // repeats nor drops out between pages. The outer query sorts again because a join does not
    // promise to keep a subquery's order.
    q.append(" ORDER BY name, id");
    q.add_page(w.limit, w.offset);
    q.append(") p LEFT JOIN customers c ON c.id = p.customer_id ORDER BY p.name, p.id");
    return q.all(g.connection(), db::read_record<Project>);
}

Result<Project> load_project(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<Project>(g.connection(), kProjectById, "Project", id);
}

// The callback hands the new id to audited_insert, which passes it back here. The project is then
// read again, so the caller gets the stored row with its joined name and totals, not an echo of
// the input.
Result<Project> create_project(db::Database& db, const Project& p) {
    TRY(validate_project(p));
    const std::int64_t id = TRY(db::audited_insert(db, "projects", name_text(p.name), [&]() -> Result<std::int64_t> {
        auto g = db.lock();
        TRY(kProjectWritten.execute(g.connection(), kInsertProject, p));
        // Read while the lock from the insert is still held: another insert on the same connection
        // in between would change the value.
        return g->last_insert_rowid();
    }));
    return load_project(db, id);
}

// The input is validated first and the id required next, so p.id can be dereferenced below. The
// old name is passed as a callable and not as text, which lets the write decide when it is read.
Result<Project> update_project(db::Database& db, const Project& p) {
    TRY(validate_project(p));
    TRY(db::require_id(p.id, "Project", db::Shown::bare));
    const std::int64_t id = *p.id;
    auto old_values = [&] { return old_name_text(load_project(db, id)); };  // read inside the write
    TRY(db::audited_write(db, "projects", id, "UPDATE", old_values, name_text(p.name), [&]() -> Status {
        auto g = db.lock();
        TRY(kProjectWritten.execute(g.connection(), kUpdateProject, p, id));
        return {};
    }));
    return load_project(db, id);
}

Status delete_project(db::Database& db, std::int64_t id) {
    auto old_values = [&] { return old_name_text(load_project(db, id)); };  // read inside the write
    return db::audited_delete(db, "projects", id, old_values, [&]() -> Status {
        // Counted and deleted under one hold of the lock, in one transaction.
        auto g = db.lock();
        if (TRY(g->query_value<std::int64_t>(kProjectReferences, id)) > 0)
            return fail(AppError::business_rule("Cannot delete project with existing time, mileage, payroll, or bill "
                                                "history. Deactivate it instead."));
        TRY(g->execute("DELETE FROM projects WHERE id = ?1", id));
        return {};
    });
}

// On a conflict the rate is taken from the new input, not merged with the stored one, and the row
// becomes active whatever a.is_active says. The upsert needs a unique key over project_id and
// employee_id to have a conflict to act on.
Result<std::int64_t> assign_employee_to_project(db::Database& db, const ProjectEmployee& a) {
    TRY(validate_rate(a.hourly_rate, "Hourly rate"));
    auto g = db.lock();
    // The row's own id, whether inserted or revived: the connection's last
    // insert would name another table's row after the update branch.
    return g->query_value<std::int64_t>(
        "INSERT INTO project_employees (project_id, employee_id, hourly_rate, is_active) VALUES (?1, ?2, ?3, 1) "
        "ON CONFLICT (project_id, employee_id) DO UPDATE SET hourly_rate = excluded.hourly_rate, is_active = 1 "
        "RETURNING id",
        a.project_id, a.employee_id, a.hourly_rate);
}

// The number of changed rows is not looked at, so a pair that was never assigned, or is already
// removed, also succeeds.
Status unassign_employee_from_project(db::Database& db, std::int64_t project_id, std::int64_t employee_id) {
    auto g = db.lock();
    TRY(g->execute("UPDATE project_employees SET is_active = 0 WHERE project_id = ?1 AND employee_id = ?2", project_id,
                   employee_id));
    return {};
}

Result<std::vector<ProjectEmployee>> list_project_employees(db::Database& db, std::int64_t project_id) {
    static const std::string sql = "SELECT " + kAssignmentColumns +
                                   " WHERE pe.project_id = ?1 AND pe.is_active = 1 ORDER BY e.first_name, e.last_name";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<ProjectEmployee>, project_id);
}

// Unlike list_project_employees this also tests the project's status, so an active assignment
// drops out of the list while its project has another status and returns with it, without the
// assignment row changing.
Result<std::vector<ProjectEmployee>> list_employee_projects(db::Database& db, std::int64_t employee_id) {
    static const std::string sql =
        "SELECT " + kAssignmentColumns +
        " WHERE pe.employee_id = ?1 AND pe.is_active = 1 AND p.status = 'active' ORDER BY p.name";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<ProjectEmployee>, employee_id);
}

}  // namespace corvanta::time_tracking
