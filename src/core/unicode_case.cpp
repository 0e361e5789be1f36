#include "core/unicode_case.hpp"
#include "core/utf8.hpp"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <memory>

namespace corvanta::unicode {

namespace {

struct CaseMapCloser {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// The root locale: no language's special rules (Turkish dotless i and the
// like) apply, so a code reads the same on every machine.
std::unique_ptr<UCaseMap, CaseMapCloser> open_root_map() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) map.reset();
    return map;
}

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

}  // namespace

std::string to_upper_full(std::string_view text) {
    if (is_ascii(text)) return ascii_upper(text);
    std::string valid = utf8::to_valid(text);
    // A case map is not safe to share between threads; each keeps its own.
    thread_local const auto map = open_root_map();
    if (!map) return valid;
    // Upper-casing grows a text by at most three times (one character to
    // three of at most the same width); the first guess is nearly always
    // enough and the engine names the size when it is not.
    std::string out(valid.size() * 3 + 4, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = ucasemap_utf8ToUpper(map.get(), out.data(), static_cast<int32_t>(out.size()), valid.data(),
                                         static_cast<int32_t>(valid.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(n), '\0');
            continue;
        }
        if (U_FAILURE(status)) return valid;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    return valid;
}

}  // namespace corvanta::unicode
