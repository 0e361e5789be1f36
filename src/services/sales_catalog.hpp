#pragma once
// The sales catalog: customers, services, products and the stock movements
// of products. Estimates, invoices, receipts and the data import call the
// data-access operations here; the catalog commands call the rest.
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

// ---- customers -----------------------------------------------------------------
Result<Customer> customer_from_row(const db::Row& r);
// A list row; reads the company, first and last name columns by name.
Result<CustomerSummary> customer_summary_from_row(const db::Row& r);
// The name of a customer without a company name: "First Last", the one
// part present, or "Unknown". An empty part still counts as present.
std::string customer_display_name(const std::optional<std::string>& first_name,
                                  const std::optional<std::string>& last_name);
// How every list names a customer: its company name unless that is empty,
// else customer_display_name. Reads the row's company_name, first_name and
// last_name columns by name (a missing one counts as NULL).
Result<std::string> customer_name_from_row(const db::Row& r);

// Active or not; every failure is "Customer {} not found".
Result<Customer> load_customer(db::Database& db, std::int64_t id);
// Stores the record as given (no checks); gives the new id.
Result<std::int64_t> insert_customer(db::Database& db, const Customer& customer);
// The customer whose company name, or first and last name joined by one
// space, is exactly `name`; none when nothing matches or the lookup fails.
std::optional<std::int64_t> find_customer_id_by_name(db::Database& db, std::string_view name);
Status validate_customer(const Customer& customer);

Result<std::vector<CustomerSummary>> list_customers(db::Database& db, const CustomerFilter& filter);
Result<Customer> create_customer(db::Database& db, const Customer& customer);
Result<Customer> update_customer(db::Database& db, const Customer& customer);
// Refused while any document, project, time or mileage entry names it.
Status delete_customer(db::Database& db, std::int64_t id);

// ---- services ------------------------------------------------------------------
Result<Service> service_from_row(const db::Row& r);
Result<ServiceSummary> service_summary_from_row(const db::Row& r);

// Every failure is "Service {} not found".
Result<Service> load_service(db::Database& db, std::int64_t id);
// A service without a code (or with an empty one) gets "SVC-" and the
// highest id plus one, at least four digits; a made code already taken
// fails on the UNIQUE constraint.
Result<std::int64_t> insert_service(db::Database& db, const Service& service);
Status validate_service(const Service& service);

Result<std::vector<ServiceSummary>> list_services(db::Database& db, const ServiceFilter& filter);
// Exact, case-sensitive; inactive services too.
Result<std::optional<Service>> find_service_by_code(db::Database& db, std::string_view code);
Result<Service> create_service(db::Database& db, const Service& service);
Result<Service> update_service(db::Database& db, const Service& service);
Status delete_service(db::Database& db, std::int64_t id);

// ---- products --------------------------------------------------------------------
Result<Product> product_from_row(const db::Row& r);

// Every failure is "Product {} not found".
Result<Product> load_product(db::Database& db, std::int64_t id);
Result<std::int64_t> insert_product(db::Database& db, const Product& product);
Status validate_product(const Product& product);

Result<std::vector<Product>> list_products(db::Database& db, const ProductFilter& filter);
// A save writes quantity_on_hand as given, without a stock movement.
Result<Product> create_product(db::Database& db, const Product& product);
Result<Product> update_product(db::Database& db, const Product& product);
// Refused once any line item or stock movement names it.
Status delete_product(db::Database& db, std::int64_t id);

// ---- stock movements ---------------------------------------------------------------
Result<StockAdjustment> stock_adjustment_from_row(const db::Row& r);

// The one writer of stock: adds `change` to the product's quantity on hand
// and records the movement with the quantity before and after, both in one
// transaction (the caller's when one is open). An unknown product is
// "Query returned no rows" and writes nothing.
Status change_product_stock(db::Database& db, std::int64_t product_id, double change,
                            std::string_view adjustment_type, std::optional<std::string_view> reference_type,
                            std::optional<std::int64_t> reference_id, std::optional<std::string_view> notes);
// A hand adjustment, recorded as sent (no check of sign or type); gives
// the product afterwards.
Result<Product> adjust_stock(db::Database& db, std::int64_t product_id, double change,
                             std::string_view adjustment_type, std::optional<std::string_view> notes);
// The 100 newest movements, newest first; ties in time by id.
Result<std::vector<StockAdjustment>> stock_history(db::Database& db, std::int64_t product_id);

// ---- at open -------------------------------------------------------------------------
// The indexes the catalog's lists lean on, made when missing.
Status ensure_catalog_indexes(db::Database& db);

}  // namespace corvanta::sales
