#pragma once
// Reading a receipt's text and proposing a vendor, a total and a date from
// it. A PDF's text layer comes from poppler; any other file is read by the
// `tesseract` program, run as a child process with an argument vector.
// The extractors are line-by-line heuristics for US receipts.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/purchases.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::documents {

std::optional<std::string> extract_vendor_name(std::string_view text);
std::optional<double> extract_total_amount(std::string_view text);
std::optional<double> parse_money_amount(std::string_view line);
// "YYYY-MM-DD".
std::optional<std::string> extract_receipt_date(std::string_view text);

// Whether `tesseract --version` runs and exits 0; probed once per process
// and kept until it ends.
bool is_tesseract_available();

struct ProgramRun {
    int exit_code = 0;
    std::string out;
    std::string err;
};
// Starts `argv[0]` from the search path (no shell), stdin from /dev/null,
// no other descriptors inherited; stdout and stderr are drained together.
// The child gets this process's environment with `env` ("NAME=value")
// set over it. Fails with the system's error text when it cannot be started.
std::expected<ProgramRun, std::string> run_program(const std::vector<std::string>& argv,
                                                   const std::vector<std::string>& env = {});

Result<ReceiptScanResult> scan_receipt(db::Database& db, std::int64_t id);

// The numbers written as runs of ASCII digits, in order; a run above the
// unsigned 32-bit range is skipped.
std::vector<std::uint32_t> next_digit_run_number(std::string_view text);

}  // namespace corvanta::documents
