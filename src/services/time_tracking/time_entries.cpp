// Time entries and their billing.
#include "services/time_tracking/time_entries.hpp"

#include "core/json_write.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace corvanta::time_tracking {

namespace {

// All three joins are left joins, so an entry lacking a project, customer or employee is still
// listed, with NULL for the missing name.
const std::string kEntryFrom =
    " FROM time_entries t LEFT JOIN projects p ON p.id = t.project_id LEFT JOIN customers c ON c.id = t.customer_id"
    " LEFT JOIN employees e ON e.id = t.employee_id";

// The filter's conditions after `head` (which ends in a WHERE clause):
// only those the filter has, so the list's indexes serve them.
sql::FilteredQuery filtered(const TimeEntryFilter& f, std::string head) {
    sql::FilteredQuery q(std::move(head));
    if (f.project_id) q.add(" AND t.project_id = ?", *f.project_id);
    if (f.customer_id) q.add(" AND t.customer_id = ?", *f.customer_id);
    if (f.employee_id) q.add(" AND t.employee_id = ?", *f.employee_id);
    // Both bounds are inclusive: from 2024-03-01 to 2024-03-31 takes in entries of either day.
    // Each bound works without the other.
    if (f.date_from) q.add(" AND t.entry_date >= ?", *f.date_from);
    if (f.date_to) q.add(" AND t.entry_date <= ?", *f.date_to);
    if (auto billable = sql::flag_param(f.is_billable)) q.add(" AND t.is_billable = ?", *billable);
    if (auto billed = sql::flag_param(f.is_billed)) q.add(" AND t.is_billed = ?", *billed);
    return q;
}

// Neither creating nor editing an entry writes the invoice columns, so a record sent by a client
// cannot attach an entry to an invoice or detach it. In this code invoice_id changes through
// bill_time_entries and unbill_time_entries.
const db::WrittenColumns<TimeEntry> kTimeEntryWritten({"id", "invoice_id", "invoice_line_item_id", "created_at",
                                                       "updated_at"});
const std::string kInsertEntry = kTimeEntryWritten.insert_into("time_entries");
// An invoice that bills the entry owns its billed flag: the update keeps
// the stored flag while invoice_id is set, with the client's value (the
// parameter the record's columns give it) otherwise.
// TimeBillingTest.AnEditKeepsTheBilledFlagOfAnInvoicedEntry holds it to that.
const std::string kUpdateEntry = [] {
    // Rewrites one assignment of the generated statement: " is_billed = ?9," becomes " is_billed =
    // CASE WHEN invoice_id IS NULL THEN ?9 ELSE is_billed END,". The parameter is lifted from the
    // text, so its number follows the record's columns. The search depends on the spelling
    // update_by_id gives an assignment, with commas between them. In an UPDATE the right-hand side
    // sees the row as it was before, so both columns in the CASE are the stored ones.
    std::string sql = kTimeEntryWritten.update_by_id("time_entries", "updated_at = datetime('now')");
    constexpr std::string_view column = " is_billed = ";
    if (const auto at = sql.find(column); at != std::string::npos) {
        const auto value = at + column.size();
        const auto end = sql.find(',', value);
        const std::string parameter = sql.substr(value, end - value);
        sql.replace(value, end - value, "CASE WHEN invoice_id IS NULL THEN " + parameter + " ELSE is_billed END");
    }
    return sql;
}();

// An entry without a project is written with an explicit null, so the audit trail shows a project
// being removed from an entry.
std::string audit_text(const TimeEntry& e) {
    json::Value v = json::Value::object();
    v["duration_minutes"] = e.duration_minutes;
    v["project_id"] = e.project_id ? json::Value(*e.project_id) : json::Value(nullptr);
    return json::to_text(v);
}

std::string old_audit_text(const Result<TimeEntry>& before) { return before ? audit_text(*before) : std::string(); }

}  // namespace

// The text stops after the joins, without a WHERE, so each user adds its own: the list adds "WHERE
// 1=1" and its filters, the single load adds the id. Conditions must use the alias t.
const std::string& time_entry_select() {
    static const std::string sql = "SELECT " + db::column_list<TimeEntry>("t") +
                                   ", p.name AS project_name"
                                   ", COALESCE(c.company_name, c.first_name || ' ' || c.last_name) AS customer_name"
                                   ", e.first_name || ' ' || e.last_name AS employee_name" +
                                   kEntryFrom;
    return sql;
}

// Zero minutes are accepted and only a negative duration is refused. A missing rate passes, while
// a given one must be non-negative and within the amount limit.
Status validate_time_entry(const TimeEntry& e) {
    TRY(common::validate_date(e.entry_date, "Entry date"));
    if (e.duration_minutes < 0) return fail(AppError::validation("Duration minutes must be non-negative").as_bare());
    if (e.hourly_rate) {
        TRY(common::validate_non_negative(*e.hourly_rate, "Hourly rate"));
        TRY(common::validate_amount(*e.hourly_rate, "Hourly rate"));
    }
    return {};
}

// The count and the page are read under one hold of the lock. Were it released between them, an
// insert could shift the rows, and an offset worked out from the old count would land on the wrong
// page.
Result<std::vector<TimeEntry>> list_time_entries(db::Database& db, const TimeEntryFilter& f) {
    const db::PageWindow w = db::page_window(f.page, f.per_page, db::kListPages);
    auto g = db.lock();
    db::PageRead page{w.limit, w.offset, false};
    if (db::may_read_from_end(w)) {
        // Without a condition the engine counts the table's pages, not its rows.
        const bool any =
            f.project_id || f.customer_id || f.employee_id || f.date_from || f.date_to || f.is_billable || f.is_billed;
        // The flag must name every filter field that filtered() can turn into a condition. With
        // one left out, " AND ..." would follow a statement that has no WHERE and the query would
        // fail. The joins are not needed here, because the conditions touch only t.
        const auto count =
            filtered(f, any ? "SELECT COUNT(*) FROM time_entries t WHERE 1=1" : "SELECT COUNT(*) FROM time_entries t");
        page = db::read_from_nearer_end(w, TRY(count.value<std::int64_t>(g.connection())));
    }
    // A far page is read from the list's other end, oldest first, and put
    // back in order.
    sql::FilteredQuery q = filtered(f, time_entry_select() + " WHERE 1=1");
    // The two orders must be exact mirrors, id included. Of 1000 entries, the page at offset 900
    // with limit 50 holds the same rows as offset 50 counted from the oldest; reading those
    // ascending and reversing them gives the page as the normal order would.
    q.append(page.from_end ? " ORDER BY t.entry_date, t.id" : " ORDER BY t.entry_date DESC, t.id DESC");
    q.add_page(page.limit, page.offset);
    auto rows = TRY(q.all(g.connection(), db::read_record<TimeEntry>));
    if (page.from_end) std::reverse(rows.begin(), rows.end());
    return rows;
}

Result<TimeEntry> load_time_entry(db::Database& db, std::int64_t id) {
    static const std::string sql = time_entry_select() + " WHERE t.id = ?1";
    auto g = db.lock();
    return db::load_or_not_found<TimeEntry>(g.connection(), sql, "Time entry", id);
}

Result<TimeEntry> create_time_entry(db::Database& db, const TimeEntry& e) {
    TRY(validate_time_entry(e));
    const std::int64_t id = TRY(db::audited_insert(db, "time_entries", audit_text(e), [&]() -> Result<std::int64_t> {
        auto g = db.lock();
        TRY(kTimeEntryWritten.execute(g.connection(), kInsertEntry, e));
        return g->last_insert_rowid();
    }));
    return load_time_entry(db, id);
}

// The id is bound after the record's own columns, as the statement's last parameter. The entry is
// loaded again afterwards because the stored billed flag can differ from the one in the input.
Result<TimeEntry> update_time_entry(db::Database& db, const TimeEntry& e) {
    TRY(validate_time_entry(e));
    TRY(db::require_id(e.id, "Time entry", db::Shown::bare));
    const std::int64_t id = *e.id;
    auto old_values = [&] { return old_audit_text(load_time_entry(db, id)); };  // read inside the write
    TRY(db::audited_write(db, "time_entries", id, "UPDATE", old_values, audit_text(e), [&]() -> Status {
        auto g = db.lock();
        TRY(kTimeEntryWritten.execute(g.connection(), kUpdateEntry, e, id));
        return {};
    }));
    return load_time_entry(db, id);
}

Status delete_time_entry(db::Database& db, std::int64_t id) {
    auto old_values = [&] { return old_audit_text(load_time_entry(db, id)); };  // read inside the write
    return db::audited_delete(db, "time_entries", id, old_values, [&]() -> Status {
        auto g = db.lock();
        TRY(g->execute("DELETE FROM time_entries WHERE id = ?1", id));
        return {};
    });
}

// The first entry that fails a check ends the call and no partial list is returned. Results come
// in ascending id order, not in the order asked for, which matches the order billed_time reads
// them back in.
Result<std::vector<BilledTime>> billable_time(db::Database& db, std::int64_t customer_id,
                                              std::span<const std::int64_t> entry_ids) {
    // Sorting and dropping repeats turns 7, 3, 7 into 3, 7. Without it the minutes of entry 7
    // would be counted twice on the invoice.
    std::vector<std::int64_t> ids(entry_ids.begin(), entry_ids.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<BilledTime> out;
    // Held over the whole loop so the entries are checked as one state. load_time_entry takes the
    // lock again meanwhile, so this relies on a thread being able to lock the database more than
    // once.
    auto g = db.lock();
    for (std::int64_t id : ids) {
        const TimeEntry e = TRY(load_time_entry(db, id));
        if (!e.is_billable) return fail(AppError::validation(fmt::format("Time entry {} is not billable", id)));
        if (e.customer_id && *e.customer_id != customer_id)
            return fail(AppError::validation(fmt::format("Time entry {} belongs to another customer", id)));
        out.push_back({e.duration_minutes, e.hourly_rate.value_or(0)});
    }
    return out;
}

Result<std::vector<BilledTime>> billed_time(db::Database& db, std::int64_t invoice_id) {
    auto g = db.lock();
    return g->query_all(
        "SELECT duration_minutes, COALESCE(hourly_rate, 0) FROM time_entries WHERE invoice_id = ?1 ORDER BY id",
        [](const db::Row& r) -> Result<BilledTime> {
            return BilledTime{TRY(r.get<std::int32_t>(0)), TRY(r.get<double>(1))};
        },
        invoice_id);
}

// Entries are marked one at a time, so when a later one is refused the earlier ones are already
// changed. The caller's transaction has to be rolled back on failure to undo them.
Status bill_time_entries(db::Database& db, std::int64_t invoice_id, std::span<const std::int64_t> entry_ids) {
    std::vector<std::int64_t> ids(entry_ids.begin(), entry_ids.end());
    // A repeated id must go: its second update would find the entry billed by the first and refuse
    // the invoice.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    auto g = db.lock();
    for (std::int64_t id : ids) {
        // The condition is the check: of two invoices taking one entry, the
        // second finds it billed, whatever their overlap.
        const std::int64_t changed =
            TRY(g->execute("UPDATE time_entries SET is_billed = 1, invoice_id = ?1, updated_at = datetime('now') "
                           "WHERE id = ?2 AND is_billed = 0 AND invoice_id IS NULL",
                           invoice_id, id));
        // The id matches at most one row, so the count is 1 or 0. Zero has two causes, no such
        // entry or one already billed, and the query below tells them apart to choose the refusal.
        if (changed == 1) continue;
        if (!TRY(g->query_optional(
                "SELECT 1 FROM time_entries WHERE id = ?1", [](const db::Row& r) { return r.get<std::int64_t>(0); },
                id)))
            return fail(db::not_found_error("Time entry", id));
        return fail(AppError::business_rule(fmt::format("Time entry {} is already billed", id)));
    }
    return {};
}

// Both columns are cleared together, since bill_time_entries demands that both be clear before it
// takes an entry again. An invoice without entries changes nothing and succeeds.
Status unbill_time_entries(db::Database& db, std::int64_t invoice_id) {
    auto g = db.lock();
    TRY(g->execute("UPDATE time_entries SET is_billed = 0, invoice_id = NULL, updated_at = datetime('now') "
                   "WHERE invoice_id = ?1",
                   invoice_id));
    return {};
}

}  // namespace corvanta::time_tracking
