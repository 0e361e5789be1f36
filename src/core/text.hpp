#pragma once
// Small pure text helpers that several subsystems share: spreadsheet cells
// as text, numbers read out of text, lines, case-insensitive comparison and
// import-header matching.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvanta::text {

// A spreadsheet cell as the readers give it. CellOther stands for what has
// no text here: an empty cell, an error value, a date-time, a duration.
struct CellOther {
    bool operator==(const CellOther&) const = default;
};
using Cell = std::variant<CellOther, std::int64_t, double, std::string, bool>;

// Integers in decimal; floats in the shortest text that reads back as the
// same number, never in exponent form and without ".0" when whole
// (1500000.0 -> "1500000"); texts unchanged; "true"/"false"; others "".
std::string cell_to_string(const Cell& cell);
std::vector<std::string> cell_to_string(std::span<const Cell> row);

// The text without Unicode white space around it must be an optional sign
// and ASCII digits within the 32-bit range.
std::optional<std::int32_t> parse_i32(std::string_view text);

// Every piece between separators (empty ones too), each trimmed of Unicode
// white space. `separator` must be an ASCII character.
std::vector<std::string> split_trimmed(std::string_view text, char separator);

// The full Unicode lower-case mapping, including İ -> "i̇" and the final
// form of sigma. Covered by code: ASCII, Latin-1 Supplement, Latin
// Extended-A, Greek and Coptic, Cyrillic and Cyrillic Supplement, Armenian,
// the Kelvin, Ohm and Angstrom signs, and fullwidth Latin letters; other
// characters are kept as they are.
std::string to_lower_full(std::string_view text);

// The candidate lower-cased (to_lower_full) equals the key byte for byte;
// the key is not converted and nothing is trimmed.
bool eq_ignore_case(std::string_view key, std::string_view candidate);

struct ColumnMatch {
    std::size_t source_index;   // position of the header, from 0
    std::string source_header;  // the header as written in the file
    std::string target_field;
    bool operator==(const ColumnMatch&) const = default;
};

// The first header whose lower-cased form (lower_headers, made by the
// caller with to_lower_full) equals the preset's source header lower-cased.
std::optional<ColumnMatch> find_column_index(std::span<const std::string> headers,
                                             std::span<const std::string> lower_headers,
                                             std::string_view preset_source_header,
                                             std::string_view preset_target_field);

// The lines of a text: split at each line feed, a carriage return right
// before it dropped, no empty line after a final line feed.
std::vector<std::string_view> lines_next(std::string_view text);

}  // namespace corvanta::text
