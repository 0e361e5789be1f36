// Services: catalog items without stock, each with an optional short code
// for quick entry on invoice and estimate lines.
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "db/validators.hpp"
#include "services/common/catalog_common.hpp"
#include "services/sales/service_items.hpp"

#include <fmt/format.h>

namespace corvanta::sales {

namespace {

const std::string kSelectServices = "SELECT " + db::column_list<Service>() + " FROM services ";

const std::string kListServices =
    "SELECT " + db::column_list<ServiceSummary>() +
    " FROM services WHERE (?1 IS NULL OR name LIKE ?1 OR code LIKE ?1 OR description LIKE ?1) "
    "AND (?2 IS NULL OR is_active = ?2) ORDER BY name COLLATE NATURALSORT LIMIT ?3 OFFSET ?4";

// As sent: an absent code is null and an empty one empty, never the made one.
std::string audit_values(const Service& s) {
    json::Value v = json::Value::object();
    v["code"] = detail::text_or_null(s.code);
    v["name"] = s.name;
    return detail::audit_text(v);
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
        std::string code;
        if (s.code && !s.code->empty()) {
            code = *s.code;
        } else {
            auto next = g->query_value<std::int64_t>("SELECT COALESCE(MAX(id), 0) + 1 FROM services");
            code = fmt::format("SVC-{:04}", next.value_or(1));
        }
        TRY(g->execute(
            "INSERT INTO services (code, name, description, default_price, income_account_id, tax_rate_id, "
            "is_taxable, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            code, s.name, s.description, s.default_price, s.income_account_id, s.tax_rate_id, s.is_taxable,
            s.is_active));
        return g->last_insert_rowid();
    });
}

Status validate_service(const Service& s) {
    TRY(db::validate_not_empty(s.name, "Service name"));
    TRY(db::validate_non_negative(s.default_price, "Default price"));
    TRY(db::validate_amount(s.default_price, "Default price"));
    return {};
}

Result<std::vector<ServiceSummary>> list_services(db::Database& db, const ServiceFilter& f) {
    const db::PageWindow window = db::page_window(f.page, f.per_page, db::kListPages);
    auto g = db.lock();
    return g->query_all(kListServices, service_summary_from_row, detail::contains_pattern(f.search),
                        detail::flag_param(f.is_active), window.limit, window.offset);
}

Result<std::optional<Service>> find_service_by_code(db::Database& db, std::string_view code) {
    auto g = db.lock();
    static const std::string sql = kSelectServices + "WHERE code = ?1";
    return g->query_optional(sql, service_from_row, code);
}

Result<Service> create_service(db::Database& db, const Service& service) {
    TRY(validate_service(service));
    std::int64_t id = TRY(detail::audited_insert(db, "services", audit_values(service),
                                                 [&] { return insert_service(db, service); }));
    return load_service(db, id);
}

Result<Service> update_service(db::Database& db, const Service& s) {
    TRY(validate_service(s));
    TRY(db::require_id(s.id, "Service", db::Shown::bare));
    const std::int64_t id = *s.id;
    // No code is made on update: absent stays NULL, empty stays empty.
    TRY(detail::audited_write(db, "services", id, "UPDATE", old_audit_values(load_service(db, id)), audit_values(s),
                              [&]() -> Status {
                                  auto g = db.lock();
                                  TRY(g->execute(
                                      "UPDATE services SET code = ?1, name = ?2, description = ?3, default_price = ?4, "
                                      "income_account_id = ?5, tax_rate_id = ?6, is_taxable = ?7, is_active = ?8, "
                                      "updated_at = datetime('now') WHERE id = ?9",
                                      s.code, s.name, s.description, s.default_price, s.income_account_id,
                                      s.tax_rate_id, s.is_taxable, s.is_active, id));
                                  return {};
                              }));
    return load_service(db, id);
}

Status delete_service(db::Database& db, std::int64_t id) {
    // Lines that still name the service are guarded by the foreign key.
    return detail::audited_write(db, "services", id, "DELETE", old_audit_values(load_service(db, id)), std::nullopt,
                                 [&]() -> Status {
                                     auto g = db.lock();
                                     TRY(g->execute("DELETE FROM services WHERE id = ?1", id));
                                     return {};
                                 });
}

}  // namespace corvanta::sales
