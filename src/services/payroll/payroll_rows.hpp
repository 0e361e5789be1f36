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

// A line's shareholder health cover (the S-corporation owner's premium,
// which enters the income-tax wages but is no cash and no FICA wage), as
// the line keeps it; a line stored before lines kept it has it worked out
// from its parts of pay, for a shareholder-owner only.
inline std::string shareholder_cover_sql(std::string_view a, std::string_view e) {
    return fmt::format(
        "COALESCE({0}.shareholder_health, CASE WHEN {1}.is_shareholder_owner = 1 THEN MAX(0, {0}.gross_pay - "
        "(COALESCE({0}.regular_pay, 0) + COALESCE({0}.overtime_pay, 0) + COALESCE({0}.double_time_pay, 0) + "
        "COALESCE({0}.vacation_pay, 0) + COALESCE({0}.sick_pay, 0) + COALESCE({0}.bonus_pay, 0) + "
        "COALESCE({0}.commission_pay, 0))) ELSE 0 END)",
        a, e);
}

// A line's pre-tax premiums and HSA, by its employee's flag (NULL counts
// as pre-tax): what section 125 keeps out of every wage but gross.
inline std::string pretax_benefits_sql(std::string_view a, std::string_view e) {
    return fmt::format(
        "(CASE WHEN typeof({1}.health_insurance_pretax) = 'integer' AND {1}.health_insurance_pretax = 0 THEN 0 "
        "ELSE COALESCE({0}.health_insurance, 0) + COALESCE({0}.dental_insurance, 0) + "
        "COALESCE({0}.vision_insurance, 0) END + COALESCE({0}.hsa_contribution, 0))",
        a, e);
}

// A line's social security and Medicare (FICA) wages: gross pay less the
// pre-tax benefits and the shareholder cover.
inline std::string fica_wages_sql(std::string_view a, std::string_view e) {
    return fmt::format("({0}.gross_pay - {1} - {2})", a, shareholder_cover_sql(a, e), pretax_benefits_sql(a, e));
}

}  // namespace corvanta::payroll::detail
