#pragma once
// Bank CSV exports: the columns found by their headers, amounts in the
// forms banks write them. Pure text work, as bank_import.hpp.

#include "core/error.hpp"
#include "models/banking.hpp"
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::banking {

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

// Rows without money in or out (an empty or zero amount), with too few
// fields or short of the date column are left out. A row whose date is
// empty or no day of the calendar, or whose amount cell holds text that is
// no amount ("12,50", "1 234", "N/A"), fails the whole file with its line
// number.
Result<ParsedBankFile> parse_bank_csv(std::string_view text);

// The columns named by keywords in a header line; without a date and an
// amount column, date 0, description 1 and amount 2.
BankCsvColumns map_bank_csv_columns(std::string_view line);

// A statement's amount (core/written_number.hpp): "$1,234.56" is 1234.56,
// "(45.00)", "45.00-" and "45.00 DR" are -45, "45.00 CR" is 45; a blank
// cell is 0; nothing for any other text ("1 234", "N/A", "-", "1e3").
std::optional<double> read_bank_amount(std::string_view cell);

// Month/day/year (1/5/2024, 12-31-2023), an ISO date anywhere in the cell,
// or eight digits, as "YYYY-MM-DD"; any other cell unchanged.
std::string csv_date_to_iso(std::string_view cell);

}  // namespace corvanta::banking
