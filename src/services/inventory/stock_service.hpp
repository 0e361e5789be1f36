#pragma once
// The stock movements of products: the one writer of quantity on hand,
// hand adjustments and the history.
//
// Every change and its audit row are written in one transaction, begun
// only in autocommit mode, so a caller's transaction is joined. A refused
// change writes nothing, not even its audit row.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/sales.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::inventory {

Result<StockAdjustment> stock_adjustment_from_row(const db::Row& r);

// The most stock a product may hold, either way.
inline constexpr double kMaxStockQuantity = 1e12;

// A quantity on hand the books can hold: finite, within kMaxStockQuantity.
Status validate_stock_quantity(double quantity);

// The one writer of stock: adds `change` to the product's quantity on hand
// and records the movement with the quantity before and after, both in one
// transaction (the caller's when one is open). An unknown product is
// "Product {} not found", a result out of range is refused, and neither
// writes anything.
Status change_product_stock(db::Database& db, std::int64_t product_id, double change, std::string_view adjustment_type,
                            std::optional<std::string_view> reference_type, std::optional<std::int64_t> reference_id,
                            std::optional<std::string_view> notes);

// Brings the stock an invoice holds in line with the sale: while `sold`,
// its product lines' quantities are out of stock ("sale"), otherwise it
// holds none and gives back what it held (`return_movement`). What it holds
// is read from its own movements, so a draft saved when drafts still took
// stock gives it back too; a line changed from one product to another
// moves both.
Status sync_invoice_stock(db::Database& db, std::int64_t invoice_id, const std::vector<InvoiceLineItem>& lines,
                          bool sold, std::string_view return_movement);

// A hand adjustment of either sign, never zero.
Status adjust_stock(db::Database& db, std::int64_t product_id, double change, std::string_view adjustment_type,
                    std::optional<std::string_view> notes);

// The 100 newest movements, newest first; ties in time by id.
Result<std::vector<StockAdjustment>> stock_history(db::Database& db, std::int64_t product_id);

}  // namespace corvanta::inventory
