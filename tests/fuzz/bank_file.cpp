// The bank-file parsers (OFX/QFX and bank CSV) on any bytes, under each kind
// of file name. Checks, beyond "no crash, no hang, no sanitizer report":
// - the only failures are the parser's validation errors (an amount it
//   cannot read or reads two ways, a date that is no day);
// - every amount read is finite, every date a real day;
// - from well-formed UTF-8 (all the command can receive), the statement
//   writes as valid JSON.
#include "core/utf8.hpp"
#include "fuzz_support.hpp"
#include "services/banking/bank_import.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

using namespace corvanta;
using fuzz::expect;

namespace {

void check(std::string_view content, bool well_formed) {
    for (const char* name : {"statement.ofx", "statement.csv", "statement.txt"}) {
        auto r = banking::parse_bank_file(content, name);
        if (!r) {
            const std::string& m = r.error().message;
            expect(r.error().kind == AppError::Kind::Validation &&
                       (m.starts_with("Unreadable amount \"") || m.starts_with("Ambiguous amount \"") ||
                        m.starts_with("Amount \"") ||
                        (m.starts_with("Line ") &&
                         (m.ends_with(" is not a real date") || m.ends_with(" is not in whole cents") ||
                          m.ends_with(" is out of range") || m.ends_with(" is not a readable amount")))),
                   "an unexpected failure", r.error().display());
            continue;
        }
        for (const auto& t : r->transactions) {
            expect(t.amount.ok(), "an amount that is not whole cents in range", t.date);
            expect(banking::is_real_date(t.date), "a date that is no day", t.date);
        }
        if (well_formed) {
            std::string written = json::to_json_text(*r);
            expect(nlohmann::json::accept(written), "a statement that does not write as JSON", written);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    check(raw, utf8::is_valid(raw));
    if (!utf8::is_valid(raw)) check(utf8::to_valid(raw), true);
    return 0;
}
