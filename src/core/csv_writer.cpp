#include "core/csv_writer.hpp"

#include "core/utf8.hpp"

namespace corvanta::csv {

bool looks_like_formula(std::string_view t) {
    return !t.empty() && (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@' || t[0] == '\t' || t[0] == '\r');
}

void append_cell(std::string& out, std::string_view raw) {
    std::string valid;
    std::string_view t = raw;
    if (!utf8::is_valid(raw)) {
        valid = utf8::to_valid(raw);
        t = valid;
    }
    // A carriage return ends a line for most readers as a line feed does.
    bool quote = t.find_first_of(",\"\n\r") != std::string_view::npos;
    if (quote) out += '"';
    if (looks_like_formula(t)) out += '\'';
    for (char c : t) {
        if (c == '"') out += '"';
        out += c;
    }
    if (quote) out += '"';
}

}  // namespace corvanta::csv
