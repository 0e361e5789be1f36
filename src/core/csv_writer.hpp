#pragma once
// Comma-separated text the program writes (the table export): a cell
// quoted only where it must be, and never one a spreadsheet would run.
#include <string>
#include <string_view>

namespace corvanta::csv {

// A spreadsheet runs a cell that starts with "=", "+", "-", "@", a tab or
// a carriage return as a formula. The page's CSV guards the same signs
// (ui/src/services/csv.ts); both are tested on
// tests/fixtures/csv_formula_cells.json.
bool looks_like_formula(std::string_view text);

// Appends `text` as one cell: invalid UTF-8 made valid, quoted when it
// holds a comma, a quote or a line break (inner quotes doubled), and a
// leading quote mark where it looks like a formula, so it stays text.
void append_cell(std::string& out, std::string_view text);

}  // namespace corvanta::csv
