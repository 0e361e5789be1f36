#pragma once
// Products: checks, storage and list. Stock moves only through
// stock_service.hpp.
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

namespace corvanta::sales {

Result<Product> product_from_row(const db::Row& r);

// "Product {} not found" when there is no such product.
Result<Product> load_product(db::Database& db, std::int64_t id);

Result<std::int64_t> insert_product(db::Database& db, const Product& product);

Status validate_product(const Product& product);

Result<std::vector<Product>> list_products(db::Database& db, const ProductFilter& filter);

// A save writes quantity_on_hand as given, without a stock movement.
Result<Product> create_product(db::Database& db, const Product& product);

Result<Product> update_product(db::Database& db, const Product& product);

// Refused once any line item or stock movement names it.
Status delete_product(db::Database& db, std::int64_t id);

}  // namespace corvanta::sales
