#pragma once
// The bank-file parsers: OFX/QFX statements (the SGML form of OFX 1.x and
// the XML form of OFX 2) and bank CSV exports, read into a ParsedBankFile.
// Pure text transformations: no database, no files, no shared state.
#include "core/error.hpp"
#include "models/banking.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::bank_import {

// A whole text as a decimal number: an optional sign, digits with an
// optional decimal point, an optional exponent. Nothing for any other text,
// and for a value beyond a double's range or too small to be told from 0.
std::optional<double> read_decimal(std::string_view text);

// ---- OFX / QFX ---------------------------------------------------------------
// The tags are found by plain text search, case-sensitively; the header
// block and the document's structure are not checked. Fails only on a
// transaction amount that reads as no number ("Unreadable amount ...").
Result<ParsedBankFile> parse_ofx_statement(std::string_view text);

// The trimmed value between the first <TAG> and the first </TAG> after it;
// nothing when either is missing or the value is empty.
std::optional<std::string> ofx_tag_value(std::string_view text, std::string_view tag);

// The first eight ASCII digits as "YYYY-MM-DD" (time and zone after them are
// ignored); a value with fewer than eight digits is given back unchanged.
std::string ofx_date_to_iso(std::string_view value);

// An OFX amount: an optional sign, digits with an optional decimal point
// and an optional exponent. A lone comma is the decimal mark (-12,50);
// commas before a decimal point group thousands (1,000.00). Anything else,
// infinities, NaN, hexadecimal and values beyond a double's range, is none.
std::optional<double> read_ofx_amount(std::string_view value);

// ---- CSV -----------------------------------------------------------------------
// Where each kind of value stands in a row (zero-based field positions).
struct BankCsvColumns {
    std::optional<std::size_t> date;
    std::optional<std::size_t> post_date;  // recognised, not used
    std::optional<std::size_t> amount;
    std::optional<std::size_t> debit;   // money out, written positive
    std::optional<std::size_t> credit;  // money in
    std::optional<std::size_t> description;
    std::optional<std::size_t> memo;
    std::optional<std::size_t> check_number;
    std::optional<std::size_t> payee;  // recognised, not used
    std::optional<std::size_t> transaction_type;
    bool operator==(const BankCsvColumns&) const = default;
};

// Lenient: rows it cannot use are left out without a message; it never fails.
ParsedBankFile parse_bank_csv(std::string_view text);

// The columns named by keywords in a header line; without a date and an
// amount column, date 0, description 1 and amount 2.
BankCsvColumns map_bank_csv_columns(std::string_view line);

// "$1,234.56" is 1234.56, "(45.00)" is -45; unreadable text is 0 (negative
// zero inside parentheses).
double parse_bank_amount(std::string_view cell);

// Month/day/year (1/5/2024, 12-31-2023), an ISO date anywhere in the cell,
// or eight digits, as "YYYY-MM-DD"; any other cell unchanged.
std::string csv_date_to_iso(std::string_view cell);

// ---- choosing the parser ------------------------------------------------------------
enum class BankFileFormat { ofx, csv };

// By the name's extension and OFX marks in the content.
BankFileFormat detect_bank_file_format(std::string_view filename, std::string_view content);

// The statement in whichever format the name and content say.
Result<ParsedBankFile> parse_bank_file(std::string_view content, std::string_view filename);

}  // namespace corvanta::bank_import
