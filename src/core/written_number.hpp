#pragma once
// A number from outside text, read as a bookkeeper writes it: "1,234.56",
// "$1,234.56", "-12.50", "(40.00)" for a negative, "1,234.56 USD". The
// import, the bank CSV and the tax files all read their amounts here, so
// one file's "(40.00)" is never another's 40.
#include <optional>
#include <string_view>

namespace corvanta {

// White space at both ends, currency signs ($, £, €) and grouping commas
// anywhere, and a leading or trailing "USD" are dropped; what remains is
// an optional sign and digits with at most one point, or that inside
// parentheses without a sign for a negative. Nothing for any other text
// ("12abc", "1e12", "1 234", "12.50 CR") and for a value a double cannot
// hold.
std::optional<double> read_written_number(std::string_view text);

}  // namespace corvanta
