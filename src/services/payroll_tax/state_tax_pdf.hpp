#pragma once
// A state's withholding table read from a booklet's PDF text, as
// state_tax_import.hpp.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/payroll_tax.hpp"
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::payroll_tax {

// Refused past the tax-file size and the PDF reader's limits.
Result<ParsedTaxTableFile> parse_state_tax_pdf_text(std::span<const std::uint8_t> bytes, std::string_view state_code,
                                                    std::int32_t tax_year);

}  // namespace corvanta::payroll_tax
