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
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::documents {

std::optional<std::string> extract_vendor_name(std::string_view text);
std::optional<double> extract_total_amount(std::string_view text);
std::optional<double> parse_money_amount(std::string_view line);
// "YYYY-MM-DD".
std::optional<std::string> extract_receipt_date(std::string_view text);

// Whether the text-recognition program (`tesseract`) answers `--version`
// with exit code 0; probed once per program and kept until the process ends.
bool is_tesseract_available();

// The image kind the first bytes name (PNG, JPEG, TIFF, BMP, GIF, WebP),
// or nothing: only those reach the text-recognition program, which reads
// any other text as a list of image paths.
std::optional<std::string_view> image_kind(std::span<const std::uint8_t> head);

Result<ReceiptScanResult> scan_receipt(db::Database& db, std::int64_t id);

// The numbers written as runs of ASCII digits, in order; a run above the
// unsigned 32-bit range is skipped.
std::vector<std::uint32_t> next_digit_run_number(std::string_view text);

}  // namespace corvanta::documents
