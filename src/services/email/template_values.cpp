/*
 * Defines how the template language judges, prints and orders JSON values: as a condition, as
 * output text and in a comparison. The three functions keep no state and do not depend on each
 * other; only the comparison uses the number parser.
 */
#include "services/email/template_values.hpp"

#include "services/email/template_scanner.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace corvanta::email::template_language {

namespace {

// A text compared with a number, read as strtod reads it in the "C"
// locale (a sign, decimals, an exponent, hex after "0x", "inf", "nan";
// beyond a double's range it is no number), whatever the process locale: the desktop runs under the user's, and
// under de_DE.UTF-8 strtod reads "1.5" as 1.
std::optional<double> parse_number(const std::string& s) {
    std::string_view t = s;
    if (t.empty() || is_space(t.front())) return std::nullopt;
    // std::from_chars accepts neither a leading "+" nor a "0x" prefix, so both are taken off by
    // hand and the sign is put back at the end. A second sign is refused, or "+-5" would read as
    // -5.
    bool negative = false;
    if (t.front() == '+' || t.front() == '-') {
        negative = t.front() == '-';
        t.remove_prefix(1);
        if (t.empty() || t.front() == '+' || t.front() == '-') return std::nullopt;
    }
    auto format = std::chars_format::general;
    // Or-ing 0x20 turns "X" into "x". "0x1F" gives 31, while a bare "0x" is read as decimal, stops
    // at the "x" and is refused below.
    if (t.size() > 2 && t[0] == '0' && (t[1] | 0x20) == 'x') {
        format = std::chars_format::hex;
        t.remove_prefix(2);
    }
    double d = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d, format);
    // The whole text has to be a number: "12px" stops early and gives none.
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return negative ? -d : d;
}

}  // namespace

bool truthy(const Json& v, bool include_zero) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return v.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: {
            double d = v.get<double>();
            if (include_zero) return !std::isnan(d);
            // std::isnormal is false for zero, NaN, infinity and subnormal numbers. With
            // include_zero only NaN is false.
            return std::isnormal(d);
        }
        case Json::value_t::string:
            // Only the length counts, so the texts "0" and "false" are true.
            return !v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !v.empty();
        default:
            return false;
    }
}

// Arrays are written out recursively and null members leave a gap: [1,["a",null]] becomes "[1, [a,
// ]]". Objects are not expanded.
std::string as_text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return {};
        case Json::value_t::string:
            return v.get<std::string>();
        case Json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        case Json::value_t::array: {
            std::string out = "[";
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) out += ", ";
                out += as_text(v[i]);
            }
            return out + "]";
        }
        case Json::value_t::object:
            return "[object]";
        default:
            return v.dump();
    }
}

// Gives -1, 0 or 1, or nullopt when the pair has no order, as with null, lists or text that is no
// number. Two texts compare by their characters, so "10" comes before "9", while "10" against the
// number 9 is parsed and comes after it.
std::optional<int> compare(const Json& a, const Json& b) {
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.is_number() && b.is_number()) return cmp(a.get<double>(), b.get<double>());
    if (a.is_string() && b.is_string()) return cmp(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
    if (a.is_boolean() && b.is_boolean()) return cmp(int(a.get<bool>()), int(b.get<bool>()));
    if (a.is_number() && b.is_string()) {
        auto n = parse_number(b.get<std::string>());
        if (!n) return std::nullopt;
        return cmp(a.get<double>(), *n);
    }
    if (a.is_string() && b.is_number()) {
        auto n = parse_number(a.get<std::string>());
        if (!n) return std::nullopt;
        return cmp(*n, b.get<double>());
    }
    return std::nullopt;
}

}  // namespace corvanta::email::template_language
