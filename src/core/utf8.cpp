/*
 * Walks UTF-8 text by byte index and writes code points back as bytes. The walking loops move on
 * by the decoded length, which is at least 1 even for ill-formed bytes, so each walk ends. ASCII
 * is settled before decode_multibyte is reached; validation, repair, trimming and counting share
 * its verdict, so they agree on where a bad sequence ends.
 */
#include "core/utf8.hpp"

namespace corvanta::utf8 {

Decoded decode_multibyte(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t need;
    char32_t cp;
    // The range the second byte may take narrows for E0, ED, F0 and F4, so
    // overlong forms, surrogates and values past U+10FFFF are refused at the
    // byte where they go wrong.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        // No sequence starts with these bytes: 80 to BF only continue one, C0 and C1 could only
        // begin overlong forms, and F5 and up would pass U+10FFFF.
        return {kReplacement, 1, false};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return {kReplacement, k, false, true};
        auto b = static_cast<unsigned char>(s[i + k]);
        // The offending byte is left unconsumed, since it may start a character of its own: E2 41
        // gives a length of 1, and the 41 is then read as "A".
        if (b < lo || b > hi) return {kReplacement, k, false};
        // Only the second byte has a narrowed range; later ones take the full 80 to BF.
        lo = 0x80;
        hi = 0xBF;
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, need + 1, true};
}

std::optional<InvalidSequence> first_invalid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        Decoded d = decode_multibyte(s, i);
        if (!d.ok) return InvalidSequence{i, d.len, d.truncated};
        i += d.len;
    }
    return std::nullopt;
}

std::string to_valid(std::string_view s) {
    if (is_valid(s)) return std::string(s);
    std::string out;
    // The spare bytes are for growth: one bad byte becomes the three bytes of U+FFFD.
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        Decoded d = decode(s, i);
        if (d.ok) out.append(s.substr(i, d.len));
        else append(out, kReplacement);
        i += d.len;
    }
    return out;
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_white_space(char32_t cp) {
    if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
    switch (cp) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim(std::string_view s) {
    // A begin equal to s.size() means no visible character has been met yet. The end moves only
    // past visible characters, so inner blanks stay and trailing ones fall off. The result is a
    // view into the caller's text.
    std::size_t begin = s.size(), end = 0;
    for (std::size_t i = 0; i < s.size();) {
        Decoded d = decode(s, i);
        if (d.ok && is_white_space(d.cp)) {
            i += d.len;
            continue;
        }
        if (begin == s.size()) begin = i;
        i += d.len;
        end = i;
    }
    return begin == s.size() ? std::string_view{} : s.substr(begin, end - begin);
}

std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) i += decode(s, i).len;
    return n;
}

}  // namespace corvanta::utf8
