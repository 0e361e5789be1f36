#pragma once
// The purchase documents' number series.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta::purchases {

// "BILL-0001": the prefix and the number with at least four digits.
inline std::string series_text(std::string_view prefix, std::int64_t n) { return fmt::format("{}{:04}", prefix, n); }

// Runs a "MAX(...) + 1" statement of a series and writes its number.
inline Result<std::string> next_series_number(db::Database& db, std::string_view sql, std::string_view prefix) {
    auto g = db.lock();
    return series_text(prefix, TRY(g->query_value<std::int64_t>(sql)));
}

}  // namespace corvanta::purchases
