#pragma once
// Taking data out of the books: one table as CSV, nineteen tables as one
// JSON document, and the counts the export screen shows. Only names of the
// fixed allowed list ever enter a statement's text. Every error is bare.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/protection.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::protection {

extern const std::array<std::string_view, 40> kAllowedExportTables;

// "Table '{}' is not in the allowed export list".
Status check_export_table(std::string_view name);
Result<std::vector<std::string>> list_user_tables(db::Database& db);
Result<std::int64_t> count_table_rows(db::Database& db, std::string_view name);

std::vector<TableRowCount> get_export_summary(db::Database& db);
// The tables of the database that the export takes, with their counts.
Result<std::vector<TableRowCount>> get_exportable_tables(db::Database& db);

// The CSV text of a table of the database on the allowed list: "Invalid
// table name: {}" first, then the allowed-list refusal.
Result<std::string> export_table_csv(db::Database& db, std::string_view table);
// The JSON export, compact (the command's answer) or indented (the file).
Result<std::string> export_all_json(db::Database& db, bool indented);

Status save_csv_export(db::Database& db, std::string_view table, const std::filesystem::path& file);
Status save_json_export(db::Database& db, const std::filesystem::path& file);

// Writes `text` beside `file` (readable by its owner only) and renames it
// into place, so the chosen file is either whole or untouched; never over
// one of the company file's own files. "Failed to save file: {}".
Status save_whole_file(db::Database& db, const std::filesystem::path& file, std::string_view text);

// A CSV cell's text for a REAL: shortest round-trip digits, positional,
// never an exponent; whole numbers without a point.
std::string csv_real(double v);

}  // namespace corvanta::protection
