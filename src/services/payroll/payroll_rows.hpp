#pragma once
// Select lists of payroll rows. Columns that later migrations added (or
// that old rows leave NULL) read as the field's default: the list wraps
// every stored field that has one in COALESCE, so the row reader by
// column name sees a value. The defaults are the program's own constants.
#include "core/record.hpp"
#include "db/record_rows.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvanta::payroll::detail {

template <typename T>
std::string sql_literal(const T& v) {
    if constexpr (std::is_same_v<T, bool>) return v ? "1" : "0";
    else if constexpr (std::is_same_v<T, std::string>) return "'" + v + "'";
    else if constexpr (json::StoredEnum<T>) return fmt::format("'{}'", json::enum_text(v));
    else return fmt::format("{}", v);
}

// "alias.col" per stored field, "COALESCE(alias.col, default) AS col" for
// a field with a default.
template <json::Record R>
std::string coalesced_columns(std::string_view alias) {
    std::string out;
    json::detail::for_each_indexed(json::RecordTraits<R>::fields(), [&](const auto& f, auto) {
        using T = std::decay_t<decltype(std::declval<R>().*(f.member))>;
        if constexpr (db::detail::field_readable<T>) {
            if (f.use != json::ColumnUse::stored) return;
            if (!out.empty()) out += ", ";
            std::string col = fmt::format("{}.{}", alias, f.column());
            if constexpr (!json::is_optional<T>::value) {
                if (f.presence == json::Presence::Default) {
                    out += fmt::format("COALESCE({}, {}) AS {}", col, sql_literal(f.default_value), f.column());
                    return;
                }
            }
            out += col;
        }
    });
    return out;
}

}  // namespace corvanta::payroll::detail
