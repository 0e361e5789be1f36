// Services: catalog items without stock, each with an optional short code
// for quick entry on invoice and estimate lines.
#include "services/sales/service_items.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "services/common/audit_text.hpp"
#include "services/common/numbering.hpp"
#include "services/common/referenced_rows.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

namespace corvanta::sales {

namespace {

const std::string kSelectServices = "SELECT " + db::column_list<Service>() + " FROM services ";

const std::string kListServices = "SELECT " + db::column_list<ServiceSummary>() + " FROM services WHERE 1=1";

// Insert and update write every stored column but the id and the stamps.
const db::WrittenColumns<Service> kServiceWritten({"id", "created_at", "updated_at"});
const std::string kInsertService = kServiceWritten.insert_into("services");
const std::string kUpdateService = kServiceWritten.update_by_id("services", "updated_at = datetime('now')");

// As sent: an absent code is null and an empty one empty, never the made one.
std::string audit_values(const Service& s) {
    json::Value v = json::Value::object();
    v["code"] = audit::text_or_null(s.code);
    v["name"] = s.name;
    return audit::text(v);
}

std::optional<std::string> old_audit_values(const Result<Service>& before) {
    if (!before) return std::nullopt;
    return audit_values(*before);
}

}  // namespace

Result<Service> service_from_row(const db::Row& r) { return db::read_record<Service>(r); }

Result<ServiceSummary> service_summary_from_row(const db::Row& r) { return db::read_record<ServiceSummary>(r); }

Result<Service> load_service(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    static const std::string sql = kSelectServices + "WHERE id = ?1";
    return db::load_or_not_found<Service>(g.connection(), sql, "Service", id, service_from_row);
}

Result<std::int64_t> insert_service(db::Database& db, const Service& s) {
    auto g = db.lock();
    // The highest id and the insert in one transaction: two creates cannot
    // make the same code.
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        Service row = s;
        if (!s.code || s.code->empty()) row.code = numbering::next_service_code(g.connection());
        TRY(kServiceWritten.execute(g.connection(), kInsertService, row));
        return g->last_insert_rowid();
    });
}

Status validate_service(const Service& s) {
    TRY(common::validate_not_empty(s.name, "Service name"));
    TRY(common::validate_non_negative_amount(s.default_price, "Default price"));
    return {};
}

Result<std::vector<ServiceSummary>> list_services(db::Database& db, const ServiceFilter& f) {
    const db::PageWindow window = db::page_window(f.page, f.per_page, db::kListPages);
    const auto pattern = TRY(common::search_pattern(f.search));
    sql::FilteredQuery q(kListServices);
    if (pattern) q.add(" AND (name LIKE ? OR code LIKE ? OR description LIKE ?)", *pattern);
    if (auto active = sql::flag_param(f.is_active)) q.add(" AND +is_active = ?", *active);
    q.append(" ORDER BY name COLLATE NATURALSORT");
    q.add_page(window.limit, window.offset);
    auto g = db.lock();
    return q.all(g.connection(), service_summary_from_row);
}

Result<std::optional<Service>> find_service_by_code(db::Database& db, std::string_view code) {
    auto g = db.lock();
    static const std::string sql = kSelectServices + "WHERE code = ?1";
    return g->query_optional(sql, service_from_row, code);
}

Result<Service> create_service(db::Database& db, const Service& service) {
    TRY(validate_service(service));
    std::int64_t id =
        TRY(db::audited_insert(db, "services", audit_values(service), [&] { return insert_service(db, service); }));
    return load_service(db, id);
}

Result<Service> update_service(db::Database& db, const Service& s) {
    TRY(validate_service(s));
    TRY(db::require_id(s.id, "Service", db::Shown::bare));
    const std::int64_t id = *s.id;
    // No code is made on update: absent stays NULL, empty stays empty.
    auto before = [&] { return old_audit_values(load_service(db, id)); };  // read inside the write
    TRY(db::audited_write(db, "services", id, "UPDATE", before, audit_values(s), [&]() -> Status {
        auto g = db.lock();
        TRY(kServiceWritten.execute(g.connection(), kUpdateService, s, id));
        return {};
    }));
    return load_service(db, id);
}

Status delete_service(db::Database& db, std::int64_t id) {
    // A service on a document's line stays: the line names it.
    auto before = [&] { return old_audit_values(load_service(db, id)); };  // read inside the write
    return db::audited_delete(db, "services", id, before, [&] {
        return references::delete_unless_referenced(
            db,
            "SELECT (SELECT COUNT(*) FROM invoice_line_items WHERE service_id = ?1) + "
            "(SELECT COUNT(*) FROM estimate_line_items WHERE service_id = ?1)",
            "DELETE FROM services WHERE id = ?1", id,
            "Cannot delete service with existing history. Deactivate it instead.");
    });
}

}  // namespace corvanta::sales
