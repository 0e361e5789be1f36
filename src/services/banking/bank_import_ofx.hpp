#pragma once
// OFX and QFX statements, in the SGML form of OFX 1.x and the XML form of
// OFX 2. Pure text work, as bank_import.hpp.

#include "core/error.hpp"
#include "models/banking.hpp"
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::banking {

// The tags are found by plain text search, case-sensitively; the header
// block and the document's structure are not checked. Fails only on a
// transaction amount that reads as no number ("Unreadable amount ..."), or
// as two ("Ambiguous amount ..."), and on a posting date that is no day
// ("Line {n}: ... is not a real date"). A file that ends inside the
// statement keeps what was read and says so in `warning`.
Result<ParsedBankFile> parse_ofx_statement(std::string_view text);

// The trimmed value between the first <TAG> and the first </TAG> after it;
// nothing when either is missing or the value is empty.
std::optional<std::string> ofx_tag_value(std::string_view text, std::string_view tag);

// A text value with the character references the OFX forms write decoded:
// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&nbsp;" and numeric ones
// ("&#38;", "&#x26;"). A reference that names no character stays as
// written.
std::string decode_ofx_text(std::string_view value);

// The first eight ASCII digits as "YYYY-MM-DD" (time and zone after them are
// ignored); nothing for fewer digits or a day the calendar lacks.
std::optional<std::string> ofx_date_to_iso(std::string_view value);

// An OFX amount: an optional sign, digits with an optional decimal point
// and an optional exponent. A lone comma is the decimal mark (-12,50);
// commas before a decimal point group thousands (1,000.00). A lone comma
// before exactly three digits (1,000) could be either: none. Anything else,
// infinities, NaN, hexadecimal and values beyond a double's range, is none.
std::optional<double> read_ofx_amount(std::string_view value);
bool is_ambiguous_ofx_amount(std::string_view value);

}  // namespace corvanta::banking
