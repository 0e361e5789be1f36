/*
 * Turns the bytes of a PDF into text, or into a PdfFailure that says why not. pdf_text hands the
 * bytes and the limits to the reader program and translates how that run ended;
 * pdf_text_in_process does the actual work with poppler. Both word a passed limit through the same
 * helpers, so a message reads alike whichever side noticed it. The exit codes carry the kind of
 * failure from the child to the parent.
 */
#include "services/common/pdf_text.hpp"

#include "core/utf8.hpp"
#include "services/common/child_process.hpp"

#include <fmt/format.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

namespace corvanta::pdf {

namespace {

// The reader's exit codes past its text (kept in step with tools/pdf_reader.cpp).
constexpr int kUnreadable = 2;
constexpr int kTooManyPages = 3;
constexpr int kTooMuchText = 4;
constexpr int kOutOfMemory = 5;

// Poppler prints its complaints to standard error unless told otherwise. The handler is set for
// the whole process, hence once, even with several threads.
void silence_poppler() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

PdfFailure unreadable(std::string why) { return PdfFailure{false, std::move(why)}; }
PdfFailure too_large(std::string why) { return PdfFailure{true, std::move(why)}; }

std::string pages_reason(int max_pages) { return fmt::format("more than {} pages", max_pages); }
// The shift divides by 2^20: a limit of 256 << 20 bytes reads "more than 256 MB of text".
std::string text_reason(std::size_t max_text) { return fmt::format("more than {} MB of text", max_text >> 20); }

}  // namespace

std::string pdf_too_large_text(const PdfFailure& failure) {
    return fmt::format("The PDF is too large to read ({})", failure.why);
}

std::expected<std::string, PdfFailure> pdf_text_in_process(std::span<const std::uint8_t> bytes, int max_pages,
                                                           std::size_t max_text) {
    // Comes before the load, which can already raise poppler messages.
    silence_poppler();
    if (bytes.empty()) return std::unexpected(unreadable("the file is empty"));
    // Poppler takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(unreadable("the file is too large"));
    try {
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(
            reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
        if (!doc) return std::unexpected(unreadable("the file is not a readable PDF document"));
        // Locked means a password is still needed; a file that is encrypted but opens without one
        // is read like any other.
        if (doc->is_locked()) return std::unexpected(unreadable("the document is encrypted"));
        // Checked before any text is extracted; a document of exactly max_pages passes.
        if (doc->pages() > max_pages) return std::unexpected(too_large(pages_reason(max_pages)));
        std::string text;
        for (int i = 0; i < doc->pages(); ++i) {
            std::unique_ptr<poppler::page> page(doc->create_page(i));
            // A page poppler cannot build is left out, and the rest of the document is still read.
            if (!page) continue;
            poppler::byte_array utf8 = page->text().to_utf8();
            // Tested before the append, so the text never outgrows the limit. The 1 is room for
            // the line feed and is counted for the first page too: with a limit of 10, a first
            // page of 9 bytes passes and one of 10 does not.
            if (text.size() + utf8.size() + 1 > max_text) return std::unexpected(too_large(text_reason(max_text)));
            if (!text.empty()) text += '\n';
            text.append(utf8.begin(), utf8.end());
        }
        return utf8::to_valid(text);
    } catch (const std::bad_alloc&) {
        throw;  // the reader program answers it as the memory limit
    } catch (const std::exception& e) {
        // bad_alloc also derives from std::exception, so its handler must stay above this one, or
        // running out of memory would be reported as an unreadable file.
        return std::unexpected(unreadable(e.what()));
    }
}

std::expected<std::string, PdfFailure> pdf_text(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::unexpected(unreadable("the file is empty"));
    // Looked up once per process, and an empty result is kept as well: a reader put in place later
    // is found only after a restart.
    static const std::string reader = child_process::reader_program_path("corvanta-pdf-reader");
    if (reader.empty()) return std::unexpected(unreadable("the PDF reader program corvanta-pdf-reader is missing"));
    const child_process::ChildSettings& settings = child_process::child_settings();
    // The reader gets the page limit first and the text limit second, both as decimal text.
    auto run = child_process::run_program({reader, std::to_string(kPdfMaxPages), std::to_string(kPdfMaxText)}, {},
                                          child_process::reader_limits(kPdfMaxText), bytes);
    if (!run) return std::unexpected(unreadable(fmt::format("the PDF reader could not be started: {}", run.error())));
    if (run->timed_out)
        return std::unexpected(
            too_large(fmt::format("it took longer than {} s",
                                  std::chrono::duration_cast<std::chrono::seconds>(settings.time_limit).count())));
    // Either the parent saw too much output or the reader stopped itself; both give the same
    // message.
    if (run->output_over || run->exit_code == kTooMuchText) return std::unexpected(too_large(text_reason(kPdfMaxText)));
    if (run->exit_code == kTooManyPages) return std::unexpected(too_large(pages_reason(kPdfMaxPages)));
    // Codes above 128 are the usual form for death by a signal, such as 137 for signal 9. They
    // count as the memory limit only where one is applied; elsewhere they fall through to the
    // "stopped with code" message.
    if (run->exit_code == kOutOfMemory || (run->exit_code > 128 && child_process::applies_memory_limit()))
        return std::unexpected(
            too_large(fmt::format("it needed more than {} MB of memory", settings.memory_limit / 1'000'000)));
    // What the reader wrote to its error output becomes the reason shown.
    if (run->exit_code == kUnreadable) return std::unexpected(unreadable(utf8::to_valid(run->err)));
    if (run->exit_code != 0)
        return std::unexpected(unreadable(fmt::format("the PDF reader stopped with code {}", run->exit_code)));
    return std::move(run->out);
}

}  // namespace corvanta::pdf
