#pragma once
// Calendar dates as the collections rules count them: "YYYY-MM-DD" texts
// read strictly, moved by days or months.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::collections {

std::optional<std::chrono::year_month_day> parse_date(std::string_view text);
std::string format_date(std::chrono::year_month_day d);
std::chrono::year_month_day add_days(std::chrono::year_month_day d, long long days);

}  // namespace corvanta::collections
