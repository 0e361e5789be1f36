// Choosing the parser of a bank file.
#include "services/banking/bank_import.hpp"
#include "core/dates.hpp"
#include "services/banking/bank_import_csv.hpp"
#include "services/banking/bank_import_ofx.hpp"
#include "services/common/file_limits.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace corvanta::banking {

namespace {

// Only the name is lowered, so the suffix must be given in lower case: "MAY.QFX" matches ".qfx",
// but nothing would match ".QFX".
bool ends_with_ascii_lower(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    auto tail = name.substr(name.size() - suffix.size());
    // The cast matters for bytes above 127, since std::tolower is undefined for negative values.
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
    return true;
}

}  // namespace

BankFileFormat detect_bank_file_format(std::string_view filename, std::string_view content) {
    // The name decides first, except that an OFX document under a .csv name
    // is still read as OFX.
    if (ends_with_ascii_lower(filename, ".ofx") || ends_with_ascii_lower(filename, ".qfx")) return BankFileFormat::ofx;
    if (content.contains("<OFX>") || content.contains("<ofx>")) return BankFileFormat::ofx;
    if (ends_with_ascii_lower(filename, ".csv")) return BankFileFormat::csv;
    // These looser marks count only when the name is not .csv, so a CSV whose text mentions
    // OFXHEADER stays CSV, while "download.txt" with that word is OFX.
    if (content.contains("OFXHEADER") || content.contains("<OFX")) return BankFileFormat::ofx;
    return BankFileFormat::csv;
}

bool is_real_date(std::string_view iso) { return dates::read_iso(iso, kStatementYears).has_value(); }

std::size_t line_number_at(std::string_view text, std::size_t at) {
    return 1 + static_cast<std::size_t>(std::count(
                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(at, text.size())), '\n'));
}

Result<ParsedBankFile> parse_bank_file(std::string_view content, std::string_view filename) {
    // Comes first because both the format detection and the parsers scan the whole content.
    TRY(file_limits::check_file_size("Bank statement", content.size(), file_limits::kBankStatementLimit));
    if (detect_bank_file_format(filename, content) == BankFileFormat::ofx) return parse_ofx_statement(content);
    return parse_bank_csv(content);
}

}  // namespace corvanta::banking
