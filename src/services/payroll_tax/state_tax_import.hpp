#pragma once
// Reading a state's withholding table from a file (CSV text, an XLSX, XLS
// or ODS workbook, a PDF) into a proposal that the user reviews, and
// storing a reviewed proposal. Findings inside a file go into the
// proposal's errors and warnings; the parsers never fail and never touch
// the database.

#include "core/error.hpp"
#include "core/text.hpp"
#include "db/connection.hpp"
#include "models/payroll_tax.hpp"
#include "services/payroll_tax/sheet_range.hpp"
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::payroll_tax {

// A written number (core/written_number.hpp), a percent sign after it
// allowed ("$10,000" 10000, "(500)" -500, "4.5%" 4.5; "1-2", "n/a" and
// "12abc" nothing).
std::optional<double> parse_lenient_number(std::string_view text);

// The whole text as a number in from_chars' syntax ("4.5", "-2", "1e3";
// "", " 4", "4.5%" and "1,000" nothing): a cell or a matched group as is.
std::optional<double> plain_number(std::string_view text);

// A rate as a fraction: the number read as above without its sign, divided by
// 100 when the text holds "%" ("1%" 0.01) or, without one, when above 1
// ("4.5" 0.045, "1" stays 1).
std::optional<double> parse_rate_value(std::string_view text);

// Standard base64 after trimming, with line breaks and trailing '=' removed;
// "Invalid base64 character" for anything outside the alphabet.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64_upload(std::string_view text);

// A new proposal: the code upper-cased, the year, nothing else.
ParsedTaxTableFile new_proposal(std::string_view state_code, std::int32_t tax_year);

// The lines of a table, the first one its header. Lines starting with '#'
// are comments and never reach these.
void parse_flat_rate_csv(std::span<const std::string> lines, ParsedTaxTableFile& out);

void parse_bracket_csv(std::span<const std::string> lines, ParsedTaxTableFile& out);

ParsedTaxTableFile parse_state_tax_csv(std::string_view text, std::string_view state_code, std::int32_t tax_year);

void parse_state_tax_sheet(const SheetRange& range, ParsedTaxTableFile& out);

// The file chosen by its name: ".csv" is text, ".xlsx", ".xls", ".ods" and
// ".pdf" are base64. Fails only on its input, with a message that is shown
// bare.
Result<ParsedTaxTableFile> parse_state_tax_file(std::string_view content, std::string_view filename,
                                                std::string_view state_code, std::int32_t tax_year);

// The CSV template of a tax type (its text lower-cased); flat rate for any
// text it does not know.
std::string tax_table_template(std::string_view tax_type);

// Refuses a proposal without a state code; answers a proposal with errors
// without writing. Otherwise the table of that state and year (2026 when
// none is given) is written, and for brackets its bracket set replaced,
// in one transaction.
Result<TaxTableImportResult> import_state_tax_table(db::Database& db, const ParsedTaxTableFile& parsed);

// "mfj", "Married Filing Jointly" -> "married_filing_jointly"; texts it does
// not know are lower-cased with spaces as '_'.
std::string normalize_filing_status(std::string_view text);

}  // namespace corvanta::payroll_tax
