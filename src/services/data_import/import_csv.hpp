#pragma once
// Reading another program's CSV export: lines, cells, fitting a row to the
// header, a row's record of target fields, and the file as the import
// screen first sees it, with the kind, program and mappings it suggests.
// Nothing here touches the database.
//
// The text is cut into records and cells by core/csv_reader.hpp: a quoted
// cell may span lines, so a row is a record, not a line, and is numbered by
// the line it starts on.
#include "core/csv_reader.hpp"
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

using CsvRow = csv::Cells;
// Target field key to cell text; only non-empty texts.
using RowRecord = std::map<std::string, std::string, std::less<>>;

// Pads with empty cells or cuts from the end to `width` cells.
void fit_row_to_width(CsvRow& row, std::size_t width);
bool is_blank_row(const CsvRow& row);
// The mappings in order, a later one replacing an earlier one's key; a
// mapping past the row's width or at an empty cell adds nothing.
RowRecord record_of_row(const CsvRow& row, std::span<const ColumnMapping> mappings);
// Lower-cased (full Unicode mapping), then trimmed.
std::string normalise_header(std::string_view header);

// The data rows of a text and the cells of its first row, whose count is
// the width every data row is fitted to.
struct CsvFile {
    std::vector<csv::RecordText> rows;  // the data rows, after the header
    CsvRow header;
};
// "File is empty" for a text without any line.
Result<CsvFile> read_rows(std::string_view content);

// Yields the record of each data row whose record is not empty, in file
// order.
class CsvRecordReader {
public:
    CsvRecordReader(std::span<const csv::RecordText> rows, std::size_t width, std::span<const ColumnMapping> mappings)
        : rows_(rows), width_(width), mappings_(mappings) {}
    std::optional<RowRecord> next();
    // The line on which the row of the last record yielded starts.
    std::size_t line() const { return line_; }

private:
    std::span<const csv::RecordText> rows_;
    std::size_t at_ = 0;
    std::size_t line_ = 0;
    std::size_t width_;
    std::span<const ColumnMapping> mappings_;
};

// Yields each fitted row with a non-empty cell among the first `budget`
// rows; blank rows spend the budget too.
class NonblankRowReader {
public:
    NonblankRowReader(std::span<const csv::RecordText> rows, std::size_t width, std::size_t budget)
        : rows_(rows), width_(width), budget_(budget) {}
    std::optional<CsvRow> next();

private:
    std::span<const csv::RecordText> rows_;
    std::size_t at_ = 0;
    std::size_t width_;
    std::size_t budget_;
};

// The header, up to 100 preview rows, the count of data rows and the
// suggestions: the best-scoring preset when it scores 2 or more, else
// keyword guesses.
Result<ParsedImportFile> parse_import_file(std::string_view content);

}  // namespace corvanta::data_import
