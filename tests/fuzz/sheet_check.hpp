#pragma once
// What the spreadsheet targets check of a sheet one reader found, beyond
// "no crash, no hang, no sanitizer report":
// - it has no more cells than the readers' cap (4,000,000);
// - the proposal the table reader makes of it writes as valid JSON.
#include "core/json_write.hpp"
#include "fuzz_support.hpp"
#include "services/payroll_tax/state_tax_import.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace corvanta::fuzz {

inline void check_sheet(const std::optional<payroll_tax::SheetRange>& range) {
    if (!range) return;
    std::size_t cells = 0;
    for (const auto& row : *range) cells += row.size();
    expect(cells <= 4'000'000, "a sheet past the readers' cap", std::to_string(cells));
    ParsedTaxTableFile out;
    out.state_code = "NY";
    out.tax_year = 2026;
    payroll_tax::parse_state_tax_sheet(*range, out);
    std::string written = json::to_json_text(out);
    expect(nlohmann::json::accept(written), "a proposal that does not write as JSON", written.substr(0, 200));
}

}  // namespace corvanta::fuzz
