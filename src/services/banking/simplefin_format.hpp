#pragma once
// Reading the SimpleFIN feed's reply and the values inside it. Pure
// functions: no database, no network.
#include "core/json_read.hpp"
#include "core/money.hpp"
#include "models/simplefin.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::banking {

// The whole body as an account set, or the first rule it breaks: one JSON
// object, strict types, required keys present, a listed key at most once per
// object, unlisted keys skipped. Nothing of a refused body is kept.
json::ReadResult<SimplefinAccountSet> simplefin_account_set_from_json(std::string_view body);

// The UTC calendar date ("YYYY-MM-DD") of a time in seconds since 1970;
// none outside the years 0000 to 9999.
std::optional<std::string> utc_date_of_seconds(std::int64_t seconds);

// A feed amount as money: a finite decimal text (sign, digits, point,
// exponent) of whole cents within the books' range; none for anything else,
// so an unreadable amount is reported rather than stored as 0.
std::optional<Money> read_feed_amount(std::string_view text);

// A balance as the setup screen shows it: the decimal number, 0 when the
// text is none.
double feed_balance_for_display(std::string_view text);

}  // namespace corvanta::banking
