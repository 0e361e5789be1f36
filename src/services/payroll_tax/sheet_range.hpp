#pragma once
// A worksheet's used range as every workbook reader gives it, the XLS
// reading, and the XLS reader child's answer. Apart from the other readers
// (state_tax_workbook.hpp): the reader program (tools/xls_reader.cpp) is
// built from this and FreeXL alone, nothing of the books.
#include "core/text.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::payroll_tax {

// The first worksheet's used range, row by row.
using SheetRange = std::vector<std::vector<text::Cell>>;

// A range larger than this is not read: it would only be a file built to
// exhaust memory (a real withholding table has a few hundred cells).
inline constexpr std::size_t kMaxRangeCells = 4'000'000;

struct PlacedCell {
    std::size_t row;
    std::size_t col;
    text::Cell value;
};

// The rectangle from the first to the last used row and column of the
// cells (moved out of them); nothing past kMaxRangeCells.
std::optional<SheetRange> dense_range(std::vector<PlacedCell>& cells);

// Whether the bytes start as a compound file, the container an XLS is.
bool is_compound_file(std::span<const std::uint8_t> bytes);

// The first sheet of an XLS file, read in this process, or nothing when the
// bytes are not one FreeXL reads. FreeXL can be made to read outside its
// buffers: the program reads XLS files in the reader child
// (state_tax_workbook.hpp).
std::optional<SheetRange> read_xls_sheet(std::span<const std::uint8_t> bytes);

// The XLS reader child's answer: a range as text, each cell with its type
// and its exact value, and back. Nothing for an answer that is not one
// whole range of at most the cells a range may have. "ROWS COLS\n", then
// each cell in row order: "o" (another kind), "t" or "f", "i" and the
// integer and ";", "d" and the double's 16 hex digits (its bits, so every
// value comes back exactly), "s" and the byte length, ":" and the bytes.
std::string encode_sheet_range(const SheetRange& range);
std::optional<SheetRange> decode_sheet_range(std::string_view answer);

}  // namespace corvanta::payroll_tax
