/*
 * Writes Values as JSON text by appending to a string the caller owns, so nested values share one
 * buffer. append_value picks the form by type and recurses into containers, sending strings and
 * keys through append_escaped and doubles through append_number. The indented writer lays out only
 * non-empty containers and leaves everything else to append_value. Byte arrays have their own path
 * that builds no Value. No function returns a failure; what has no JSON form is written as null.
 */
#include "core/json_write.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace corvanta::json {

// A finite result has a point or an exponent, so TextParser reads it back as a double and not as
// an integer: 3 is written as 3.0.
void append_number(std::string& out, double v) {
    // JSON has no notation for NaN or the infinities.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Zero lies below the range for plain notation and would otherwise come out as 0e+0. -0.0 also
    // compares equal to 0, so signbit tells them apart.
    if (v == 0) {
        out += std::signbit(v) ? "-0.0" : "0.0";
        return;
    }
    // Shortest round-trip digits come from to_chars; the layout is ours.
    // Worked in buffers on the stack: a report writes tens of thousands.
    char buf[64];
    // With no precision given, to_chars writes the fewest digits that read back to the same
    // double, at most 17, so the buffers have room to spare.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    auto e_pos = sci.find('e');
    char digit_buf[32];
    size_t count = 0;
    // Splits the number into bare digits and a power of ten: 1234.5 arrives as 1.2345e+03 and
    // leaves as digits 12345 with exponent 3.
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digit_buf[count++] = c;
    // from_chars takes a minus sign but not the plus that to_chars writes.
    std::string_view exponent_text = sci.substr(e_pos + 1);
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    while (count > 1 && digit_buf[count - 1] == '0') --count;
    const std::string_view digits(digit_buf, count);

    if (negative) out += '-';
    double mag = std::fabs(v);
    // Plain notation from 0.00001 up to, but not including, 1e16; exponent notation outside that.
    if (mag >= 1e-5 && mag < 1e16) {
        // Three layouts follow. 0.00125 has digits 125 and point -2, giving "0." + "00" + "125".
        // 1500 has digits 15 and point 4, giving "15" + "00" + ".0". 12.5 has digits 125 and point
        // 2, so the point goes inside.
        int point = exponent + 1;  // digits before the decimal point
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-point), '0');
            out += digits;
        } else if (static_cast<size_t>(point) >= digits.size()) {
            out += digits;
            out.append(static_cast<size_t>(point) - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<size_t>(point));
            out += '.';
            out += digits.substr(static_cast<size_t>(point));
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        // The sign is written in both directions and the exponent is not padded: 1e-7, 1.5e+300.
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        out += std::to_string(std::abs(exponent));
    }
}

std::string format_number(double v) {
    std::string s;
    append_number(s, v);
    return s;
}

void append_escaped(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    // Runs of characters that need no escape go in whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters. As unsigned they are copied unchanged, so the output is valid UTF-8 only if
        // the input is.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // The pending run goes out before the escape to keep the order, and the next run starts
        // after the escaped byte.
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case 0x08:
                out += "\\b";
                break;
            case 0x09:
                out += "\\t";
                break;
            case 0x0A:
                out += "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case 0x0D:
                out += "\\r";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    // The rest after the last escape, or the whole text when there was none.
    out.append(text, run, text.size() - run);
    out += '"';
}

void append_byte_array(std::string& out, std::span<const std::uint8_t> bytes) {
    // Each byte's digits and comma from a table: a 10 MB file is 35 MB of
    // text, written in one pass into a buffer sized for the worst case.
    static const auto table = [] {
        std::array<std::array<char, 4>, 256> t{};  // digits, then their count
        for (int b = 0; b < 256; ++b) {
            std::string d = std::to_string(b);
            for (std::size_t i = 0; i < d.size(); ++i) t[b][i] = d[i];
            // A number, not a digit character: 7 is stored as '7' with count 1, 200 as '2', '0',
            // '0' with count 3.
            t[b][3] = static_cast<char>(d.size());
        }
        return t;
    }();
    std::size_t start = out.size();
    // Three digits and a comma per byte, plus the brackets. The bytes 7 and 255 reserve 10
    // characters, "[7,255]" uses 7, and the last resize cuts the rest. `bytes` must not lie inside
    // `out`, whose storage may move here.
    out.resize(start + bytes.size() * 4 + 2);
    char* p = out.data() + start;
    *p++ = '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) *p++ = ',';
        const auto& e = table[bytes[i]];
        for (int k = 0; k < e[3]; ++k) *p++ = e[k];
    }
    *p++ = ']';
    out.resize(static_cast<std::size_t>(p - out.data()));
}

// Adds no whitespace. Members come out in the order the object iterates them.
void append_value(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::value_t::null:
            out += "null";
            break;
        case Value::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case Value::value_t::number_integer:
            out += std::to_string(v.get<std::int64_t>());
            break;
        // Kept apart from the signed case, because values above the int64 maximum would not
        // survive it.
        case Value::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            break;
        case Value::value_t::number_float:
            append_number(out, v.get<double>());
            break;
        case Value::value_t::string:
            append_escaped(out, v.get_ref<const std::string&>());
            break;
        case Value::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ',';
                first = false;
                append_value(out, e);
            }
            out += ']';
            break;
        }
        case Value::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [k, e] : v.items()) {
                if (!first) out += ',';
                first = false;
                append_escaped(out, k);
                out += ':';
                append_value(out, e);
            }
            out += '}';
            break;
        }
        // Null keeps the surrounding text well-formed for a kind not listed above.
        default:
            out += "null";
            break;
    }
}

// `level` is the depth of the line the value starts on, and the caller has already indented that
// line. In {"a":[1]} from level 0, the key gets two spaces, the 1 four, and the closing square
// bracket two.
void append_value_indented(std::string& out, const Value& v, int level) {
    auto indent = [&](int l) { out.append(static_cast<size_t>(l) * 2, ' '); };
    if (v.is_array() && !v.empty()) {
        out += "[\n";
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ",\n";
            first = false;
            indent(level + 1);
            append_value_indented(out, e, level + 1);
        }
        out += '\n';
        indent(level);
        out += ']';
    } else if (v.is_object() && !v.empty()) {
        out += "{\n";
        bool first = true;
        for (const auto& [k, e] : v.items()) {
            if (!first) out += ",\n";
            first = false;
            indent(level + 1);
            append_escaped(out, k);
            out += ": ";
            append_value_indented(out, e, level + 1);
        }
        out += '\n';
        indent(level);
        out += '}';
    } else {
        // Empty containers land here as well and stay on one line as [] or {}.
        append_value(out, v);
    }
}

std::string to_text(const Value& v) {
    std::string s;
    append_value(s, v);
    return s;
}

}  // namespace corvanta::json
