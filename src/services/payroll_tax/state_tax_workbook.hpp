#pragma once
// A state's withholding table read from an XLSX, XLS or ODS workbook, as
// state_tax_import.hpp.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/payroll_tax.hpp"
#include "services/payroll_tax/state_tax_import.hpp"
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::payroll_tax {

// Tried as XLSX, then XLS, then ODS, whatever the file was called; refused
// past the tax-file size.
Result<ParsedTaxTableFile> parse_state_tax_workbook(std::span<const std::uint8_t> bytes, std::string_view state_code,
                                                    std::int32_t tax_year);

// The first sheet of one format, or nothing when the bytes are not that
// format (the fuzz targets take each reader on its own).
std::optional<SheetRange> read_xlsx_sheet(std::span<const std::uint8_t> bytes);
std::optional<SheetRange> read_xls_sheet(std::span<const std::uint8_t> bytes);
std::optional<SheetRange> read_ods_sheet(std::span<const std::uint8_t> bytes);

}  // namespace corvanta::payroll_tax
