#pragma once
// The stored state income-tax tables with their brackets, and the state
// unemployment (SUTA) tables. Payroll reads a state's newest active table
// (find_active_state_tax_table) and its brackets, and computes the
// withholding with state_tax_withholding (state_tax_method.hpp).
//
// Every operation takes the re-entrant database lock itself; the writes
// that are several statements (upsert, bracket replacement) run in one
// transaction, or join the caller's.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/payroll_tax.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::payroll_tax {

// The checks of what a tax table holds: a rate is a finite fraction from
// 0 to 1 ("{label} must be between 0 and 1"); an amount (a wage base, a
// bound, a flat amount) is within the books' range and never negative.
Status validate_tax_rate(double rate, std::string_view label);
Status validate_tax_amount(double amount, std::string_view label);
// A lower bound above its upper one: "{lower} cannot exceed {upper}".
Status validate_bounds(double lower, double upper, std::string_view lower_label, std::string_view upper_label);

// The stored text, lower-cased first; any text it does not know is flat_rate.
StateTaxType state_tax_type_from_str(std::string_view text);

// ---- tables ------------------------------------------------------------------
// The record's id and timestamps are ignored; gives the new id.
Result<std::int64_t> insert_state_tax_table(db::Database& db, const StateTaxTable& t);
// Writes the row of the record's id; no id, or an id of no row, changes nothing.
Status update_state_tax_table_record(db::Database& db, const StateTaxTable& t);
// The row of the same state code and year overwritten with every field of
// the record (keeping its id, creation time and brackets), else a new row.
Result<std::int64_t> upsert_state_tax_table(db::Database& db, const StateTaxTable& t);
Status delete_state_tax_table(db::Database& db, std::int64_t id);

Result<std::optional<StateTaxTable>> find_state_tax_table_by_state_year(db::Database& db, std::string_view state_code,
                                                                        std::int32_t tax_year);
// By state code, then newest year first.
Result<std::vector<StateTaxTable>> list_state_tax_tables(db::Database& db);
// The state's active table with the highest year, whatever that year is.
Result<std::optional<StateTaxTable>> find_active_state_tax_table(db::Database& db, std::string_view state_code);
Result<std::vector<std::string>> list_states_with_tax_tables(db::Database& db);
Result<std::vector<std::int32_t>> list_tax_years_for_state(db::Database& db, std::string_view state_code);

// ---- brackets ----------------------------------------------------------------
// The table's brackets become exactly these, in this order, with new ids
// (their own ids and table ids are not used). All or nothing: a refused
// bracket leaves the earlier set in place.
Status replace_state_tax_brackets(db::Database& db, std::int64_t table_id, std::span<const StateTaxBracket> brackets);
// By filing status (as text), then bracket order.
Result<std::vector<StateTaxBracket>> list_state_tax_brackets(db::Database& db, std::int64_t table_id);
// One filing status, compared exactly ("Single" finds no "single").
Result<std::vector<StateTaxBracket>> list_state_tax_brackets_by_status(db::Database& db, std::int64_t table_id,
                                                                       std::string_view filing_status);

// ---- unemployment (SUTA) tables --------------------------------------------------
Result<std::vector<StateSutaTable>> list_state_suta_tables(db::Database& db);
Result<std::optional<StateSutaTable>> find_active_state_suta(db::Database& db, std::string_view state_code);
// The state's active table of that tax year exactly; none when the user keeps
// none for it.
Result<std::optional<StateSutaTable>> find_active_state_suta_for_year(db::Database& db, std::string_view state_code,
                                                                      std::int32_t tax_year);
// Keyed by state code and year alone; gives the id of the row written.
Result<std::int64_t> save_state_suta_table(db::Database& db, const StateSutaTable& t);

}  // namespace corvanta::payroll_tax
