#pragma once
// Customers: their checks, storage and list, and how every list names one.
// Estimates, invoices, receipts and the data import call the data-access
// operations here; the customer commands call the rest.
//
// Every change and its audit row are written in one transaction, begun
// only in autocommit mode, so a caller's transaction is joined. A refused
// change writes nothing, not even its audit row.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "db/record_rows.hpp"
#include "models/sales.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::sales {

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

// The columns customer_name_from_row reads, under the names it reads them.
inline constexpr const char* kCustomerNameColumns =
    "c.company_name AS company_name, c.first_name AS first_name, c.last_name AS last_name";

// A row with its customer's name as every screen gives it.
template <typename Record>
Result<Record> read_with_customer_name(const db::Row& r) {
    Record out = TRY(db::read_record<Record>(r));
    out.customer_name = TRY(customer_name_from_row(r));
    return out;
}

// Active or not; "Customer {} not found" when there is no such customer.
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

}  // namespace corvanta::sales
