/*
 * Reads amounts in layers, each taking off one kind of notation. A statement's trailing side mark
 * goes first, then currency signs and code, then the sign or parentheses, and read_digits converts
 * the bare figure, with ungroup_thousands checking any commas. A refusal at any layer comes back
 * as nullopt, and the sign is applied only after the digits have been read.
 */
#include "core/written_number.hpp"

#include "core/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace corvanta {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool iequals_usd(std::string_view s) {
    // Setting bit 0x20 folds an ASCII capital to its small letter, so "USD", "usd" and "Usd" all
    // match.
    return s.size() == 3 && (s[0] | 0x20) == 'u' && (s[1] | 0x20) == 's' && (s[2] | 0x20) == 'd';
}

// A currency code written before or after the figure.
std::string_view without_code(std::string_view t) {
    // At most one code is removed, so "USD 5 USD" keeps letters and is refused by read_digits.
    if (t.size() > 3 && iequals_usd(t.substr(t.size() - 3))) return utf8::trim(t.substr(0, t.size() - 3));
    if (t.size() > 3 && iequals_usd(t.substr(0, 3))) return utf8::trim(t.substr(3));
    return t;
}

// Digits with at most one point and at least one digit; commas only as
// the whole part's thousands separators.
std::optional<double> read_digits(std::string_view s) {
    if (s.contains(',')) {
        // Without a point this is the full length, so the whole text is checked as the whole part
        // and the fraction added back below is empty.
        const std::size_t point = std::min(s.find('.'), s.size());
        if (s.find(',', point) != std::string_view::npos) return std::nullopt;
        auto whole = ungroup_thousands(s.substr(0, point));
        if (!whole) return std::nullopt;
        // The rebuilt text has no comma, so this recurses only once: "1,234.56" becomes "1234"
        // plus ".56".
        return read_digits(*whole + std::string(s.substr(point)));
    }
    // This scan also keeps out forms that from_chars itself would accept, such as a minus sign,
    // "inf" or "nan". That is why a second sign, as in "--5" or "(-5)", is refused.
    bool digit = false;
    int points = 0;
    for (char c : s) {
        if (is_digit(c)) digit = true;
        else if (c == '.') ++points;
        else return std::nullopt;
    }
    if (!digit || points > 1) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::string> ungroup_thousands(std::string_view whole) {
    std::string digits;
    std::size_t group = 0;  // digits since the last comma
    bool grouped = false;
    for (char c : whole) {
        if (c == ',') {
            // One to three digits before the first comma, exactly three after
            // it; a first group with a leading zero ("0,500") groups nothing.
            if (group == 0 || group > 3 || (grouped && group != 3)) return std::nullopt;
            // No comma has passed yet, so this is the first digit of the text; the check above
            // ensures that group is at least 1 and the index valid.
            if (!grouped && digits[digits.size() - group] == '0') return std::nullopt;
            grouped = true;
            group = 0;
        } else if (is_digit(c)) {
            digits += c;
            ++group;
        } else {
            return std::nullopt;
        }
    }
    // The last group has no comma after it to check it, so "1,23" is refused here, as is a text
    // without commas.
    if (!grouped || group != 3) return std::nullopt;
    return digits;
}

std::optional<double> read_written_number(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '$') continue;
        // Near the end substr gives a shorter piece, which simply fails to match. The signs are
        // matched as whole byte sequences, and the loop's own increment skips their last byte.
        if (text.substr(i, 2) == "\xC2\xA3") {  // £
            ++i;
            continue;
        }
        if (text.substr(i, 3) == "\xE2\x82\xAC") {  // €
            i += 2;
            continue;
        }
        kept += c;
    }
    // The view points into kept, which must stay unchanged from here on. Since the code comes off
    // before the parentheses are looked for, "(40.00) USD" reads as -40 but "(40.00 USD)" is
    // refused.
    std::string_view t = without_code(utf8::trim(kept));
    bool negative = false;
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
        t = utf8::trim(t.substr(1, t.size() - 2));
        negative = true;
    } else if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    auto v = read_digits(t);
    if (!v) return std::nullopt;
    return negative ? -*v : *v;
}

std::optional<double> read_statement_amount(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    auto marked = [](std::string_view figure, bool in) -> std::optional<double> {
        figure = utf8::trim(figure);
        // The mark alone decides the sign; with a second one let through, "-5.00 DR" would be
        // negated twice and come out as 5.
        if (figure.empty() || figure.find_first_of("-+()") != std::string_view::npos) return std::nullopt;
        auto v = read_written_number(figure);
        if (!v) return std::nullopt;
        return in ? *v : -*v;
    };
    if (t.size() > 2) {
        const std::string_view mark = t.substr(t.size() - 2);
        const bool cr = (mark[0] | 0x20) == 'c' && (mark[1] | 0x20) == 'r';
        const bool dr = (mark[0] | 0x20) == 'd' && (mark[1] | 0x20) == 'r';
        if (cr || dr) return marked(t.substr(0, t.size() - 2), cr);
    }
    // A lone "-" is too short for this and falls through to read_written_number, which finds no
    // digits and refuses it.
    if (t.size() > 1 && t.back() == '-') return marked(t.substr(0, t.size() - 1), false);
    return read_written_number(t);
}

}  // namespace corvanta
