// The receipt text extractors on any text an OCR program or a PDF may
// give. Checks, beyond "no crash, no hang, no sanitizer report":
// - a proposed amount is finite, non-zero and below a million in size;
// - a proposed date is YYYY-MM-DD with a year 2000-2099, month 1-12, day 1-31;
// - a proposed vendor is longer than 2 bytes, without "|" or "\", and
//   trimmed.
#include "core/utf8.hpp"
#include "fuzz_support.hpp"
#include "services/documents/receipt_ocr_service.hpp"

#include <cmath>
#include <cstdint>
#include <string>

using namespace corvanta;
using fuzz::expect;

namespace {

void check(std::string_view text) {
    if (auto a = documents::extract_total_amount(text))
        expect(std::isfinite(*a) && *a != 0 && std::fabs(*a) < 1000000, "an amount out of range", std::to_string(*a));
    if (auto d = documents::extract_receipt_date(text)) {
        bool shape = d->size() == 10 && (*d)[4] == '-' && (*d)[7] == '-';
        int y = shape ? std::stoi(d->substr(0, 4)) : 0, m = shape ? std::stoi(d->substr(5, 2)) : 0,
            day = shape ? std::stoi(d->substr(8, 2)) : 0;
        expect(shape && y >= 2000 && y <= 2099 && m >= 1 && m <= 12 && day >= 1 && day <= 31, "a date out of range",
               *d);
    }
    if (auto v = documents::extract_vendor_name(text))
        expect(v->size() > 2 && v->find_first_of("|\\") == std::string::npos && utf8::trim(*v) == *v,
               "a vendor name not cleaned", *v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    check(raw);
    if (!utf8::is_valid(raw)) check(utf8::to_valid(raw));
    return 0;
}
