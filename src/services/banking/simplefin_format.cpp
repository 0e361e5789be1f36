#include "services/banking/simplefin_format.hpp"

#include "core/json_text.hpp"
#include "services/banking/bank_import.hpp"

namespace corvanta::banking {

json::ReadResult<SimplefinAccountSet> simplefin_account_set_from_json(std::string_view body) {
    return json::read_text<SimplefinAccountSet>(body);
}

std::optional<std::string> utc_date_of_seconds(std::int64_t seconds) {
    // Floor division, so a time before midnight of 1970-01-01 falls on the
    // day before.
    std::int64_t days = seconds / 86400;
    if (seconds % 86400 < 0) --days;
    // Days to the civil date (proleptic Gregorian), after H. Hinnant.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    if (y < 0 || y > 9999) return std::nullopt;
    return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

std::optional<Money> read_feed_amount(std::string_view text) {
    auto units = read_decimal(text);
    if (!units) return std::nullopt;
    Money m = Money::from_input(*units);
    if (!m.ok()) return std::nullopt;
    return m;
}

double feed_balance_for_display(std::string_view text) { return read_decimal(text).value_or(0.0); }

}  // namespace corvanta::banking
