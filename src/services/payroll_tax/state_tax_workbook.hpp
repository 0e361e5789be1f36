#pragma once
// A state's withholding table read from an XLSX, XLS or ODS workbook, as
// state_tax_import.hpp.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/payroll_tax.hpp"
#include "services/payroll_tax/sheet_range.hpp"
#include "services/payroll_tax/state_tax_import.hpp"
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::payroll_tax {

// Where an XLS file is read. FreeXL, which reads them, can be made by a
// crafted file to read outside its buffers, so the program reads each one
// in a child (corvanta-xls-reader, built beside it) held to a time, a
// memory size and an answer size: a crash there only refuses the file. In
// this process: the reader program itself, and the tests that throw
// malformed files at the readers, where a crash must show.
enum class XlsReading { child, in_process };

// Tried as XLSX, then XLS, then ODS, whatever the file was called; refused
// past the tax-file size.
Result<ParsedTaxTableFile> parse_state_tax_workbook(std::span<const std::uint8_t> bytes, std::string_view state_code,
                                                    std::int32_t tax_year, XlsReading xls = XlsReading::child);

// The first sheet of one format, or nothing when the bytes are not that
// format (the fuzz targets take each reader on its own). Both read in this
// process, as read_xls_sheet (sheet_range.hpp) does.
std::optional<SheetRange> read_xlsx_sheet(std::span<const std::uint8_t> bytes);
std::optional<SheetRange> read_ods_sheet(std::span<const std::uint8_t> bytes);

}  // namespace corvanta::payroll_tax
