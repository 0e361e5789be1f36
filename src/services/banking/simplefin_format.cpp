/*
 * Turns the feed's JSON body, and the times and decimal texts inside it, into typed values; the
 * functions share no state.
 */
#include "services/banking/simplefin_format.hpp"

#include "core/dates.hpp"
#include "core/json_text.hpp"
#include "services/banking/bank_import.hpp"

namespace corvanta::banking {

json::ReadResult<SimplefinAccountSet> simplefin_account_set_from_json(std::string_view body) {
    return json::read_text<SimplefinAccountSet>(body);
}

std::optional<std::string> utc_date_of_seconds(std::int64_t seconds) {
    auto date = dates::utc_date_of_seconds(seconds);
    if (!date) return std::nullopt;
    return dates::iso(*date);
}

std::optional<Money> read_feed_amount(std::string_view text) {
    auto units = read_decimal(text);
    if (!units) return std::nullopt;
    Money m = Money::from_input(*units);
    // A text that reads as a number can still be no valid Money, so this second check is needed.
    if (!m.ok()) return std::nullopt;
    return m;
}

// Skips the Money check and shows unreadable text as 0, so it does not suit amounts to be stored.
double feed_balance_for_display(std::string_view text) { return read_decimal(text).value_or(0.0); }

}  // namespace corvanta::banking
