#pragma once
// UTF-8 reading shared by the collation, the column readers, the validators
// and the text helpers. Ill-formed input never stops a reader: each maximal
// ill-formed subpart reads as one U+FFFD, as the Unicode Standard advises.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t cp;      // the character, or U+FFFD
    std::size_t len;  // bytes consumed (at least 1)
    bool ok;          // false when the bytes were ill-formed
    bool truncated = false;  // ill-formed because the input ended inside
};

Decoded decode_multibyte(std::string_view s, std::size_t i);

// Decodes the character at byte i (i < s.size()).
inline Decoded decode(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1, true};
    return decode_multibyte(s, i);
}

// Where the first ill-formed sequence starts and how many bytes of it there
// are; `incomplete` when the input ends inside the sequence.
struct InvalidSequence {
    std::size_t index;
    std::size_t length;
    bool incomplete;
};
std::optional<InvalidSequence> first_invalid(std::string_view s);
inline bool is_valid(std::string_view s) { return !first_invalid(s); }

// The text with each ill-formed subpart replaced by U+FFFD.
std::string to_valid(std::string_view s);

void append(std::string& out, char32_t cp);

// The Unicode White_Space property.
bool is_white_space(char32_t cp);

// The text without leading and trailing Unicode white space.
std::string_view trim(std::string_view s);
inline bool is_blank(std::string_view s) { return trim(s).empty(); }

// The number of characters (an ill-formed subpart counts as one).
std::size_t count_chars(std::string_view s);

}  // namespace corvanta::utf8
