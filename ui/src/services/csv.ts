/*
 * CSV the page writes itself. A spreadsheet runs a cell that starts with
 * "=", "+", "-", "@", a tab or a carriage return as a formula; the back
 * end's table export guards the same signs (core/csv_writer.hpp), and both
 * are tested on tests/fixtures/csv_formula_cells.json.
 */
const FORMULA_START = /^[=+\-@\t\r]/

/** Whether a spreadsheet would run the text as a formula. */
export function looksLikeFormula(text: string): boolean {
  return FORMULA_START.test(text)
}

/** The text with a quote mark in front where it looks like a formula, so it stays text. */
export function withoutFormula(text: string): string {
  return looksLikeFormula(text) ? "'" + text : text
}
