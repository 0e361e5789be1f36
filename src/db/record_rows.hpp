#pragma once
// Records read from database rows by the same declaration that gives their
// JSON form (json::RecordTraits): each field names its column, and a row is
// read by column name, never by position, so a column added to a table or
// a join that brings more columns never shifts a field.
//
//     static const std::string kSelect =
//         "SELECT " + db::column_list<Account>("a") + ", at.name AS account_type_name FROM accounts a ...";
//     auto accounts = TRY(g->query_all(kSelect, db::read_record<Account>));
//
// Writes take their column lists from the same declaration (WrittenColumns):
//
//     const db::WrittenColumns<Account> kWritten({"id", "created_at", "updated_at"});
//     TRY(kWritten.execute(conn, kWritten.insert_into("accounts"), account));
#include "core/error.hpp"
#include "core/record.hpp"
#include "db/connection.hpp"

#include <fmt/format.h>

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvanta::db {

namespace detail {

// An aggregate has N members when it accepts N initializers and not N + 1.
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
// Two tries, not a count from nothing: counting tried every length up to
// the record's, and the records' lengths made that a good part of the
// compile time of each file that reads records.
template <typename R, std::size_t N>
constexpr bool has_member_count() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return BraceInitializable<R, decltype((void)I, AnyMember{})...> &&
               !BraceInitializable<R, decltype((void)I, AnyMember{})..., AnyMember>;
    }(std::make_index_sequence<N>{});
}

AppError missing_column_error(std::string_view record, std::string_view column);
AppError stored_enum_error(std::string_view record, std::string_view column, std::string_view text);

template <typename T>
inline constexpr bool column_readable =
    std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, double> ||
    std::is_same_v<T, Money> || std::is_same_v<T, std::string> || std::is_same_v<T, bool> || json::StoredEnum<T>;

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

// A field's value as a statement parameter: an enumeration by its text.
template <typename T>
int bind_field(sqlite3_stmt* s, int i, const T& v) {
    if constexpr (json::is_optional<T>::value) {
        return v ? bind_field(s, i, *v) : sqlite3_bind_null(s, i);
    } else if constexpr (json::StoredEnum<T>) {
        return bind_one(s, i, json::enum_text(v), false);
    } else {
        return bind_one(s, i, v, false);
    }
}

}  // namespace detail

// Every field of the record appears once in its traits: a member added to
// the struct but not declared would silently miss its JSON key, its column
// and its TypeScript field.
template <json::Record R>
constexpr bool declares_every_member() {
    return detail::has_member_count<R, json::field_count<R>()>();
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

// The stored columns one kind of write gives values for: the record's
// stored fields in declaration order, less those it leaves out by column
// name (the id, the stamps the database sets, columns derived from others
// or fixed at the insert). Made once per statement, as a constant:
//
//     const db::WrittenColumns<Customer> kWritten({"id", "created_at", "updated_at"});
//     const std::string kUpdate = kWritten.update_by_id("customers", "updated_at = datetime('now')");
//     TRY(kWritten.execute(conn, kUpdate, customer, id));
template <json::Record R>
class WrittenColumns {
public:
    // A name that is no stored column of the record is refused: a typo
    // would otherwise write the column it meant to leave out.
    explicit WrittenColumns(std::initializer_list<std::string_view> left_out) {
        std::size_t found = 0;
        json::detail::for_each_indexed(json::RecordTraits<R>::fields(), [&](const auto& f, auto idx) {
            using T = std::decay_t<decltype(std::declval<R>().*(f.member))>;
            if constexpr (detail::field_readable<T>) {
                if (f.use != json::ColumnUse::stored) return;
                bool out = false;
                for (auto name : left_out) out = out || name == f.column();
                if (out) ++found;
                else {
                    written_[decltype(idx)::value] = true;
                    names_.push_back(f.column());
                }
            }
        });
        if (found != left_out.size())
            throw std::invalid_argument(
                fmt::format("{} leaves out a column it does not store", json::RecordTraits<R>::name));
    }

    std::size_t size() const { return names_.size(); }
    // "a, b, c"
    std::string names() const {
        std::string out;
        for (auto n : names_) {
            if (!out.empty()) out += ", ";
            out += n;
        }
        return out;
    }
    // "?1, ?2, ?3"
    std::string placeholders() const {
        std::string out;
        for (std::size_t i = 1; i <= names_.size(); ++i) out += fmt::format("{}?{}", i > 1 ? ", " : "", i);
        return out;
    }
    // "INSERT INTO table (a, b, c) VALUES (?1, ?2, ?3)"
    std::string insert_into(std::string_view table) const {
        return fmt::format("INSERT INTO {} ({}) VALUES ({})", table, names(), placeholders());
    }
    // "a = ?1, b = ?2, c = ?3"
    std::string assignments() const {
        std::string out;
        for (std::size_t i = 0; i < names_.size(); ++i)
            out += fmt::format("{}{} = ?{}", i > 0 ? ", " : "", names_[i], i + 1);
        return out;
    }
    // "UPDATE table SET a = ?1, b = ?2[, also_set] WHERE id = ?3": the
    // record's values, then the id.
    std::string update_by_id(std::string_view table, std::string_view also_set = {}) const {
        return fmt::format("UPDATE {} SET {}{}{} WHERE id = {}", table, assignments(), also_set.empty() ? "" : ", ",
                           also_set, next_parameter());
    }
    // The parameter `k` places after the record's values ("?{size + 1 + k}"),
    // for what the statement adds after them (the id of a WHERE clause).
    std::string next_parameter(std::size_t k = 0) const { return fmt::format("?{}", names_.size() + 1 + k); }

    // Runs `sql` with the record's written values as ?1..?n, then `extra`;
    // gives the number of rows it changed.
    template <typename... Extra>
    Result<std::int64_t> execute(Connection& conn, std::string_view sql, const R& rec, const Extra&... extra) const {
        Statement st = TRY(conn.prepare(sql));
        sqlite3_stmt* s = st.raw();
        int needed = st.parameter_count();
        int given = static_cast<int>(names_.size() + sizeof...(Extra));
        if (needed != given) return fail(db::detail::parameter_count_error(given, needed));
        int rc = SQLITE_OK, i = 0;
        json::detail::for_each_indexed(json::RecordTraits<R>::fields(), [&](const auto& f, auto idx) {
            using T = std::decay_t<decltype(rec.*(f.member))>;
            if constexpr (detail::field_readable<T>) {
                if (rc == SQLITE_OK && written_[decltype(idx)::value]) rc = detail::bind_field(s, ++i, rec.*(f.member));
            }
        });
        ((rc == SQLITE_OK ? (rc = db::detail::bind_one(s, ++i, extra, false)) : rc), ...);
        if (rc != SQLITE_OK) return fail(app_error_from_db(sqlite3_db_handle(s), rc));
        TRY(st.run());
        return conn.changes();
    }

private:
    std::array<bool, json::field_count<R>()> written_{};
    std::vector<std::string_view> names_;
};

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
                else if (f.presence == json::Presence::Default) rec.*(f.member) = f.default_value;
                return;
            }
            auto v = detail::read_column<T>(row, i, json::RecordTraits<R>::name, f.column());
            if (!v) err = std::move(v.error());
            else rec.*(f.member) = std::move(*v);
        } else if constexpr (json::is_vector<T>::value || json::is_optional_vector<T>::value || json::Record<T> ||
                             std::is_same_v<T, json::Value>) {
            if (f.presence == json::Presence::Default) rec.*(f.member) = f.default_value;
        } else {
            static_assert(sizeof(T) == 0, "no column reader for this field type");
        }
    });
    if (err) return fail(std::move(*err));
    return rec;
}

}  // namespace corvanta::db
