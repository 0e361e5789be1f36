/*
 * Turns one parsed JSON value into a C++ scalar, string, map or enum index, or into an error text
 * the caller can pass on. Each reader tests the kind of the value first: a wrong kind goes through
 * `invalid_type`, which words the value with `describe`, while a right kind with an unusable
 * content goes through `invalid_value`. The templates in the header call these readers for the
 * leaves of records and lists. Nothing here keeps state between calls.
 */
#include "core/json_read.hpp"

namespace corvanta::json {

namespace {
void append_debug_string(std::string& out, const std::string& s) {
    out += '"';
    for (char ch : s) {
        // Where char is signed, a UTF-8 byte would be negative and pass the `c < 0x20` test below
        // as a control character.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
                else out += ch;
        }
    }
    out += '"';
}
}  // namespace

std::string describe(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null:
            return "null";
        case Value::value_t::boolean:
            return fmt::format("boolean `{}`", v.get<bool>());
        case Value::value_t::number_integer:
            return fmt::format("integer `{}`", v.get<std::int64_t>());
        case Value::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case Value::value_t::number_float:
            return fmt::format("floating point `{}`", format_number(v.get<double>()));
        case Value::value_t::string: {
            std::string out = "string ";
            append_debug_string(out, v.get_ref<const std::string&>());
            return out;
        }
        case Value::value_t::array:
            return "sequence";
        case Value::value_t::object:
            return "map";
        default:
            return "null";
    }
}

std::string invalid_type(const Value& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

// Takes text already worded, not a Value, because callers also use it for things `describe` would
// put differently, such as "map".
std::string invalid_value(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

ReadResult<std::int64_t> read_i64(const Value& v) {
    // The unsigned test has to come first: nlohmann's `is_number_integer()` is also true for
    // unsigned numbers, and reading 9223372036854775808 as int64 would turn it negative instead of
    // refusing it.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return read_error(invalid_value(fmt::format("integer `{}`", u), "i64"));
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return read_error(invalid_type(v, "i64"));
}

ReadResult<std::int32_t> read_i32(const Value& v) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // 3000000000 is above 2147483647, so it gives "invalid value: integer `3000000000`,
        // expected i32".
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return read_error(invalid_value(fmt::format("integer `{}`", u), "i32"));
        return static_cast<std::int32_t>(u);
    }
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
            return read_error(invalid_value(fmt::format("integer `{}`", i), "i32"));
        return static_cast<std::int32_t>(i);
    }
    return read_error(invalid_type(v, "i32"));
}

ReadResult<std::uint64_t> read_u64(const Value& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // Only signed storage gets here. The parser stores non-negative numbers as unsigned, so from
    // text this is a negative number; a Value built in code may hold a positive one.
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i < 0) return read_error(invalid_value(fmt::format("integer `{}`", i), "usize"));
        return static_cast<std::uint64_t>(i);
    }
    return read_error(invalid_type(v, "usize"));
}

ReadResult<std::uint8_t> read_u8(const Value& v) {
    if (v.is_number_unsigned() || v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        // A number above the int64 range comes out of the conversion negative, so 256 stands in
        // for everything too large. The message prints `v.dump()`, not `i`, and so shows the
        // number as given.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > 255) i = 256;
        if (i < 0 || i > 255) return read_error(invalid_value(fmt::format("integer `{}`", v.dump()), "u8"));
        return static_cast<std::uint8_t>(i);
    }
    return read_error(invalid_type(v, "u8"));
}

ReadResult<double> read_f64(const Value& v) {
    if (v.is_number_float()) return v.get<double>();
    // Whole numbers are accepted too; beyond 2^53 they may be rounded, as 9007199254740993 becomes
    // 9007199254740992.
    if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
    return read_error(invalid_type(v, "f64"));
}

ReadResult<std::string> read_string(const Value& v) {
    if (v.is_string()) return v.get<std::string>();
    return read_error(invalid_type(v, "a string"));
}

ReadResult<std::string> read_string(Value&& v) {
    // Leaves `v` a string with its text moved out, so the caller must not read it again.
    if (v.is_string()) return std::move(v.get_ref<std::string&>());
    return read_string(std::as_const(v));
}

ReadResult<bool> read_bool(const Value& v) {
    if (v.is_boolean()) return v.get<bool>();
    return read_error(invalid_type(v, "a boolean"));
}

namespace {
// Refuses arrays or objects in `v` (itself the first level) that reach the
// depth limit, and a key given twice, whose value is gone. Walked without
// recursion: a value from outside can be nested far deeper than a thread's
// stack allows to copy or write it.
ReadResult<void> check_map(const Value& v) {
    // Holds pointers into `v`, which stays unchanged during the walk, each with its level.
    std::vector<std::pair<const Value*, size_t>> open{{&v, 1}};
    while (!open.empty()) {
        auto [x, depth] = open.back();
        open.pop_back();
        // The outermost map is level 1, so 127 nested levels pass and the 128th is refused, even
        // if it is empty.
        if (depth >= kDepthLimit) return read_error("recursion limit exceeded");
        for (auto it = x->begin(); it != x->end(); ++it) {
            // `key()` is valid only on an object's iterator. That holds because the argument
            // parser puts the mark in place of an object member, not of an array element.
            if (is_repeated_key(*it)) return read_error(duplicate_field(it.key()));
            if (it->is_structured()) open.emplace_back(&*it, depth + 1);
        }
    }
    return {};
}
}  // namespace

ReadResult<Value> read_map(const Value& v) {
    if (!v.is_object()) return read_error(invalid_type(v, "a map"));
    // Must run before the copy below, which recurses once per level.
    TRY(check_map(v));
    return v;
}

ReadResult<Value> read_map(Value&& v) {
    if (v.is_object()) return std::move(v);
    return read_map(std::as_const(v));
}

std::string enum_expectation(const std::string_view* texts, size_t n) {
    if (n == 1) return fmt::format("`{}`", texts[0]);
    if (n == 2) return fmt::format("`{}` or `{}`", texts[0], texts[1]);
    std::string out = "one of ";
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", texts[i]);
    }
    return out;
}

// Accepts "a" or {"a": null} and returns the position in `texts`. `read_scalar` casts that
// position to the enum, so the texts must stand in the order of the enum's values.
ReadResult<size_t> read_enum_index(const Value& v, const std::string_view* texts, size_t n) {
    auto match = [&](const std::string& s) -> ReadResult<size_t> {
        for (size_t i = 0; i < n; ++i)
            if (texts[i] == s) return i;
        return read_error(fmt::format("unknown variant `{}`, expected {}", s, enum_expectation(texts, n)));
    };
    if (v.is_string()) return match(v.get_ref<const std::string&>());
    if (v.is_object()) {
        // For an empty object this is the end iterator; the size test below comes first so that it
        // is not dereferenced.
        auto it = v.begin();
        // One key given twice is a map of two keys, as read from text.
        if (v.size() != 1 || is_repeated_key(*it)) return read_error(invalid_value("map", "map with a single key"));
        // The name is checked before its value, so an unknown name is the error reported when both
        // are wrong.
        auto r = match(it.key());
        if (!r) return r;
        if (!it.value().is_null()) return read_error(invalid_type(it.value(), "unit"));
        return r;
    }
    return read_error(invalid_type(v, "string or map"));
}

namespace detail {
// `n` is the number of fields the record has, not the number received.
std::string length_expectation(std::string_view name, size_t n) {
    return fmt::format("struct {} with {} element{}", name, n, n == 1 ? "" : "s");
}
}  // namespace detail

}  // namespace corvanta::json
