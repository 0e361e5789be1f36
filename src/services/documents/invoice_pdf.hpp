#pragma once
// The printed invoice: an A4 PDF in the standard Helvetica fonts, built in
// memory; a text those cannot draw is set in a TrueType face of the machine
// embedded in the file (`UnicodeFaces`), and a character no face has
// refuses the document by name rather than printing something else. One
// page as long as the invoice fits; what would fall below the bottom margin
// continues on further pages (the line table under its repeated column
// heads), each with the footer.
#include "core/error.hpp"
#include "core/money.hpp"
#include "db/connection.hpp"
#include "models/sales.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::documents {

// `shown_status`, when given, is the status printed in place of the stored
// one: a draft being e-mailed goes out as sent.
Result<std::vector<std::uint8_t>> build_invoice_pdf(db::Database& db, std::int64_t invoice_id,
                                                    std::optional<InvoiceStatus> shown_status = std::nullopt);

// Builds the PDF and writes it to `path`: into a temporary file beside it,
// renamed over it once whole, so a failed write never leaves a truncated
// file in place of the old one. A failed write: "Failed to save PDF: {}",
// shown bare.
Status save_invoice_pdf(db::Database& db, std::int64_t invoice_id, const std::filesystem::path& path);

// "$1234.50", "€-5.00": the company currency's symbol, two decimals, no
// thousands separator.
std::string format_currency_amount(Money amount, std::string_view currency_code);

// Words set greedily into lines of at most 80 bytes; a longer word stands
// alone.
std::vector<std::string> wrap_text_lines(std::string_view text);

// UTF-8 as WinAnsiEncoding bytes (the standard fonts' encoding): what that
// set holds as itself, white space as a space, anything else "?" (the
// document's title in its metadata).
std::string to_win_ansi(std::string_view utf8);

}  // namespace corvanta::documents
