/*
 * Extracts the text layer of a PDF held in memory with poppler and returns it as valid UTF-8, or a
 * message saying why it failed. Exceptions derived from std::exception are turned into such a
 * message too.
 */
#include "services/documents/pdf_text.hpp"

#include "core/utf8.hpp"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace corvanta::documents {

namespace {

// The error hook is global to poppler, so it is replaced once for the whole process.
void silence_poppler() {
    static std::once_flag once;
    std::call_once(once, [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    });
}

}  // namespace

std::expected<std::string, std::string> pdf_text(std::span<const std::uint8_t> bytes) {
    silence_poppler();
    if (bytes.empty()) return std::unexpected(std::string("the file is empty"));
    // Poppler takes the length as an int, so the cast below needs this bound.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(std::string("the file is too large"));
    try {
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(
            reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
        if (!doc) return std::unexpected(std::string("the file is not a readable PDF document"));
        if (doc->is_locked()) return std::unexpected(std::string("the document is encrypted"));
        std::string text;
        for (int i = 0; i < doc->pages(); ++i) {
            std::unique_ptr<poppler::page> page(doc->create_page(i));
            if (!page) continue;
            poppler::byte_array utf8 = page->text().to_utf8();
            // Leading pages without text add no line feed.
            if (!text.empty()) text += '\n';
            text.append(utf8.begin(), utf8.end());
        }
        return utf8::to_valid(text);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}


}  // namespace corvanta::documents
