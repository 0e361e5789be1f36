#pragma once
// The audit trail's texts of a row: a few identifying fields as compact
// JSON, an absent text as null.
#include "core/json_write.hpp"
#include "core/money.hpp"

#include <cmath>
#include <optional>
#include <string>

namespace corvanta::audit {

inline json::Value text_or_null(const std::optional<std::string>& v) {
    return v ? json::Value(*v) : json::Value(nullptr);
}

// A figure as the audit texts write it: a finite number, else null; an amount
// in dollars.
inline json::Value number(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); }
inline json::Value number(Money v) { return json::Value(v.units()); }

// The compact text of the fields; the object's keys come out in
// alphabetical order.
inline std::string text(const json::Value& fields) { return json::to_text(fields); }

}  // namespace corvanta::audit
