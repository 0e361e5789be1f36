#pragma once
// The shared input checks. Each checks one value against one rule and
// fails with AppError::Validation whose message starts with the caller's
// label ("Invoice date must be a valid date in YYYY-MM-DD format"). None
// changes the value; trimming is for the test only.
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/money.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvanta::common {

// Blank = nothing left after removing Unicode white space at both ends.
Status validate_not_empty(std::string_view value, std::string_view label);

// The years a date typed into the books may have.
inline constexpr dates::YearRange kDateYears{1900, 2100};

// Exactly "YYYY-MM-DD" in ASCII digits, a real calendar day (leap years
// respected), in kDateYears or the field's own years.
Status validate_date(std::string_view value, std::string_view label, dates::YearRange years = kDateYears);

// The two days of a period, each as validate_date checks it, under its label.
Status validate_period(std::string_view start, std::string_view end, std::string_view start_label = "Start date",
                       std::string_view end_label = "End date");

// One "@" with text before it and a "." in the text after it, once the
// value is trimmed, and no control character anywhere: an address goes
// into mail headers, where a line break would start a header of its own.
Status validate_email(std::string_view value, std::string_view label);

// A byte below 0x20 other than tab (line breaks and NUL among them), or
// DEL. A tab is white space within a header line.
bool has_control_char(std::string_view value);

// The value equals one of the allowed texts exactly.
Status validate_one_of(std::string_view value, std::span<const std::string_view> allowed, std::string_view label);
inline Status validate_one_of(std::string_view value, std::initializer_list<std::string_view> allowed,
                              std::string_view label) {
    return validate_one_of(value, std::span<const std::string_view>(allowed.begin(), allowed.size()), label);
}

// The largest amount, either way, that the books take: anything larger is
// a slip or garbage, and in millionths of a unit it still fits 64 bits.
inline constexpr double kMaxAmount = 999'999'999'999.99;

// Every amount of money the books take: finite and at most kMaxAmount
// either way; otherwise "{label} is out of range".
Status validate_amount(double value, std::string_view label);
// An amount read as Money: also "{label} must be in whole cents" when the
// value given had a fraction of a cent.
Status validate_amount(Money value, std::string_view label);

Status validate_percent(double value, std::string_view label);       // 0 to 100
Status validate_non_negative(double value, std::string_view label);  // 0 passes
Status validate_non_negative(Money value, std::string_view label);
// Not below zero, then an amount the books take (validate_amount).
Status validate_non_negative_amount(double value, std::string_view label);
Status validate_non_negative_amount(Money value, std::string_view label);
Status validate_positive(double value, std::string_view label);      // 0 fails

// At most `max_chars` Unicode characters (not bytes).
Status validate_max_length(std::string_view value, std::size_t max_chars, std::string_view label);

Status validate_port(std::int32_t value, std::string_view label);  // 1 to 65535

// The longest payment terms a customer or a vendor may have, in days.
inline constexpr std::int32_t kMaxPaymentTerms = 3650;

// A customer's or a vendor's terms: absent passes; below 0 "Payment terms
// cannot be negative" (bare), above kMaxPaymentTerms "Payment terms cannot
// exceed 3650 days".
Status validate_payment_terms(std::optional<std::int32_t> days);

// Absent or blank passes; otherwise the required check on the value as given.
Status validate_optional_email(std::optional<std::string_view> value, std::string_view label);
Status validate_optional_date(std::optional<std::string_view> value, std::string_view label);

// Absent passes; present and blank fails with "{} cannot be blank".
Status validate_optional_not_blank(std::optional<std::string_view> value, std::string_view label);

// The longest search text a list takes. A search is typed into a box; a
// text of megabytes would only hold the database while every row is
// compared with it.
inline constexpr std::size_t kMaxSearchChars = 200;

// A list's search as the LIKE pattern "%text%" (the text's own % and _ stay
// wildcards); absent stays absent. A text of more than kMaxSearchChars
// characters is refused: "Search text is too long (at most 200 characters)".
Result<std::optional<std::string>> search_pattern(const std::optional<std::string>& search);

}  // namespace corvanta::common
