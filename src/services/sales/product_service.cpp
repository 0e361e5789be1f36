// Products: the goods lines can name, with prices and, when tracked, stock
// on hand. Create stores the opening quantity; every later change of it is
// a stock movement (stock_service.cpp), an edit's new quantity included.
#include "services/sales/product_service.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "services/common/audit_text.hpp"
#include "services/common/referenced_rows.hpp"
#include "services/common/validators.hpp"
#include "services/inventory/stock_service.hpp"

#include <fmt/format.h>

namespace corvanta::sales {

namespace {

const std::string kSelectProducts = "SELECT " + db::column_list<Product>() + " FROM products ";

// The rows that keep a product's history.
constexpr const char* kProductReferences = "SELECT (SELECT COUNT(*) FROM invoice_line_items WHERE product_id = ?1) + "
                                           "(SELECT COUNT(*) FROM estimate_line_items WHERE product_id = ?1) + "
                                           "(SELECT COUNT(*) FROM purchase_order_line_items WHERE product_id = ?1) + "
                                           "(SELECT COUNT(*) FROM stock_adjustments WHERE product_id = ?1)";

// Insert and update write every stored column but the id and the stamps.
const db::WrittenColumns<Product> kProductWritten({"id", "created_at", "updated_at"});
const std::string kInsertProduct = kProductWritten.insert_into("products");
const std::string kUpdateProduct = kProductWritten.update_by_id("products", "updated_at = datetime('now')");

std::string audit_values(const Product& p) {
    json::Value v = json::Value::object();
    v["name"] = p.name;
    v["sku"] = audit::text_or_null(p.sku);
    return audit::text(v);
}

// A product that could not be read leaves an empty text, not a NULL.
std::string old_audit_values(const Result<Product>& before) { return before ? audit_values(*before) : ""; }

}  // namespace

Result<Product> product_from_row(const db::Row& r) { return db::read_record<Product>(r); }

Result<Product> load_product(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    static const std::string sql = kSelectProducts + "WHERE id = ?1";
    return db::load_or_not_found<Product>(g.connection(), sql, "Product", id, product_from_row);
}

Result<std::int64_t> insert_product(db::Database& db, const Product& p) {
    auto g = db.lock();
    TRY(kProductWritten.execute(g.connection(), kInsertProduct, p));
    return g->last_insert_rowid();
}

Status validate_product(const Product& p) {
    TRY(common::validate_not_empty(p.name, "Product name"));
    TRY(common::validate_non_negative(p.unit_price, "Unit price"));
    TRY(common::validate_non_negative(p.cost_price, "Cost price"));
    TRY(common::validate_amount(p.unit_price, "Unit price"));
    TRY(common::validate_amount(p.cost_price, "Cost price"));
    if (p.sku) TRY(common::validate_max_length(*p.sku, 50, "SKU"));
    TRY(inventory::validate_stock_quantity(p.quantity_on_hand));
    return {};
}

// NATURALSORT has no index (an index under it would leave the file
// unreadable to tools without the collation), so the engine sorts; with a
// LIMIT it keeps only the rows the page needs.
Result<std::vector<Product>> list_products(db::Database& db, const ProductFilter& f) {
    const db::PageWindow window = db::page_window(f.page, f.per_page, db::kListPages);
    const auto pattern = TRY(common::search_pattern(f.search));
    sql::FilteredQuery q(kSelectProducts + "WHERE 1=1");
    if (pattern) q.add(" AND (name LIKE ? OR sku LIKE ? OR description LIKE ?)", *pattern);
    if (f.category_id) q.add(" AND category_id = ?", *f.category_id);
    if (auto active = sql::flag_param(f.is_active)) q.add(" AND +is_active = ?", *active);
    if (f.low_stock.value_or(false)) q.append(" AND track_inventory = 1 AND quantity_on_hand <= reorder_point");
    q.append(" ORDER BY name COLLATE NATURALSORT");
    q.add_page(window.limit, window.offset);
    auto g = db.lock();
    return q.all(g.connection(), product_from_row);
}

Result<Product> create_product(db::Database& db, const Product& product) {
    TRY(validate_product(product));
    // The quantity given is the opening stock, where its movements start.
    std::int64_t id =
        TRY(db::audited_insert(db, "products", audit_values(product), [&] { return insert_product(db, product); }));
    return load_product(db, id);
}

Result<Product> update_product(db::Database& db, const Product& p) {
    TRY(validate_product(p));
    TRY(db::require_id(p.id, "Product", db::Shown::bare));
    const std::int64_t id = *p.id;
    auto before = [&] { return old_audit_values(load_product(db, id)); };  // read inside the write
    TRY(db::audited_write(db, "products", id, "UPDATE", before, audit_values(p), [&]() -> Status {
        auto g = db.lock();
                                  // The row keeps its stock; a new quantity
                                  // is an adjustment movement.
        const std::optional<double> stored = TRY(g->query_optional(
            "SELECT quantity_on_hand FROM products WHERE id = ?1", [](const db::Row& r) { return r.get<double>(0); },
            id));
        Product row = p;
        if (stored) row.quantity_on_hand = *stored;
        TRY(kProductWritten.execute(g.connection(), kUpdateProduct, row, id));
        if (stored && p.quantity_on_hand != *stored)
            TRY(inventory::change_product_stock(db, id, p.quantity_on_hand - *stored, "adjustment", "product", id,
                                                std::nullopt));
        return {};
    }));
    return load_product(db, id);
}

Status delete_product(db::Database& db, std::int64_t id) {
    auto before = [&] { return old_audit_values(load_product(db, id)); };  // read inside the write
    return db::audited_delete(db, "products", id, before, [&] {
        return references::delete_unless_referenced(
            db, kProductReferences, "DELETE FROM products WHERE id = ?1", id,
            "Cannot delete product with existing history. Deactivate it instead.");
    });
}

}  // namespace corvanta::sales
