#pragma once
// How a record is declared once for its JSON form, its database row and its
// TypeScript interface: each field's key, member, presence and column. Kept
// apart from the JSON readers (json_read.hpp) so that the models and the
// services, which only declare and map records, never parse the JSON
// library's headers.
#include "core/money.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvanta::json {

using Value = nlohmann::json;

// ---- enumerations -------------------------------------------------------
// Specialise with: static constexpr std::array<std::string_view, N> texts;
// the enum's values are 0..N-1 in that order.
template <typename E>
struct EnumTraits;

template <typename E>
concept StoredEnum = std::is_enum_v<E> && requires { EnumTraits<E>::texts; };

template <StoredEnum E>
constexpr std::string_view enum_text(E e) {
    return EnumTraits<E>::texts[static_cast<size_t>(e)];
}

template <StoredEnum E>
std::optional<E> enum_from_text(std::string_view s) {
    const auto& t = EnumTraits<E>::texts;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == s) return static_cast<E>(i);
    return std::nullopt;
}

// ---- records ------------------------------------------------------------
enum class Presence { Required, Optional, Default };

// Where a field comes from when the record is read from a database row.
//   stored: a column of the record's own table, named like the key unless
//           column() says otherwise; a query that lacks it is an error.
//   joined: a value a query may add (a join, a computed column): read by
//           its name when the row has it, else left at its default.
//   none:   never read from a row (lists of lines, inputs of commands).
enum class ColumnUse : std::uint8_t { stored, joined, none };

template <typename R, typename T>
struct Field {
    std::string_view key;
    T R::* member;
    Presence presence;
    T default_value{};
    std::string_view column_name{};  // empty: the key
    ColumnUse use = ColumnUse::stored;

    std::string_view column() const { return column_name.empty() ? key : column_name; }
    // The stored column has another name than the JSON key.
    Field as_column(std::string_view name) const {
        Field f = *this;
        f.column_name = name;
        return f;
    }
    // A value some queries add; `name` is the result column it comes in.
    Field joined(std::string_view name = {}) const {
        Field f = *this;
        f.use = ColumnUse::joined;
        f.column_name = name;
        return f;
    }
    Field not_stored() const {
        Field f = *this;
        f.use = ColumnUse::none;
        return f;
    }
};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};
template <typename T>
struct is_optional_vector : std::false_type {};
template <typename T>
struct is_optional_vector<std::optional<std::vector<T>>> : std::true_type {};

// Lists never come from a column.
template <typename T>
constexpr ColumnUse default_column_use() {
    return is_vector<T>::value || is_optional_vector<T>::value ? ColumnUse::none : ColumnUse::stored;
}

// A required field, or an optional one when the member is std::optional.
template <typename R, typename T>
Field<R, T> field(std::string_view key, T R::* member) {
    return {key, member, is_optional<T>::value ? Presence::Optional : Presence::Required,
            T{}, {},     default_column_use<T>()};
}
// A field that takes `def` when its key is absent.
template <typename R, typename T, typename D>
Field<R, T> field(std::string_view key, T R::* member, D&& def) {
    return {key, member, Presence::Default, T(std::forward<D>(def)), {}, default_column_use<T>()};
}

// A record's fields, in declaration order. A flat list rather than a
// std::tuple: every record's list is instantiated in every file that sees
// its declaration, and libstdc++'s recursive tuple made that cost about a
// second of compile time per model header.
namespace detail {
template <std::size_t I, typename F>
struct FieldSlot {
    F field;
};
template <std::size_t I, typename F>
constexpr const F& slot_at(const FieldSlot<I, F>& s) {
    return s.field;
}

template <typename Seq, typename... F>
struct FieldSlots;
template <size_t... I, typename... F>
struct FieldSlots<std::index_sequence<I...>, F...> : FieldSlot<I, F>... {
    explicit FieldSlots(F... f) : FieldSlot<I, F>{std::move(f)}... {}
    template <typename Fn>
    void each(Fn& fn) const {
        (fn(static_cast<const FieldSlot<I, F>&>(*this).field, std::integral_constant<std::size_t, I>{}), ...);
    }
};
}  // namespace detail

template <typename... F>
struct FieldList : detail::FieldSlots<std::index_sequence_for<F...>, F...> {
    using detail::FieldSlots<std::index_sequence_for<F...>, F...>::FieldSlots;
    static constexpr std::size_t size = sizeof...(F);
    template <std::size_t I>
    const auto& at() const {
        return detail::slot_at<I>(*this);
    }
};

template <typename... F>
FieldList<F...> make_fields(F... f) {
    return FieldList<F...>(std::move(f)...);
}

// The fields of a, then those of b (records that share a run of figures).
template <typename... A, typename... B>
FieldList<A..., B...> concat_fields(const FieldList<A...>& a, const FieldList<B...>& b) {
    return [&]<std::size_t... I, std::size_t... J>(std::index_sequence<I...>, std::index_sequence<J...>) {
        return FieldList<A..., B...>(a.template at<I>()..., b.template at<J>()...);
    }(std::index_sequence_for<A...>{}, std::index_sequence_for<B...>{});
}
template <typename A, typename B, typename C, typename... More>
auto concat_fields(const A& a, const B& b, const C& c, const More&... more) {
    return concat_fields(concat_fields(a, b), c, more...);
}

// Specialise with: static constexpr std::string_view name; and
// static const auto& fields() returning make_fields(field(...), ...), in
// declaration order.
template <typename R>
struct RecordTraits;

template <typename R>
concept Record = requires {
    RecordTraits<R>::name;
    RecordTraits<R>::fields();
};

template <Record R>
constexpr std::size_t field_count() {
    return std::decay_t<decltype(RecordTraits<R>::fields())>::size;
}

// The records a domain offers the user interface (their TypeScript
// interfaces are generated from this list).
template <Record... R>
struct RecordList {};

namespace detail {
// Calls f(field, integral_constant<I>) for each field of a record, in order.
template <typename... F, typename Fn>
void for_each_indexed(const FieldList<F...>& fields, Fn&& f) {
    fields.each(f);
}
}  // namespace detail

}  // namespace corvanta::json
