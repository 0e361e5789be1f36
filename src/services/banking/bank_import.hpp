#pragma once
// The bank-file parsers: OFX/QFX statements (the SGML form of OFX 1.x and
// the XML form of OFX 2) and bank CSV exports, read into a ParsedBankFile.
// Pure text transformations: no database, no files, no shared state.

#include "core/dates.hpp"
#include "core/error.hpp"
#include "models/banking.hpp"
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::banking {

// A whole text as a decimal number: an optional sign, digits with an
// optional decimal point, an optional exponent. Nothing for any other text,
// and for a value beyond a double's range or too small to be told from 0.
std::optional<double> read_decimal(std::string_view text);

// The years a statement's dates may have: year 0000 is refused, as the
// statement readers always have.
inline constexpr dates::YearRange kStatementYears{1, 9999};
// "YYYY-MM-DD" naming a day of the calendar (2026-02-30 does not) in
// kStatementYears.
bool is_real_date(std::string_view iso);

// The one-based line of text[at].
std::size_t line_number_at(std::string_view text, std::size_t at);

enum class BankFileFormat { ofx, csv };

// By the name's extension and OFX marks in the content.
BankFileFormat detect_bank_file_format(std::string_view filename, std::string_view content);

// The statement in whichever format the name and content say; refused
// past the bank-statement size before it is read.
Result<ParsedBankFile> parse_bank_file(std::string_view content, std::string_view filename);

}  // namespace corvanta::banking
