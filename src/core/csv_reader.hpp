#pragma once
// Comma-separated text from outside (import files, bank exports): the text
// cut into records, and a record into its cells.
//
// A double quote turns quoting on wherever it stands in a cell; inside
// quotes a doubled quote is one quote, and a single one turns quoting off,
// what follows being read outside quotes again. Outside quotes a line
// break ends the record (LF, CR LF, or a carriage return alone, as older
// programs end lines) and a comma ends the cell; inside quotes both belong to the cell, so a
// quoted cell may span lines, and a quote left open runs to the end of the
// text. Cells are trimmed of Unicode white space after unquoting.
#include "core/error.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::csv {

struct RecordText {
    std::string_view text;  // without its line break; quoted line breaks kept
    std::size_t line = 1;   // the line it starts on, the text's first being 1
};

// The records of a text in order: none for an empty text, none after a
// final line break; a blank line is a record of its own.
class RecordCutter {
public:
    explicit RecordCutter(std::string_view text) : text_(text) {}
    std::optional<RecordText> next();

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

std::vector<RecordText> cut_records(std::string_view text);

// The most records a text may hold and the most cells a record may, so a
// file of nothing but line breaks or commas never takes gigabytes as
// records and cells.
inline constexpr std::size_t kMaxRecords = 1'000'000;
inline constexpr std::size_t kMaxCells = 10'000;

// Refuses a text past either bound before any record of it is kept:
// "File has more than {} rows" or "Row {} has more than {} cells", the
// row as the line it starts on. One pass, nothing held.
Status check_bounds(std::string_view text, std::size_t max_records = kMaxRecords, std::size_t max_cells = kMaxCells);

using Cells = std::vector<std::string>;

// At least one cell: an empty record is one empty cell.
Cells split_record(std::string_view record);

}  // namespace corvanta::csv
