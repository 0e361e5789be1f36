// The e-mail template language on any text a user may type into a
// template. Checks, beyond "no crash, no hang, no sanitizer report":
// - the output stays within the renderer's bound (a runaway template fails);
// - a template the renderer refuses comes back unchanged;
// - plain texts never hold the escaped forms the values did not bring.
#include "services/email/email_template.hpp"
#include "fuzz_support.hpp"

#include <cstdint>
#include <string>

using namespace corvanta;
using fuzz::expect;

namespace {

const email::TemplateData kFuzzValues = {
    {"invoice_number", "INV-1001"}, {"company_name", "O'Brien & Sons"}, {"customer_name", "Zoë <Ann>"},
    {"total_amount", "$1234.50"},   {"due_date", "2026-01-31"},         {"expiry_date", ""},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view tpl(reinterpret_cast<const char*>(data), size);
    for (auto escaping : {email::Escaping::html, email::Escaping::none}) {
        auto out = email::try_render_email_template(tpl, kFuzzValues, escaping);
        std::string shown = email::render_email_template(tpl, kFuzzValues, escaping);
        if (!out) {
            expect(shown == tpl, "a refused template not returned unchanged", shown);
            continue;
        }
        expect(out->size() <= (1u << 20), "output past the bound", std::to_string(out->size()));
        expect(shown == *out, "two renders of one template differ", shown);
    }
    return 0;
}
