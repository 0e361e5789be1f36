#pragma once
// A number from outside text, read as a bookkeeper writes it: "1,234.56",
// "$1,234.56", "-12.50", "(40.00)" for a negative, "1,234.56 USD". The
// import, the bank CSV and the tax files all read their amounts here, so
// one file's "(40.00)" is never another's 40.
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// White space at both ends, currency signs ($, £, €) anywhere, and a
// leading or trailing "USD" are dropped; what remains is an optional sign
// and digits with at most one point, or that inside parentheses without a
// sign for a negative. A comma is read only as a thousands separator
// between groups of exactly three digits before the point ("1,234.56",
// "1,234,567") whose first group has no leading zero; any other comma
// ("12,50", "0,500", "1,23,456", "12,5000") is a decimal comma or a slip, and the text is no amount rather than a
// different one. Nothing for any other text ("12abc", "1e12", "1 234",
// "12.50 CR") and for a value a double cannot hold.
std::optional<double> read_written_number(std::string_view text);

// An amount on a bank's statement: a written number as above, or a figure
// whose side is written after it, "12.50 CR" (money in), "12.50 DR" and
// "5.00-" (money out), the marks in either case and with or without a
// blank before them. A marked figure carries no sign or parentheses of its
// own ("-5.00 DR" is no amount). Nothing for any other text.
std::optional<double> read_statement_amount(std::string_view text);

// The digits of a whole number grouped in thousands ("1,234,567" gives
// "1234567"): one to three digits, then groups of exactly three after each
// comma, the first group without a leading zero ("0,125" is a decimal
// comma). Nothing for any other text, a number without a comma among them.
std::optional<std::string> ungroup_thousands(std::string_view whole);

}  // namespace corvanta
