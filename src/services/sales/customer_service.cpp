// Customers: the parties estimates and invoices are made out to.
#include "services/sales/customer_service.hpp"
#include "core/utf8.hpp"
#include "db/audit.hpp"
#include "db/document_status.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "services/common/audit_text.hpp"
#include "services/common/referenced_rows.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

namespace corvanta::sales {

namespace {

const std::string kCustomerById = "SELECT " + db::column_list<Customer>() + " FROM customers WHERE id = ?1";

// Insert and update write every stored column but the id and the stamps.
const db::WrittenColumns<Customer> kCustomerWritten({"id", "created_at", "updated_at"});
const std::string kInsertCustomer = kCustomerWritten.insert_into("customers");
const std::string kUpdateCustomer = kCustomerWritten.update_by_id("customers", "updated_at = datetime('now')");

// The open balance is summed for the page's rows only, after the page is
// chosen: summing every open invoice of the book before sorting is what
// made a page slow. The amounts are summed exactly (MONEY_SUM), so the
// total is the sum of the amounts as they stand to the cent. The sort key matches the
// expression index idx_customers_sort_name, so a page is read off the
// index in order; a NULL key (no company name, a name part missing) sorts
// first.
const std::string kListCustomers =
    "SELECT c.id, c.customer_number, c.company_name, c.first_name, c.last_name, c.email, c.phone, c.is_active, "
    "(SELECT MONEY_SUM(i.balance_due) / 1e6 FROM invoices i "
    "WHERE i.customer_id = c.id AND " +
    document_status::kOpenInvoice.of("i.status") +
    ") AS balance_due "
    "FROM customers c WHERE 1=1";

// Everything that keeps a customer's history.
constexpr const char* kCustomerReferences = "SELECT (SELECT COUNT(*) FROM invoices WHERE customer_id = ?1) + "
                                            "(SELECT COUNT(*) FROM estimates WHERE customer_id = ?1) + "
                                            "(SELECT COUNT(*) FROM recurring_invoices WHERE customer_id = ?1) + "
                                            "(SELECT COUNT(*) FROM projects WHERE customer_id = ?1) + "
                                            "(SELECT COUNT(*) FROM time_entries WHERE customer_id = ?1) + "
                                            "(SELECT COUNT(*) FROM mileage_entries WHERE customer_id = ?1)";

std::string audit_values(const Customer& c) {
    json::Value v = json::Value::object();
    v["company_name"] = audit::text_or_null(c.company_name);
    v["email"] = audit::text_or_null(c.email);
    return audit::text(v);
}

std::optional<std::string> old_audit_values(const Result<Customer>& before) {
    if (!before) return std::nullopt;
    return audit_values(*before);
}

bool names_something(const std::optional<std::string>& part) { return part && !utf8::is_blank(*part); }

}  // namespace

std::string customer_display_name(const std::optional<std::string>& first_name,
                                  const std::optional<std::string>& last_name) {
    if (first_name && last_name) return *first_name + " " + *last_name;
    if (first_name) return *first_name;
    if (last_name) return *last_name;
    return "Unknown";
}

Result<Customer> customer_from_row(const db::Row& r) { return db::read_record<Customer>(r); }

Result<std::string> customer_name_from_row(const db::Row& r) {
    auto name = [&](std::string_view column) -> Result<std::optional<std::string>> {
        int i = r.column_index(column);
        if (i < 0) return std::nullopt;
        return r.get<std::optional<std::string>>(i);
    };
    auto company = TRY(name("company_name"));
    // Only the empty text counts as no company name: blanks are a name.
    if (company && !company->empty()) return std::move(*company);
    return customer_display_name(TRY(name("first_name")), TRY(name("last_name")));
}

Result<CustomerSummary> customer_summary_from_row(const db::Row& r) {
    CustomerSummary s = TRY(db::read_record<CustomerSummary>(r));
    s.display_name = TRY(customer_name_from_row(r));
    return s;
}

Result<Customer> load_customer(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<Customer>(g.connection(), kCustomerById, "Customer", id, customer_from_row);
}

Result<std::int64_t> insert_customer(db::Database& db, const Customer& c) {
    auto g = db.lock();
    TRY(kCustomerWritten.execute(g.connection(), kInsertCustomer, c));
    return g->last_insert_rowid();
}

std::optional<std::int64_t> find_customer_id_by_name(db::Database& db, std::string_view name) {
    auto g = db.lock();
    auto id = g->query_optional(
        "SELECT id FROM customers WHERE company_name = ?1 OR first_name || ' ' || last_name = ?1 LIMIT 1",
        [](const db::Row& r) { return r.get<std::int64_t>(0); }, name);
    if (!id) return std::nullopt;
    return *id;
}

Status validate_customer(const Customer& c) {
    if (!names_something(c.company_name) && !names_something(c.first_name) && !names_something(c.last_name))
        return fail(AppError::validation("Customer must have a company name, first name, or last name").as_bare());
    TRY(common::validate_optional_email(c.email, "Email"));
    if (c.credit_limit) TRY(common::validate_non_negative_amount(*c.credit_limit, "Credit limit"));
    TRY(common::validate_payment_terms(c.payment_terms));
    return {};
}

Result<std::vector<CustomerSummary>> list_customers(db::Database& db, const CustomerFilter& f) {
    const db::PageWindow window = db::page_window(f.page, f.per_page, db::kListPages);
    const auto pattern = TRY(common::search_pattern(f.search));
    sql::FilteredQuery q(kListCustomers);
    if (pattern)
        q.add(" AND (c.company_name LIKE ? OR c.first_name LIKE ? OR c.last_name LIKE ? OR c.email LIKE ?)", *pattern);
    if (auto active = sql::flag_param(f.is_active)) q.add(" AND +c.is_active = ?", *active);
    q.append(" ORDER BY COALESCE(NULLIF(c.company_name, ''), c.last_name || ' ' || c.first_name) COLLATE NOCASE");
    q.add_page(window.limit, window.offset);
    auto g = db.lock();
    return q.all(g.connection(), customer_summary_from_row);
}

Result<Customer> create_customer(db::Database& db, const Customer& customer) {
    TRY(validate_customer(customer));
    std::int64_t id =
        TRY(db::audited_insert(db, "customers", audit_values(customer), [&] { return insert_customer(db, customer); }));
    return load_customer(db, id);
}

Result<Customer> update_customer(db::Database& db, const Customer& c) {
    TRY(validate_customer(c));
    TRY(db::require_id(c.id, "Customer", db::Shown::bare));
    const std::int64_t id = *c.id;
    // An id without a row changes nothing here; the audit row is still
    // written and the reload answers not found.
    auto before = [&] { return old_audit_values(load_customer(db, id)); };  // read inside the write
    TRY(db::audited_write(db, "customers", id, "UPDATE", before, audit_values(c), [&]() -> Status {
        auto g = db.lock();
        TRY(kCustomerWritten.execute(g.connection(), kUpdateCustomer, c, id));
        return {};
    }));
    return load_customer(db, id);
}

Status delete_customer(db::Database& db, std::int64_t id) {
    auto before = [&] { return old_audit_values(load_customer(db, id)); };  // read inside the write
    return db::audited_delete(db, "customers", id, before, [&] {
        return references::delete_unless_referenced(
            db, kCustomerReferences, "DELETE FROM customers WHERE id = ?1", id,
            "Cannot delete customer with existing history. Deactivate it instead.");
    });
}

}  // namespace corvanta::sales
