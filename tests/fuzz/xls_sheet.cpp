// The XLS sheet reader on any bytes, then the table reader on what it
// found; the checks are sheet_check.hpp's.
#include "services/payroll_tax/state_tax_workbook.hpp"
#include "sheet_check.hpp"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvanta::fuzz::check_sheet(corvanta::payroll_tax::read_xls_sheet(std::span(data, size)));
    return 0;
}
