#pragma once
// Local (city, county, school-district) taxes: their definitions and
// brackets, their assignments to employees, the amounts payroll recorded
// per payroll item, and the per-tax summary of processed pay runs.
// Payroll reads list_employee_local_taxes, load_local_tax_definition and
// list_local_tax_brackets, and writes the payroll_local_taxes rows.
//
// Every operation takes the re-entrant database lock itself; the writes
// of several statements run in one transaction, or join the caller's.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/payroll_tax.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace corvanta::payroll_tax {

// ---- definitions -------------------------------------------------------------
// Filtered by the given flags, ordered by display order then name, one page
// (50 rows when the filter names no size), each with its bracket count.
Result<std::vector<LocalTaxDefinition>> list_local_tax_definitions(db::Database& db, const LocalTaxFilter& filter);
// "Local tax definition {} not found" when there is no such definition.
Result<LocalTaxDefinition> load_local_tax_definition(db::Database& db, std::int64_t id);
// The record's id, timestamps and bracket count are ignored; gives the new id.
Result<std::int64_t> insert_local_tax_definition(db::Database& db, const LocalTaxDefinition& d);
// "Local tax ID required" without an id; the definition as read back.
Result<LocalTaxDefinition> update_local_tax_definition(db::Database& db, const LocalTaxDefinition& d);
// Takes its brackets and assignments with it; refused while recorded
// pay-run amounts refer to it, which would otherwise go too.
Status delete_local_tax_definition(db::Database& db, std::int64_t id);
// Whether a definition of exactly this name exists, active or not.
Result<bool> local_tax_name_exists(db::Database& db, std::string_view name);

// ---- brackets ------------------------------------------------------------------
// By display order, then minimum income.
Result<std::vector<LocalTaxBracket>> list_local_tax_brackets(db::Database& db, std::int64_t local_tax_id);
// The tax's brackets become exactly these, numbered 0, 1, 2 ... in list
// order. All or nothing: a refused bracket leaves the earlier set in place.
Status replace_local_tax_brackets(db::Database& db, std::int64_t local_tax_id,
                                  std::span<const LocalTaxBracket> brackets);

// ---- employee assignments ----------------------------------------------------------
// The employee's active assignments with their definitions' name,
// jurisdiction and default rate, by display order then name.
Result<std::vector<EmployeeLocalTax>> list_employee_local_taxes(db::Database& db, std::int64_t employee_id);
// Inserts, or overwrites the existing row of the same employee and tax
// (every stored value taken from the record); gives that row's id.
Result<std::int64_t> assign_local_tax_to_employee(db::Database& db, const EmployeeLocalTax& a);
// Marks the assignment inactive; the row stays.
Status remove_local_tax_from_employee(db::Database& db, std::int64_t employee_id, std::int64_t local_tax_id);

// ---- recorded amounts ------------------------------------------------------------------
Result<std::vector<PayrollLocalTax>> list_payroll_item_local_taxes(db::Database& db, std::int64_t payroll_item_id);
// Per definition: the amounts on processed pay runs whose pay date lies in
// [start, end] (texts compared); a definition never used shows 0 and 0.
Result<std::vector<LocalTaxSummary>> local_tax_summary(db::Database& db, std::string_view start_date,
                                                       std::string_view end_date);

}  // namespace corvanta::payroll_tax
