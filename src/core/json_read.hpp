#pragma once
// Reading command arguments and records from parsed JSON values (and, by
// the same readers, from JSON text: json_text.hpp). Every failure is one
// text in the reader's own wording ("invalid type: ..., expected ..."); the
// dispatcher wraps it into the command's reply.
#include "core/error.hpp"
#include "core/json_write.hpp"
#include "core/record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <concepts>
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

// Arrays and objects nested this many levels deep are refused, from text and
// in free maps of arguments alike ("recursion limit exceeded").
inline constexpr size_t kDepthLimit = 128;

// "null", "integer `5`", "floating point `2.0`", "string \"x\"", "sequence", "map".
std::string describe(const Value& v);
std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);

// "`a` or `b`", "one of `a`, `b`, `c`".
std::string enum_expectation(const std::string_view* texts, size_t n);
ReadResult<size_t> read_enum_index(const Value& v, const std::string_view* texts, size_t n);

// ---- scalar readers -------------------------------------------------------
ReadResult<std::int64_t> read_i64(const Value& v);
ReadResult<std::int32_t> read_i32(const Value& v);
ReadResult<std::uint64_t> read_u64(const Value& v);
ReadResult<std::uint8_t> read_u8(const Value& v);  // an element of a byte array
ReadResult<double> read_f64(const Value& v);
ReadResult<std::string> read_string(const Value& v);
ReadResult<std::string> read_string(Value&& v);  // moves the text out
ReadResult<bool> read_bool(const Value& v);
ReadResult<Value> read_map(const Value& v);  // copies: refuses nesting too deep to copy, a key given twice
ReadResult<Value> read_map(Value&& v);       // moves the object out

// The readers of the types that are read from one whole value: numbers,
// texts, booleans, enumerations and free maps.
template <typename T, typename V>
ReadResult<T> read_scalar(V&& v) {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return read_i64(v);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return read_i32(v);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return read_u64(v);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return read_u8(v);
    } else if constexpr (std::is_same_v<T, double>) {
        return read_f64(v);
    } else if constexpr (std::is_same_v<T, Money>) {
        return Money::from_input(TRY(read_f64(v)));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return read_string(std::forward<V>(v));
    } else if constexpr (std::is_same_v<T, bool>) {
        return read_bool(v);
    } else if constexpr (std::is_same_v<T, Value>) {
        return read_map(std::forward<V>(v));
    } else if constexpr (StoredEnum<T>) {
        const auto& t = EnumTraits<T>::texts;
        auto r = read_enum_index(v, t.data(), t.size());
        if (!r) return std::unexpected(std::move(r.error()));
        return static_cast<T>(*r);
    } else {
        static_assert(sizeof(T) == 0, "no JSON reader for this type");
    }
}

// ---- sources ----------------------------------------------------------------
// The readers of optionals, lists and records are written once over a
// source: a parsed Value (command arguments, below) or JSON text being
// parsed (json_text.hpp). A source stands at one value; reading consumes it.
enum class Shape { object, array, other };

template <typename S>
concept Source = requires(S s, typename S::Mark at, std::string msg) {
    { s.shape() } -> std::same_as<Shape>;
    { s.take_null() } -> std::same_as<ReadResult<bool>>;              // true: it was null
    { s.wrong_kind(std::string_view{}) } -> std::same_as<std::string>;  // invalid-type text
    { s.last() } -> std::same_as<typename S::Mark>;  // the closing bracket just read
    { s.located(at, msg) } -> std::same_as<std::string>;
    { s.size_hint() } -> std::same_as<size_t>;
    s.elements();  // ReadResult<cursor>: next() -> ReadResult<bool>, element(), skip(), count()
    s.members();   // ReadResult<cursor>: next() -> ReadResult<optional<key>>, key_mark(), repeated(), value(),
                   // skip_value()
};

// A member whose key the arguments' text gave more than once holds this
// mark in place of a value (json_args.hpp): a field or an argument given
// twice is refused, a repeated key that nothing reads is skipped as before.
inline Value repeated_key_mark() { return Value(Value::value_t::discarded); }
inline bool is_repeated_key(const Value& v) { return v.is_discarded(); }
inline std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

// A parsed value: members in key byte order, each key once, no positions.
class ValueSource {
public:
    struct Mark {};
    explicit ValueSource(const Value& v) : v_(&v) {}

    Shape shape() const { return v_->is_object() ? Shape::object : v_->is_array() ? Shape::array : Shape::other; }
    ReadResult<bool> take_null() const { return v_->is_null(); }
    template <typename T>
    ReadResult<T> scalar() const {
        return read_scalar<T>(*v_);
    }
    std::string wrong_kind(std::string_view expected) const { return invalid_type(*v_, expected); }
    Mark last() const { return {}; }
    std::string located(Mark, std::string msg) const { return msg; }
    size_t size_hint() const { return v_->size(); }

    class Elements {
    public:
        explicit Elements(const Value& a) : a_(&a) {}
        ReadResult<bool> next() const { return i_ < a_->size(); }
        ValueSource element() { return ValueSource((*a_)[i_++]); }
        ReadResult<void> skip() {
            ++i_;
            return {};
        }
        size_t count() const { return i_; }

    private:
        const Value* a_;
        size_t i_ = 0;
    };
    class Members {
    public:
        explicit Members(const Value& o) : it_(o.begin()), end_(o.end()) {}
        ReadResult<std::optional<std::string_view>> next() {
            if (started_) ++it_;
            started_ = true;
            if (it_ == end_) return std::nullopt;
            return std::string_view(it_.key());
        }
        Mark key_mark() const { return {}; }
        bool repeated() const { return is_repeated_key(*it_); }
        ValueSource value() const { return ValueSource(*it_); }
        ReadResult<void> skip_value() const { return {}; }

    private:
        Value::const_iterator it_, end_;
        bool started_ = false;
    };
    ReadResult<Elements> elements() const { return Elements(*v_); }
    ReadResult<Members> members() const { return Members(*v_); }

private:
    const Value* v_;
};

// ---- readers over any source ------------------------------------------------
template <typename T, Source S>
ReadResult<T> read_from(S src);
template <Record R, Source S>
ReadResult<R> read_record_from(S src);

template <typename T, Source S>
ReadResult<T> read_list_from(S src) {
    using E = typename T::value_type;
    if (src.shape() != Shape::array) return read_error(src.wrong_kind("a sequence"));
    auto elements = TRY(src.elements());
    T out;
    // Never reserve more than 1 MiB before the elements are read.
    constexpr size_t cap = sizeof(E) == 0 ? 1 : (1048576 / sizeof(E));
    out.reserve(std::min(src.size_hint(), cap));
    while (TRY(elements.next())) out.push_back(TRY(read_from<E>(elements.element())));
    return out;
}

template <typename T, Source S>
ReadResult<T> read_from(S src) {
    if constexpr (is_optional<T>::value) {
        if (TRY(src.take_null())) return T{};
        return T{TRY(read_from<typename T::value_type>(src))};
    } else if constexpr (is_vector<T>::value) {
        return read_list_from<T>(src);
    } else if constexpr (Record<T>) {
        return read_record_from<T>(src);
    } else {
        return src.template scalar<T>();
    }
}

template <typename T>
ReadResult<T> read(const Value& v) {
    // A file's bytes the transport kept as such (json_args.hpp).
    if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
        if (v.is_binary()) return std::vector<std::uint8_t>(v.get_binary().begin(), v.get_binary().end());
    return read_from<T>(ValueSource(v));
}

// As read<T>, but a text or a file's bytes is moved out of `v` (left
// empty) instead of copied: a call's arguments are read once, and a
// statement or an upload of megabytes is then held once. A free map is
// still copied, as its depth check goes with the copy.
template <typename T>
ReadResult<T> read_taking(Value& v) {
    if constexpr (std::is_same_v<T, std::string>) {
        return read_string(std::move(v));
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        if (v.is_binary()) return std::move(static_cast<std::vector<std::uint8_t>&>(v.get_binary()));
        return read<T>(v);
    } else {
        return read<T>(v);
    }
}

namespace detail {
std::string length_expectation(std::string_view name, size_t n);
}  // namespace detail

template <Record R, Source S>
ReadResult<R> read_record_from(S src) {
    const auto& fields = RecordTraits<R>::fields();
    constexpr size_t n = field_count<R>();
    static_assert(n <= 128);
    constexpr std::string_view name = RecordTraits<R>::name;
    R rec{};
    std::optional<std::string> err;

    if (src.shape() == Shape::object) {
        auto members = TRY(src.members());
        std::bitset<128> seen;
        // A parsed Value yields its members sorted by key bytes, so when several
        // are wrong the error names the key that sorts first, a key its text
        // gave twice marked as such; text yields them in its own order.
        while (auto key = TRY(members.next())) {
            bool known = false;
            detail::for_each_indexed(fields, [&](const auto& f, auto idx) {
                if (known || f.key != *key) return;
                known = true;
                if (seen.test(idx) || members.repeated()) {
                    err = src.located(members.key_mark(), duplicate_field(f.key));
                    return;
                }
                seen.set(idx);
                auto r = read_from<std::decay_t<decltype(rec.*(f.member))>>(members.value());
                if (!r) err = std::move(r.error());
                else rec.*(f.member) = std::move(*r);
            });
            if (err) return read_error(std::move(*err));
            if (!known) TRY(members.skip_value());
        }
        detail::for_each_indexed(fields, [&](const auto& f, auto idx) {
            if (err || seen.test(idx)) return;
            if (f.presence == Presence::Default) rec.*(f.member) = f.default_value;
            else if (f.presence == Presence::Required)
                err = src.located(src.last(), fmt::format("missing field `{}`", f.key));
        });
        if (err) return read_error(std::move(*err));
        return rec;
    }
    // A record of an outside format that has no positional form.
    constexpr bool objects_only = requires { RecordTraits<R>::objects_only; };
    if (!objects_only && src.shape() == Shape::array) {
        auto elements = TRY(src.elements());
        bool more = true;  // the array has not ended yet
        detail::for_each_indexed(fields, [&](const auto& f, auto idx) {
            if (err) return;
            if (more) {
                auto m = elements.next();
                if (!m) return void(err = std::move(m.error()));
                more = *m;
            }
            if (!more) {
                if (f.presence == Presence::Default) rec.*(f.member) = f.default_value;
                else
                    err = src.located(src.last(), fmt::format("invalid length {}, expected {}", decltype(idx)::value,
                                                              detail::length_expectation(name, n)));
                return;
            }
            auto r = read_from<std::decay_t<decltype(rec.*(f.member))>>(elements.element());
            if (!r) err = std::move(r.error());
            else rec.*(f.member) = std::move(*r);
        });
        if (err) return read_error(std::move(*err));
        if (more) {
            while (TRY(elements.next())) TRY(elements.skip());
            if (elements.count() > n)
                return read_error(src.located(
                    src.last(), fmt::format("invalid length {}, expected fewer elements in array", elements.count())));
        }
        return rec;
    }
    return read_error(src.wrong_kind(fmt::format("struct {}", name)));
}

template <Record R>
ReadResult<R> read_record(const Value& v) {
    return read_record_from<R>(ValueSource(v));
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
    } else if constexpr (std::is_same_v<T, Money>) {
        w.number(v.units());
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        w.string(std::string_view(v));
    } else if constexpr (std::is_same_v<T, Value>) {
        w.value(v);
    } else if constexpr (StoredEnum<T>) {
        w.string(enum_text(v));
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        w.bytes(v);  // files of megabytes: written without a call per byte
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

// A record written in two parts around one of its lists, for a list too
// long to hold: `write_record_open` writes the fields before the list and
// opens it, the caller writes the elements as they come, and
// `write_record_close` closes it and writes the fields after it. The text
// is what write_record gives the whole record.
template <Record R, typename E>
void write_record_open(Writer& w, const R& rec, std::vector<E> R::* list) {
    w.begin_object();
    bool before = true;
    detail::for_each_indexed(RecordTraits<R>::fields(), [&](const auto& f, auto) {
        if (!before) return;
        w.key(f.key);
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f.member)>, std::vector<E> R::*>) {
            if (f.member == list) {
                before = false;
                w.begin_array();
                return;
            }
        }
        write(w, rec.*(f.member));
    });
}

template <Record R, typename E>
void write_record_close(Writer& w, const R& rec, std::vector<E> R::* list) {
    w.end_array();
    bool after = false;
    detail::for_each_indexed(RecordTraits<R>::fields(), [&](const auto& f, auto) {
        if (after) {
            w.key(f.key);
            write(w, rec.*(f.member));
        } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f.member)>, std::vector<E> R::*>) {
            after = f.member == list;
        }
    });
    w.end_object();
}

template <typename T>
std::string to_json_text(const T& v) {
    Writer w;
    write(w, v);
    return w.take();
}

}  // namespace corvanta::json
