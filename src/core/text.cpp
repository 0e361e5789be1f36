/*
 * Turns spreadsheet cells into text, reads integers out of text, cuts text into pieces or lines,
 * and compares text without regard to case. The functions keep no state between calls. Both
 * case-insensitive comparisons rest on to_lower_full and lower only one side themselves, so the
 * other side must already have been through the same mapping. Within it, pure ASCII takes a short
 * path. Other text is decoded to code points, because the form of a sigma depends on its
 * neighbours, and is then mapped one character at a time and encoded again.
 */
#include "core/text.hpp"

#include "core/utf8.hpp"

#include <fmt/format.h>

#include <charconv>

namespace corvanta::text {

// ---- cells

std::string cell_to_string(const Cell& cell) {
    // One overload for each alternative of Cell, so the visit picks by the type held: a bool gives
    // "true" and never "1".
    struct Text {
        std::string operator()(const CellOther&) const { return {}; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const {
            // Shortest round-trip digits in plain decimal; a double's plain
            // form never needs more than about 330 characters.
            char buf[400];
            auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
            return std::string(buf, res.ptr);
        }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
    };
    return std::visit(Text{}, cell);
}

// One text per cell, "" included, so positions in the result match the columns of the row.
std::vector<std::string> cell_to_string(std::span<const Cell> row) {
    std::vector<std::string> out;
    out.reserve(row.size());
    for (const Cell& c : row) out.push_back(cell_to_string(c));
    return out;
}

// ---- numbers in text

std::optional<std::int32_t> parse_i32(std::string_view text) {
    // Trimming comes before the sign is read, so " -5 " gives -5, while "- 5" is refused at the
    // space after the sign.
    std::string_view t = utf8::trim(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // Catches blank text and a lone sign alike.
    if (t.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // The bound is one above INT32_MAX because the sign is applied later: "-2147483648" has to
        // get through with its digits at 2147483648. The same digits without a minus are refused
        // by the range check below.
        if (v > std::int64_t{INT32_MAX} + 1) return std::nullopt;  // no overflow on long runs
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// The views point into the caller's text, which must outlive them. Empty text gives no lines, and
// "a\n\nb" gives "a", "" and "b".
std::vector<std::string_view> lines_next(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // A last line without a line feed is taken whole, so a carriage return at its end
            // stays.
            out.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

// There is always at least one piece: "" gives one empty text, and "a, b," gives "a", "b" and "".
std::vector<std::string> split_trimmed(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        out.emplace_back(utf8::trim(text.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// ---- lower case

namespace {

// The simple lower-case mapping of the covered blocks; other characters
// map to themselves.
char32_t lower_simple(char32_t c) {
    // For blocks where capitals sit on even code points with the small letter right after: 0x100
    // gives 0x101, and 0x101 stays. odd_up serves the runs where the capital is odd.
    auto even_up = [c] { return c % 2 == 0 ? c + 1 : c; };  // pairs upper, lower
    auto odd_up = [c] { return c % 2 == 1 ? c + 1 : c; };
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    // 0xD7 is the multiplication sign, which lies among the capitals but has no lower case.
    if (c < 0x100) return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? c + 32 : c;
    if (c < 0x180) {  // Latin Extended-A
        if (c == 0x178) return 0xFF;
        // The gaps are deliberate: 0x130 is handled in to_lower_full, and 0x131, 0x138 and 0x149
        // are small letters already.
        if (c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return even_up();
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return odd_up();
        return c;
    }
    if (c >= 0x370 && c < 0x400) {  // Greek and Coptic
        if (c == 0x370 || c == 0x372 || c == 0x376) return c + 1;
        if (c == 0x37F) return 0x3F3;
        if (c == 0x386) return 0x3AC;
        if (c >= 0x388 && c <= 0x38A) return c + 37;
        if (c == 0x38C) return 0x3CC;
        if (c == 0x38E || c == 0x38F) return c + 63;
        // 0x3A2 is left out because no character is assigned there.
        if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
        if (c == 0x3CF) return 0x3D7;
        if (c >= 0x3D8 && c <= 0x3EF) return even_up();
        if (c == 0x3F4) return 0x3B8;
        if (c == 0x3F7) return 0x3F8;
        if (c == 0x3F9) return 0x3F2;
        if (c == 0x3FA) return 0x3FB;
        if (c >= 0x3FD) return c - 130;
        return c;
    }
    if (c >= 0x400 && c < 0x530) {  // Cyrillic and Cyrillic Supplement
        if (c <= 0x40F) return c + 80;
        if (c <= 0x42F) return c + 32;
        if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || c >= 0x4D0) return even_up();
        // This capital's partner lies at the end of the run, not beside it, which shifts the pairs
        // that follow: 0x4C1 goes with 0x4C2, so they need odd_up until 0x4D0.
        if (c == 0x4C0) return 0x4CF;
        if (c >= 0x4C1 && c <= 0x4CE) return odd_up();
        return c;
    }
    if (c >= 0x531 && c <= 0x556) return c + 48;  // Armenian
    if (c == 0x2126) return 0x3C9;                 // Ohm sign
    if (c == 0x212A) return 'k';                   // Kelvin sign
    if (c == 0x212B) return 0xE5;                  // Angstrom sign
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;  // fullwidth Latin
    return c;
}

// Letters with case, for the final-sigma context (covered blocks only).
bool is_cased(char32_t c) {
    // Small letters count as well as capitals, since is_final_sigma looks at the original
    // characters around the sigma. The ranges also reach past what lower_simple converts, such as
    // 0x1F00 to 0x1FFF.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
    if ((c >= 0xC0 && c <= 0x24F) && c != 0xD7 && c != 0xF7) return true;
    if ((c >= 0x370 && c <= 0x373) || c == 0x376 || c == 0x377 || (c >= 0x37B && c <= 0x37D) || c == 0x37F ||
        c == 0x386 || (c >= 0x388 && c <= 0x3FF && c != 0x3F6))
        return true;
    if ((c >= 0x400 && c <= 0x481) || (c >= 0x48A && c <= 0x52F)) return true;
    if ((c >= 0x531 && c <= 0x556) || (c >= 0x561 && c <= 0x587)) return true;
    if (c >= 0x1F00 && c <= 0x1FFF) return true;
    return c == 0x2126 || c == 0x212A || c == 0x212B || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

// Punctuation and combining marks that do not end a word for the sigma rule: in "ΑΣ'Α" the
// apostrophe is passed over, the second Α is found, and the sigma is not final.
bool is_case_ignorable(char32_t c) {
    switch (c) {
        case 0x27:
        case 0x2E:
        case 0x3A:
        case 0x5E:
        case 0x60:
        case 0xA8:
        case 0xAD:
        case 0xAF:
        case 0xB4:
        case 0xB7:
        case 0xB8:
        case 0x2018:
        case 0x2019:
        case 0x2024:
            return true;
        default:
            return (c >= 0x300 && c <= 0x36F) || (c >= 0x483 && c <= 0x489);
    }
}

// Capital sigma becomes final sigma after a cased letter and not before
// one (case-ignorable characters passed over on both sides).
bool is_final_sigma(const std::vector<char32_t>& cps, std::size_t i) {
    std::size_t k = i;
    while (k > 0 && is_case_ignorable(cps[k - 1])) --k;
    // A sigma with no letter before it, such as one standing alone, takes the ordinary form 0x3C3.
    if (k == 0 || !is_cased(cps[k - 1])) return false;
    k = i + 1;
    while (k < cps.size() && is_case_ignorable(cps[k])) ++k;
    // The end of the text or an uncased character such as a space or digit ends the word, so the
    // last letter of "ΟΔΟΣ" becomes 0x3C2.
    return k == cps.size() || !is_cased(cps[k]);
}

}  // namespace

std::string to_lower_full(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool ascii = true;
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // as ASCII.
    for (char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii) {
        for (char ch : text) out += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
        return out;
    }
    std::vector<char32_t> cps;
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        cps.push_back(d.cp);
        // The step is the length decode reports, which must be at least 1 for the loop to end.
        i += d.len;
    }
    for (std::size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        // Handled here because it yields two code points, and lower_simple can return only one.
        if (c == 0x130) {  // İ: i followed by a combining dot above
            out += 'i';
            utf8::append(out, 0x307);
        } else if (c == 0x3A3) {
            utf8::append(out, is_final_sigma(cps, i) ? 0x3C2 : 0x3C3);
        } else {
            utf8::append(out, lower_simple(c));
        }
    }
    return out;
}

// The arguments are not interchangeable: a key containing 'A' to 'Z' matches nothing, because the
// lowered candidate never has those letters.
bool eq_ignore_case(std::string_view key, std::string_view candidate) { return to_lower_full(candidate) == key; }

std::optional<ColumnMatch> find_column_index(std::span<const std::string> headers,
                                             std::span<const std::string> lower_headers,
                                             std::string_view preset_source_header,
                                             std::string_view preset_target_field) {
    std::string wanted = to_lower_full(preset_source_header);
    // The two lists run in parallel: the match is made in lower_headers, and the same index picks
    // the original spelling from headers. The loop stops at the shorter list, and of duplicate
    // headers the leftmost wins.
    for (std::size_t i = 0; i < lower_headers.size() && i < headers.size(); ++i)
        if (lower_headers[i] == wanted) return ColumnMatch{i, headers[i], std::string(preset_target_field)};
    return std::nullopt;
}

}  // namespace corvanta::text
