// Stock movements: the running quantity on hand of each product and its
// history, and the indexes the catalog's lists lean on.
#include "services/inventory/stock_service.hpp"
#include "db/audit.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "services/common/audit_text.hpp"

#include <cmath>
#include <map>

namespace corvanta::inventory {

namespace {

// Newest first; rows of the same second keep the order they were made in.
const std::string kHistory = "SELECT " + db::column_list<StockAdjustment>() +
                             " FROM stock_adjustments WHERE product_id = ?1 "
                             "ORDER BY adjusted_at DESC, id DESC LIMIT 100";

}  // namespace

Status validate_stock_quantity(double quantity) {
    if (!std::isfinite(quantity) || std::fabs(quantity) > kMaxStockQuantity)
        return fail(AppError::validation("Quantity on hand is out of range"));
    return {};
}

Result<StockAdjustment> stock_adjustment_from_row(const db::Row& r) { return db::read_record<StockAdjustment>(r); }

Status change_product_stock(db::Database& db, std::int64_t product_id, double change, std::string_view adjustment_type,
                            std::optional<std::string_view> reference_type, std::optional<std::int64_t> reference_id,
                            std::optional<std::string_view> notes) {
    auto g = db.lock();
    // The balance read, its update and the history row stand or fall
    // together, and the lock keeps other movements of the product out.
    return db::with_transaction(g.connection(), [&]() -> Status {
        const double before = TRY(
            db::load_or_not_found<double>(g.connection(), "SELECT quantity_on_hand FROM products WHERE id = ?1",
                                          "Product", product_id, [](const db::Row& r) { return r.get<double>(0); }));
        double after = before + change;
        TRY(validate_stock_quantity(after));
        TRY(g->execute("UPDATE products SET quantity_on_hand = ?1, updated_at = datetime('now') WHERE id = ?2", after,
                       product_id));
        TRY(g->execute("INSERT INTO stock_adjustments (product_id, adjustment_type, quantity_change, quantity_before, "
                       "quantity_after, reference_type, reference_id, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                       product_id, adjustment_type, change, before, after, reference_type, reference_id, notes));
        return {};
    });
}

Status sync_invoice_stock(db::Database& db, std::int64_t invoice_id, const std::vector<InvoiceLineItem>& lines,
                          bool sold, std::string_view return_movement) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        // What the invoice holds out of stock is what its own movements took;
        // by product, that (out) and what its lines take now (in).
        struct Moved {
            double out = 0, in = 0;
        };
        std::map<std::int64_t, Moved> moves;
        const auto taken = TRY(g->query_all(
            "SELECT product_id, -TOTAL(quantity_change) FROM stock_adjustments"
            " WHERE reference_type = 'invoice' AND reference_id = ?1 GROUP BY product_id",
            [](const db::Row& r) -> Result<std::pair<std::int64_t, double>> {
                return std::pair{TRY(r.get<std::int64_t>(0)), TRY(r.get<double>(1))};
            },
            invoice_id));
        for (const auto& [product, quantity] : taken) moves[product].out = quantity;
        if (sold)
            for (const auto& l : lines)
                if (l.product_id) moves[*l.product_id].in += l.quantity;
        for (const auto& [product, held] : moves) {
            const double out = held.out, in = held.in;
            if (std::fabs(out - in) < 1e-9) continue;
            if (std::fabs(out) >= 1e-9)
                TRY(change_product_stock(db, product, out, return_movement, "invoice", invoice_id, std::nullopt));
            if (std::fabs(in) >= 1e-9)
                TRY(change_product_stock(db, product, -in, "sale", "invoice", invoice_id, std::nullopt));
        }
        return {};
    });
}

Status adjust_stock(db::Database& db, std::int64_t product_id, double change, std::string_view adjustment_type,
                    std::optional<std::string_view> notes) {
    if (change == 0) return fail(AppError::validation("Quantity change cannot be zero"));
    json::Value v = json::Value::object();
    v["adjustment_type"] = adjustment_type;
    v["product_id"] = product_id;
    v["quantity_change"] = change;
    // Recorded under the product's id, not the movement's.
    return db::audited_write(db, "stock_adjustments", product_id, "INSERT", std::nullopt, audit::text(v), [&] {
        return change_product_stock(db, product_id, change, adjustment_type, "manual", std::nullopt, notes);
    });
}

Result<std::vector<StockAdjustment>> stock_history(db::Database& db, std::int64_t product_id) {
    auto g = db.lock();
    return g->query_all(kHistory, stock_adjustment_from_row, product_id);
}

}  // namespace corvanta::inventory
