#pragma once
// The text layer of a PDF file (poppler), shared by the readers of tax
// booklets and of receipts.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace corvanta::documents {

// The text of all pages in order, pages joined by a line feed, ill-formed
// UTF-8 replaced; or why it could not be had (not a PDF, encrypted, empty).
std::expected<std::string, std::string> pdf_text(std::span<const std::uint8_t> bytes);

}  // namespace corvanta::documents
