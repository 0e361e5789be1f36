// Tax tables out of PDF booklets: the text of every page (poppler), in
// which a few patterns (PCRE2, with match and depth limits) look for a
// rate, a standard deduction and income ranges. A best effort: every
// proposal from a PDF carries a warning asking the user to check it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "services/payroll_tax/state_tax_pdf.hpp"
#include "services/common/file_limits.hpp"
#include "services/common/pdf_text.hpp"
#include "services/payroll_tax/state_tax_import.hpp"

#include "core/utf8.hpp"

#include <fmt/format.h>
#include <pcre2.h>

#include <charconv>
#include <memory>
#include <mutex>

namespace corvanta::payroll_tax {
namespace {

// Bounds the backtracking on a document's text. When a limit is hit, pcre2_match returns a
// negative code and each_match ends with the matches it has already reported.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

// All non-overlapping matches of a pattern, left to right, as the texts of
// their capture groups.
class Pattern {
public:
    // A failed compilation or allocation is not reported here: the handle stays null and
    // each_match then finds nothing. The match data is sized from the pattern, so there is room
    // for every group.
    explicit Pattern(const char* pattern) {
        int code = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &code, &offset, nullptr);
        context_ = pcre2_match_context_create(nullptr);
        if (context_) {
            pcre2_set_match_limit(context_, kMatchLimit);
            pcre2_set_depth_limit(context_, kDepthLimit);
        }
        if (code_) data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }
    ~Pattern() {
        pcre2_match_data_free(data_);
        pcre2_match_context_free(context_);
        pcre2_code_free(code_);
    }
    // The object owns its three handles, and a copy would free them a second time.
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    template <typename F>
    void each_match(std::string_view text, F&& on_match) const {
        if (!code_ || !data_ || !context_) return;
        PCRE2_SIZE start = 0;
        while (start <= text.size()) {
            int rc =
                pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, data_, context_);
            if (rc <= 0) return;  // no more matches, or a limit was reached
            PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
            std::vector<std::string_view> groups;
            // Group 0, the whole match, is left out, so groups[0] is the first capture. The views
            // refer into the searched text, which must outlive their use.
            for (std::size_t g = 1; g < static_cast<std::size_t>(rc); ++g)
                groups.push_back(ov[2 * g] == PCRE2_UNSET ? std::string_view{}
                                                          : text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
            on_match(groups);
            // An empty match moves on by one byte; otherwise the same position would match
            // forever.
            start = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
        }
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_context* context_ = nullptr;
    // Overwritten by each match, and each_match still reads it after the callback returns. A
    // callback must therefore not search with the same Pattern, nor may two threads share one.
    pcre2_match_data* data_ = nullptr;
};

// Drops thousands separators, so "10,000" gives 10000. A group of commas alone becomes empty and
// gives nothing.
std::optional<double> digits_of(std::string_view group) {
    std::string digits;
    for (char c : group)
        if (c != ',') digits += c;
    return plain_number(digits);
}

}  // namespace

Result<ParsedTaxTableFile> parse_state_tax_pdf_text(std::span<const std::uint8_t> bytes, std::string_view state_code,
                                                    std::int32_t tax_year) {
    TRY(file_limits::check_file_size("Tax file", bytes.size(), file_limits::kTaxFileLimit));
    ParsedTaxTableFile out = new_proposal(state_code, tax_year);
    auto extracted = pdf::pdf_text(bytes);
    // A document over the extractor's limits is a failure of the request; any other extraction
    // trouble becomes an error inside the proposal.
    if (!extracted && extracted.error().too_large)
        return fail(AppError::validation(pdf::pdf_too_large_text(extracted.error())).as_bare());
    if (!extracted) {
        out.errors.push_back(fmt::format("Could not extract text from PDF: {}", extracted.error().why));
        return out;
    }
    if (utf8::is_blank(*extracted)) {
        out.errors.emplace_back("PDF appears to be empty or contains only images (OCR not supported)");
        return out;
    }
    out.warnings.push_back(fmt::format("Extracted {} characters from PDF", extracted->size()));
    // The patterns and words below are all lower case, so the text must be too.
    const std::string text = text::to_lower_full(*extracted);
    const bool flat = text.contains("flat rate") || text.contains("flat tax") || text.contains("single rate") ||
                      (text.contains("rate") && !text.contains("bracket"));

    std::vector<double> rates;
    // The patterns run one after another over the whole text, so rates are ordered by pattern
    // first and position second: a figure with "%" comes before one found only after the word
    // "rate". One figure may be listed more than once.
    for (const char* p : {R"((\d+\.?\d*)\s*%)", R"((\d+\.?\d*)\s*percent)", R"(rate\s*[:\s]+(\d+\.?\d*))",
                          R"(withholding\s+rate\s*[:\s]+(\d+\.?\d*))"})
        Pattern(p).each_match(text, [&](const auto& g) {
            auto v = plain_number(g[0]);
            if (!v) return;
            double r = *v > 1 ? *v / 100 : *v;
            // Keeps 0.1% to 15%, which drops percentages unlikely to be a state rate: "4.5%" is
            // kept as 0.045, "20%" is not.
            if (r >= 0.001 && r <= 0.15) rates.push_back(r);
        });
    std::vector<double> deductions;
    // The narrower pattern goes first, so an amount after "standard deduction" comes before one
    // after "deduction" alone.
    for (const char* p : {R"(standard\s+deduction[:\s]+\$?([\d,]+))", R"(deduction[:\s]+\$?([\d,]+))"})
        Pattern(p).each_match(text, [&](const auto& g) {
            auto v = digits_of(g[0]);
            if (v && *v >= 100 && *v <= 50000) deductions.push_back(*v);
        });
    std::vector<std::pair<double, double>> ranges;
    Pattern(R"(\$?([\d,]+)\s*(?:to|and|but not over|-)\s*\$?([\d,]+))").each_match(text, [&](const auto& g) {
        auto lo = digits_of(g[0]), hi = digits_of(g[1]);
        // "$10,000 to $40,000" gives the pair 10000 and 40000. Requiring the first to be smaller
        // drops many number pairs that are no income range.
        if (lo && hi && *lo < 1'000'000 && *lo < *hi) ranges.emplace_back(*lo, *hi);
    });

    // Wording that points to a flat rate wins even when ranges were found; they are then left out
    // of the proposal.
    if (flat || ranges.empty()) {
        out.tax_type = StateTaxType::flat_rate;
        if (!rates.empty()) {
            out.flat_rate = rates.front();
            out.warnings.push_back(fmt::format("Detected flat rate: {:.2f}%", rates.front() * 100));
        } else {
            out.warnings.emplace_back("Could not detect tax rate from PDF");
        }
        if (!deductions.empty()) {
            out.standard_deduction = deductions.front();
            out.warnings.push_back(fmt::format("Detected standard deduction: ${:.0f}", deductions.front()));
        }
    } else {
        out.tax_type = StateTaxType::bracketed;
        out.warnings.push_back(fmt::format("Detected {} potential tax brackets", ranges.size()));
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            ParsedTaxTableRow row;
            row.filing_status = "single";
            row.min_income = ranges[i].first;
            row.max_income = ranges[i].second;
            // Ranges and rates come from separate searches and are paired only by their position
            // in the lists. A range beyond the last rate keeps none, and import_state_tax_table
            // skips such a row.
            if (i < rates.size()) row.rate = rates[i];
            out.rows.push_back(std::move(row));
        }
    }
    if (out.flat_rate || !out.rows.empty())
        out.warnings.emplace_back(
            "PDF extraction is approximate. Please verify the extracted values before importing.");
    else
        out.warnings.emplace_back(
            "Could not automatically extract tax table data. Please review the PDF manually and use CSV import or "
            "manual entry.");
    return out;
}

}  // namespace corvanta::payroll_tax
