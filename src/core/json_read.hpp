#pragma once
// Reading command arguments and records from parsed JSON values. Every
// failure is one text in the reader's own wording ("invalid type: ...,
// expected ..."); the dispatcher wraps it into the command's reply.
#include "core/json_write.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvanta::json {

template <typename T>
using ReadResult = std::expected<T, std::string>;

inline std::unexpected<std::string> read_error(std::string msg) { return std::unexpected(std::move(msg)); }

// "null", "integer `5`", "floating point `2.0`", "string \"x\"", "sequence", "map".
std::string describe(const Value& v);
std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);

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

// "`a` or `b`", "one of `a`, `b`, `c`".
std::string enum_expectation(const std::string_view* texts, size_t n);
ReadResult<size_t> read_enum_index(const Value& v, const std::string_view* texts, size_t n);

// ---- records ------------------------------------------------------------
enum class Presence { Required, Optional, Default };

template <typename R, typename T>
struct Field {
    std::string_view key;
    T R::*member;
    Presence presence;
    T default_value{};
};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

// A required field, or an optional one when the member is std::optional.
template <typename R, typename T>
Field<R, T> field(std::string_view key, T R::*member) {
    return {key, member, is_optional<T>::value ? Presence::Optional : Presence::Required, T{}};
}
// A field that takes `def` when its key is absent.
template <typename R, typename T, typename D>
Field<R, T> field(std::string_view key, T R::*member, D&& def) {
    return {key, member, Presence::Default, T(std::forward<D>(def))};
}

// Specialise with: static constexpr std::string_view name; and
// static const auto& fields() returning a tuple of Field<R, ...>, in
// declaration order.
template <typename R>
struct RecordTraits;

template <typename R>
concept Record = requires { RecordTraits<R>::name; RecordTraits<R>::fields(); };

template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};

// ---- value readers --------------------------------------------------------
template <typename T>
ReadResult<T> read(const Value& v);

ReadResult<std::int64_t> read_i64(const Value& v);
ReadResult<std::int32_t> read_i32(const Value& v);
ReadResult<std::uint64_t> read_u64(const Value& v);
ReadResult<double> read_f64(const Value& v);
ReadResult<std::string> read_string(const Value& v);
ReadResult<bool> read_bool(const Value& v);
ReadResult<Value> read_map(const Value& v);

template <Record R>
ReadResult<R> read_record(const Value& v);

template <typename T>
ReadResult<T> read(const Value& v) {
    if constexpr (is_optional<T>::value) {
        if (v.is_null()) return T{};
        auto r = read<typename T::value_type>(v);
        if (!r) return std::unexpected(std::move(r.error()));
        return T{std::move(*r)};
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return read_i64(v);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return read_i32(v);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return read_u64(v);
    } else if constexpr (std::is_same_v<T, double>) {
        return read_f64(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return read_string(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return read_bool(v);
    } else if constexpr (std::is_same_v<T, Value>) {
        return read_map(v);
    } else if constexpr (StoredEnum<T>) {
        const auto& t = EnumTraits<T>::texts;
        auto r = read_enum_index(v, t.data(), t.size());
        if (!r) return std::unexpected(std::move(r.error()));
        return static_cast<T>(*r);
    } else if constexpr (is_vector<T>::value) {
        using E = typename T::value_type;
        if (!v.is_array()) return read_error(invalid_type(v, "a sequence"));
        T out;
        // Never reserve more than 1 MiB before the elements are read.
        constexpr size_t cap = sizeof(E) == 0 ? 1 : (1048576 / sizeof(E));
        out.reserve(std::min(v.size(), cap));
        for (const auto& e : v) {
            auto r = read<E>(e);
            if (!r) return std::unexpected(std::move(r.error()));
            out.push_back(std::move(*r));
        }
        return out;
    } else if constexpr (Record<T>) {
        return read_record<T>(v);
    } else {
        static_assert(sizeof(T) == 0, "no JSON reader for this type");
    }
}

namespace detail {
template <typename Tuple, typename F, size_t... I>
void for_each_indexed(const Tuple& t, F&& f, std::index_sequence<I...>) {
    (f(std::get<I>(t), std::integral_constant<size_t, I>{}), ...);
}
template <typename Tuple, typename F>
void for_each_indexed(const Tuple& t, F&& f) {
    for_each_indexed(t, std::forward<F>(f), std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}
std::string length_expectation(std::string_view name, size_t n);
}  // namespace detail

template <Record R>
ReadResult<R> read_record(const Value& v) {
    const auto& fields = RecordTraits<R>::fields();
    constexpr size_t n = std::tuple_size_v<std::decay_t<decltype(fields)>>;
    static_assert(n <= 128);
    constexpr std::string_view name = RecordTraits<R>::name;
    R rec{};
    std::optional<std::string> err;

    if (v.is_object()) {
        std::bitset<128> seen;
        // The object is held sorted by key bytes, so when several members are
        // wrong the error names the key that sorts first.
        for (const auto& [key, val] : v.items()) {
            detail::for_each_indexed(fields, [&](const auto& f, auto idx) {
                if (err || f.key != key) return;
                seen.set(idx);
                auto r = read<std::decay_t<decltype(rec.*(f.member))>>(val);
                if (!r) err = std::move(r.error());
                else rec.*(f.member) = std::move(*r);
            });
            if (err) return read_error(std::move(*err));
        }
        detail::for_each_indexed(fields, [&](const auto& f, auto idx) {
            if (err || seen.test(idx)) return;
            if (f.presence == Presence::Default) rec.*(f.member) = f.default_value;
            else if (f.presence == Presence::Required) err = fmt::format("missing field `{}`", f.key);
        });
        if (err) return read_error(std::move(*err));
        return rec;
    }
    if (v.is_array()) {
        size_t len = v.size();
        detail::for_each_indexed(fields, [&](const auto& f, auto idx) {
            if (err) return;
            constexpr size_t i = decltype(idx)::value;
            if (i >= len) {
                if (f.presence == Presence::Default) rec.*(f.member) = f.default_value;
                else err = fmt::format("invalid length {}, expected {}", i, detail::length_expectation(name, n));
                return;
            }
            auto r = read<std::decay_t<decltype(rec.*(f.member))>>(v[i]);
            if (!r) err = std::move(r.error());
            else rec.*(f.member) = std::move(*r);
        });
        if (err) return read_error(std::move(*err));
        if (len > n) return read_error(fmt::format("invalid length {}, expected fewer elements in array", len));
        return rec;
    }
    return read_error(invalid_type(v, fmt::format("struct {}", name)));
}

// ---- writing records and values -----------------------------------------
template <typename T>
void write(Writer& w, const T& v);

template <Record R>
void write_record(Writer& w, const R& rec) {
    w.begin_object();
    detail::for_each_indexed(RecordTraits<R>::fields(), [&](const auto& f, auto) {
        w.key(f.key);
        write(w, rec.*(f.member));
    });
    w.end_object();
}

template <typename T>
void write(Writer& w, const T& v) {
    if constexpr (is_optional<T>::value) {
        if (v) write(w, *v);
        else w.null();
    } else if constexpr (std::is_same_v<T, bool>) {
        w.boolean(v);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        w.unsigned_integer(v);
    } else if constexpr (std::is_integral_v<T>) {
        w.integer(static_cast<std::int64_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        w.number(static_cast<double>(v));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        w.string(std::string_view(v));
    } else if constexpr (std::is_same_v<T, Value>) {
        w.value(v);
    } else if constexpr (StoredEnum<T>) {
        w.string(enum_text(v));
    } else if constexpr (is_vector<T>::value) {
        w.begin_array();
        for (const auto& e : v) write(w, e);
        w.end_array();
    } else if constexpr (Record<T>) {
        write_record(w, v);
    } else {
        static_assert(sizeof(T) == 0, "no JSON writer for this type");
    }
}

template <typename T>
std::string to_json_text(const T& v) {
    Writer w;
    write(w, v);
    return w.take();
}

}  // namespace corvanta::json
