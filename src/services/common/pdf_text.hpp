#pragma once
// The text layer of a PDF file, shared by the readers of tax booklets and
// of receipts. A PDF from outside is read by our own reader program
// (corvanta-pdf-reader, built beside the program) in a child process held
// to a time, a memory size, a page count and a text size: a small file can
// inflate without bound inside poppler.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace corvanta::pdf {

inline constexpr int kPdfMaxPages = 200;
inline constexpr std::size_t kPdfMaxText = std::size_t{256} << 20;

struct PdfFailure {
    // Past a limit: the whole message is "The PDF is too large to read ({why})".
    bool too_large = false;
    std::string why;  // "more than 200 pages"; else why it is unreadable (not a PDF, encrypted, empty)
};

// The text of all pages in order, pages joined by a line feed, ill-formed
// UTF-8 replaced; read in the reader child.
std::expected<std::string, PdfFailure> pdf_text(std::span<const std::uint8_t> bytes);

// "The PDF is too large to read ({why})".
std::string pdf_too_large_text(const PdfFailure& failure);

// The same reading in this process, for the reader program itself (and
// its fuzz target): stops at `max_pages` pages and `max_text` bytes.
std::expected<std::string, PdfFailure> pdf_text_in_process(std::span<const std::uint8_t> bytes,
                                                           int max_pages = kPdfMaxPages,
                                                           std::size_t max_text = kPdfMaxText);

}  // namespace corvanta::pdf
