#pragma once
// Reading another program's CSV export: lines, cells, fitting a row to the
// header, a row's record of target fields, and the file as the import
// screen first sees it, with the kind, program and mappings it suggests.
// Nothing here touches the database.
//
// Only the comma separates; a double quote turns quoting on wherever it
// stands, a doubled one inside quotes is one quote, and no quoted cell
// spans two lines (a quote left open runs to its line's end). Cells are
// trimmed of Unicode white space after unquoting.
#include "core/error.hpp"
#include "models/data_import.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::data_import {

// The largest import text read; checked before anything is parsed.
inline constexpr std::uint64_t kImportFileLimit = 50'000'000;
Status check_import_size(std::string_view content);

using CsvRow = std::vector<std::string>;
// Target field key to cell text; only non-empty texts.
using RowRecord = std::map<std::string, std::string, std::less<>>;

CsvRow split_csv_line(std::string_view line);
// Pads with empty cells or cuts from the end to `width` cells.
void fit_row_to_width(CsvRow& row, std::size_t width);
bool is_blank_row(const CsvRow& row);
// The mappings in order, a later one replacing an earlier one's key; a
// mapping past the row's width or at an empty cell adds nothing.
RowRecord record_of_row(const CsvRow& row, std::span<const ColumnMapping> mappings);
// Lower-cased (full Unicode mapping), then trimmed.
std::string normalise_header(std::string_view header);

// The lines of a text (a carriage return before a line feed dropped) and
// the cell count of its first line, the width every data line is fitted to.
struct CsvLines {
    std::vector<std::string_view> lines;  // the data lines, after the header
    CsvRow header;
};
// "File is empty" for a text without any line.
Result<CsvLines> read_lines(std::string_view content);

// Yields the record of each data line whose record is not empty, in file
// order.
class CsvRecordReader {
public:
    CsvRecordReader(std::span<const std::string_view> lines, std::size_t width, std::span<const ColumnMapping> mappings)
        : lines_(lines), width_(width), mappings_(mappings) {}
    std::optional<RowRecord> next();

private:
    std::span<const std::string_view> lines_;
    std::size_t at_ = 0;
    std::size_t width_;
    std::span<const ColumnMapping> mappings_;
};

// Yields each fitted row with a non-empty cell among the first `budget`
// lines; blank lines spend the budget too.
class NonblankRowReader {
public:
    NonblankRowReader(std::span<const std::string_view> lines, std::size_t width, std::size_t budget)
        : lines_(lines), width_(width), budget_(budget) {}
    std::optional<CsvRow> next();

private:
    std::span<const std::string_view> lines_;
    std::size_t at_ = 0;
    std::size_t width_;
    std::size_t budget_;
};

// The header, up to 100 preview rows, the count of data lines and the
// suggestions: the best-scoring preset when it scores 2 or more, else
// keyword guesses.
Result<ParsedImportFile> parse_import_file(std::string_view content);

}  // namespace corvanta::data_import
