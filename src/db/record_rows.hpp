#pragma once
// Records read from database rows by the same declaration that gives their
// JSON form (json::RecordTraits): each field names its column, and a row is
// read by column name, never by position, so a column added to a table or
// a join that brings more columns never shifts a field.
//
//     static const std::string kSelect =
//         "SELECT " + db::column_list<Account>("a") + ", at.name AS account_type_name FROM accounts a ...";
//     auto accounts = TRY(g->query_all(kSelect, db::read_record<Account>));
#include "core/error.hpp"
#include "core/record.hpp"
#include "db/connection.hpp"

#include <fmt/format.h>

#include <array>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace corvanta::db {

namespace detail {

// Counts the members of an aggregate: the most initializers it accepts.
// AnyMember is only ever named in unevaluated operands, so its conversion is
// declared and never defined. It must not be constexpr: that makes it an
// inline function, which has to be defined wherever a template body that
// names it is instantiated (std::optional's converting constructor is).
struct AnyMember {
    template <typename T>
    operator T&() const&& noexcept;
};
template <typename R, typename... A>
concept BraceInitializable = requires { R{std::declval<A>()...}; };
template <typename R, typename... A>
constexpr std::size_t member_count() {
    if constexpr (BraceInitializable<R, A..., AnyMember>) return member_count<R, A..., AnyMember>();
    else return sizeof...(A);
}

AppError missing_column_error(std::string_view record, std::string_view column);
AppError stored_enum_error(std::string_view record, std::string_view column, std::string_view text);

template <typename T>
inline constexpr bool column_readable =
    std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, double> ||
    std::is_same_v<T, std::string> || std::is_same_v<T, bool> || json::StoredEnum<T>;

// A stored enumeration may name a text a stored file holds but the program
// no longer knows; EnumTraits<E>::stored_fallback, when declared, is used
// for it, else the row is refused.
template <typename E>
concept HasStoredFallback = requires { json::EnumTraits<E>::stored_fallback; };
// An enumeration whose stored texts are read by a rule of their own (case
// folded, old spellings): EnumTraits<E>::from_stored(text) gives the value.
template <typename E>
concept HasStoredReader = requires(std::string_view t) {
    { json::EnumTraits<E>::from_stored(t) } -> std::same_as<E>;
};

template <typename T>
Result<T> read_column(const Row& r, int i, std::string_view record, std::string_view column) {
    if constexpr (json::is_optional<T>::value) {
        if (sqlite3_column_type(r.raw(), i) == SQLITE_NULL) return T{};
        return T(TRY(read_column<typename T::value_type>(r, i, record, column)));
    } else if constexpr (std::is_same_v<T, bool>) {
        return r.flag(i);
    } else if constexpr (json::StoredEnum<T>) {
        auto text = TRY(r.get<std::string_view>(i));
        if constexpr (HasStoredReader<T>) return json::EnumTraits<T>::from_stored(text);
        if (auto e = json::enum_from_text<T>(text)) return *e;
        if constexpr (HasStoredFallback<T>) return json::EnumTraits<T>::stored_fallback;
        else return fail(stored_enum_error(record, column, text));
    } else {
        return r.get<T>(i);
    }
}

template <typename T>
inline constexpr bool field_readable = column_readable<T>;
template <typename T>
inline constexpr bool field_readable<std::optional<T>> = column_readable<T>;

}  // namespace detail

// Every field of the record appears once in its traits: a member added to
// the struct but not declared would silently miss its JSON key, its column
// and its TypeScript field.
template <json::Record R>
constexpr bool declares_every_member() {
    constexpr std::size_t declared = json::field_count<R>();
    return declared == detail::member_count<R>();
}

// The record's stored columns, in declaration order, each prefixed with
// `alias` and a dot when one is given: "a.id, a.account_number, ...".
template <json::Record R>
std::string column_list(std::string_view alias = {}) {
    std::string out;
    json::detail::for_each_indexed(json::RecordTraits<R>::fields(), [&](const auto& f, auto) {
        using T = std::decay_t<decltype(std::declval<R>().*(f.member))>;
        if constexpr (detail::field_readable<T>) {
            if (f.use != json::ColumnUse::stored) return;
            if (!out.empty()) out += ", ";
            if (!alias.empty()) {
                out += alias;
                out += '.';
            }
            out += f.column();
        }
    });
    return out;
}

// The row read by column name: a stored column the row lacks is an error
// (the query and the declaration disagree); a joined one is left at its
// default; fields never stored keep theirs.
template <json::Record R>
Result<R> read_record(const Row& row) {
    static_assert(declares_every_member<R>(), "every member of a record is declared in its RecordTraits");
    // Where each field's column stands, found once per statement: a list
    // reads every row of one statement, and searching the columns by name
    // for every field of every row cost more than the rows themselves. The
    // same statement with the same text and column count has the same
    // columns (a changed schema changes the count, or fails the prepare).
    constexpr std::size_t n = json::field_count<R>();
    struct Layout {
        const sqlite3_stmt* stmt = nullptr;
        std::string sql;
        int columns = -1;
        std::array<int, n> at{};
    };
    thread_local Layout layout;
    const char* sql = sqlite3_sql(row.raw());
    if (layout.stmt != row.raw() || layout.columns != row.column_count() || layout.sql != (sql ? sql : "")) {
        layout.stmt = row.raw();
        layout.sql = sql ? sql : "";
        layout.columns = row.column_count();
        json::detail::for_each_indexed(json::RecordTraits<R>::fields(), [&](const auto& f, auto idx) {
            layout.at[decltype(idx)::value] = row.column_index(f.column());
        });
    }
    R rec{};
    std::optional<AppError> err;
    json::detail::for_each_indexed(json::RecordTraits<R>::fields(), [&](const auto& f, auto idx) {
        using T = std::decay_t<decltype(rec.*(f.member))>;
        if constexpr (detail::field_readable<T>) {
            if (err || f.use == json::ColumnUse::none) return;
            int i = layout.at[decltype(idx)::value];
            if (i < 0) {
                if (f.use == json::ColumnUse::stored)
                    err = detail::missing_column_error(json::RecordTraits<R>::name, f.column());
                else if (f.presence == json::Presence::Default)
                    rec.*(f.member) = f.default_value;
                return;
            }
            auto v = detail::read_column<T>(row, i, json::RecordTraits<R>::name, f.column());
            if (!v) err = std::move(v.error());
            else rec.*(f.member) = std::move(*v);
        } else if constexpr (json::is_vector<T>::value || json::Record<T> || std::is_same_v<T, json::Value>) {
            if (f.presence == json::Presence::Default) rec.*(f.member) = f.default_value;
        } else {
            static_assert(sizeof(T) == 0, "no column reader for this field type");
        }
    });
    if (err) return fail(std::move(*err));
    return rec;
}

}  // namespace corvanta::db
