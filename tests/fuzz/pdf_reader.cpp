// The PDF reader program's input: any bytes, read as the reader child
// reads them (in-process here, so a crash or a sanitizer report shows).
// Checks, beyond "no crash, no hang, no sanitizer report":
// - the text is well-formed UTF-8 and within the text limit given;
// - a refusal past a limit names the limit it passed.
#include "core/utf8.hpp"
#include "fuzz_support.hpp"
#include "services/common/pdf_text.hpp"

#include <cstdint>
#include <new>

using namespace corvanta;
using fuzz::expect;

namespace {

// Small limits, so that inputs reach them.
constexpr int kPages = 4;
constexpr std::size_t kText = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::expected<std::string, pdf::PdfFailure> text;
    try {
        text = pdf::pdf_text_in_process(std::span(data, size), kPages, kText);
    } catch (const std::bad_alloc&) {
        return 0;  // the child's memory limit, which the program answers itself
    }
    if (text) {
        expect(utf8::is_valid(*text), "text that is not UTF-8", text->substr(0, 200));
        expect(text->size() <= kText, "more text than the limit");
    } else if (text.error().too_large) {
        const std::string& why = text.error().why;
        expect(why == "more than 4 pages" || why.ends_with(" MB of text"), "a limit that was not given", why);
    }
    return 0;
}
