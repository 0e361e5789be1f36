// Tax-table files as text: numbers, base64, CSV, the templates, and the
// import of a reviewed proposal. Workbooks and PDFs: state_tax_workbook.cpp
// and state_tax_pdf.cpp.
#include "services/payroll_tax/state_tax_import.hpp"
#include "services/common/file_limits.hpp"
#include "services/payroll_tax/state_tax_pdf.hpp"
#include "services/payroll_tax/state_tax_workbook.hpp"

#include "core/base64.hpp"
#include "core/utf8.hpp"
#include "core/written_number.hpp"
#include "db/transaction.hpp"
#include "services/payroll_tax/state_tax_tables.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

namespace corvanta::payroll_tax {
namespace {

// Written out because std::isdigit depends on the locale and is undefined for negative char
// values, which the bytes of UTF-8 text can be.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A figure of a table: a written number, a percent sign after it
// allowed ("4.5%"). The table's cells are split at every comma, quotes or
// not, so the quotes of a cell like "$1,000" are left on its pieces and
// dropped here, as they always were.
std::optional<double> table_number(std::string_view text) {
    // The order matters: the quotes go first so that the trim reaches spaces they enclosed, and
    // the trim goes before the percent test so that the sign is the last character. The sign is
    // only dropped, so "4.5%" gives 4.5; parse_rate_value does the division.
    std::string kept;
    for (char c : text)
        if (c != '"') kept += c;
    std::string_view t = utf8::trim(kept);
    if (t.ends_with('%')) t.remove_suffix(1);
    return read_written_number(t);
}

// A whole field in the usual floating-point syntax: "0.04", "-3", "1e3".
bool reads_as_float(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Digits before and after the point share one count, so "5." and ".5" both pass while "." and
    // a lone sign fail. An exponent needs digits of its own: "1e3" passes, "1e" does not.
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp;
        if (exp == 0) return false;
    }
    // Anything left over refuses the field, so "0.04x" and "$5" are no floats even though they
    // begin or end like one.
    return i == s.size();
}

std::string lower(std::string_view s) { return text::to_lower_full(s); }

// Changes only the bytes a to z, so the bytes of multi-byte UTF-8 characters pass through
// untouched.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Spaces before the '#' are allowed. A sheet row joined to a line is tested the same way, so there
// its first cell decides.
bool is_comment(std::string_view line) { return utf8::trim(line).starts_with('#'); }

// Split at line feeds, a carriage return before one dropped, no empty line
// after a final break; comment lines left out.
std::vector<std::string> table_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Without this the last field of each line in a file with CR LF breaks would end in a
        // carriage return. Blank lines are kept here; parse_bracket_csv skips them itself.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!is_comment(line)) lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Counts the comma-separated pieces that read as written numbers: "single,10000,40000,200,0.04"
// gives 4, "flat_rate,0.04" gives 1.
std::size_t numeric_fields(std::string_view line) {
    auto fields = text::split_trimmed(line, ',');
    return static_cast<std::size_t>(std::count_if(
        fields.begin(), fields.end(), [](const std::string& f) { return parse_lenient_number(f).has_value(); }));
}

// Needs at least one line, since it reads the header unasked. A header with both "flat" and "rate"
// settles the matter before the bracket words are tried. When the header says nothing, up to five
// data lines are counted: the bracket template's "single,0,10000,0,0.02" has four numbers and
// makes the table bracketed, while the flat template's rows have one each.
bool looks_bracketed(std::span<const std::string> lines) {
    std::string head = lower(lines.front());
    if (head.contains("flat") && head.contains("rate")) return false;
    if (head.contains("bracket") || head.contains("threshold") || head.contains("over")) return true;
    for (std::size_t i = 1; i < lines.size() && i <= 5; ++i)
        if (numeric_fields(lines[i]) > 2) return true;
    return false;
}

// The first header field that holds one of the words.
std::optional<std::size_t> column_of(const std::vector<std::string>& header,
                                     std::initializer_list<std::string_view> words) {
    // Fields are the outer loop, so the leftmost matching field wins whatever the order of the
    // words. The words are lower case and match anywhere in a field, so the header must be
    // lower-cased first.
    for (std::size_t i = 0; i < header.size(); ++i)
        for (std::string_view w : words)
            if (header[i].contains(w)) return i;
    return std::nullopt;
}

}  // namespace

// ---- numbers -------------------------------------------------------------------

std::optional<double> parse_lenient_number(std::string_view text) { return table_number(text); }

std::optional<double> plain_number(std::string_view text) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Both tests are needed: from_chars stops quietly at the first character it can't use, as in
    // "4.5%", and reports a value outside double's range only through ec.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// The percent sign is looked for in the original text, because table_number has already dropped it
// from the number. It matters for small figures: "0.5%" becomes 0.005, while a bare "0.5" stays
// 0.5.
std::optional<double> parse_rate_value(std::string_view text) {
    auto v = table_number(text);
    if (!v) return std::nullopt;
    // A rate has no sign: a minus before one was never read.
    *v = std::fabs(*v);
    // A written percent sign always means a percentage; a bare number above
    // 1 is taken as one.
    if (text.contains("%") || *v > 1) return *v / 100;
    return v;
}

std::expected<std::vector<std::uint8_t>, std::string> decode_base64_upload(std::string_view text) {
    std::string_view t = utf8::trim(text);
    std::vector<std::uint8_t> out;
    // An upper bound on the decoded size, three bytes for each four characters and three more for
    // an incomplete last group, so the vector need not grow.
    out.reserve(t.size() / 4 * 3 + 3);
    // Trailing '=' only: find where the padding starts, ignoring line breaks.
    std::size_t end = t.size();
    while (end > 0 && (t[end - 1] == '=' || t[end - 1] == '\r' || t[end - 1] == '\n')) --end;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < end; ++i) {
        char c = t[i];
        if (c == '\r' || c == '\n') continue;
        const int v = base64::sextet(c);
        if (v < 0) return std::unexpected(std::string("Invalid base64 character"));
        // Each character adds six bits at the low end and a byte is taken off as soon as eight are
        // waiting. "TWE=" leaves three characters, 18 bits: two bytes come out and the last two
        // bits are dropped. At most 12 bits wait at a time, so older bits shifted out of the top
        // of the word are already written.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// ---- parsing ------------------------------------------------------------------------

ParsedTaxTableFile new_proposal(std::string_view state_code, std::int32_t tax_year) {
    ParsedTaxTableFile p;
    p.state_code = upper_ascii(state_code);
    p.tax_year = tax_year;
    return p;
}

// Labels are ignored; the size of a figure decides what it is. After parse_rate_value a result
// below 1 is the rate and 1 or more is the deduction: "0.04" and "4.5" are rates, while "3360"
// becomes 33.6 and so is a deduction. A bare figure above 1 thus counts as a rate up to, but not
// including, 100.
void parse_flat_rate_csv(std::span<const std::string> lines, ParsedTaxTableFile& out) {
    bool rate_found = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Stops once both figures are known, so numbers further down can't disturb them. A
        // deduction already set in the proposal counts as found.
        if (rate_found && out.standard_deduction) break;
        bool line_gave_rate = false;
        for (const std::string& field : text::split_trimmed(lines[i], ',')) {
            if (!field.contains("%") && !reads_as_float(field)) continue;
            auto r = parse_rate_value(field);
            if (!r) continue;
            if (*r < 1) {
                // After the line that gave the rate only a deduction is looked for.
                if (!rate_found) {
                    out.flat_rate = r;
                    line_gave_rate = true;
                }
            } else if (!out.standard_deduction) {
                // Read again from the field, because r may have been divided by 100: "3360" must
                // be stored as 3360, not 33.6.
                out.standard_deduction = table_number(field);
            }
        }
        // Updated only after the whole line, so of several rates on the first line that has one,
        // the last is kept; rates on later lines are ignored.
        rate_found = rate_found || line_gave_rate;
    }
    // Only a missing rate is an error, which keeps import_state_tax_table from writing anything. A
    // table without a deduction is accepted.
    if (!rate_found) out.errors.emplace_back("Could not detect flat rate from CSV");
}

// Finds the columns by words in the header, so their order is free and a column may be absent. A
// column that is not found, or a line too short to reach it, leaves that value of the row unset.
void parse_bracket_csv(std::span<const std::string> lines, ParsedTaxTableFile& out) {
    std::vector<std::string> header;
    if (!lines.empty())
        for (const std::string& f : text::split_trimmed(lines.front(), ',')) header.push_back(lower(f));
    const auto status_col = column_of(header, {"status", "filing"});
    const auto min_col = column_of(header, {"min", "over", "from"});
    const auto max_col = column_of(header, {"max", "but not", "to"});
    const auto base_col = column_of(header, {"base", "plus"});
    const auto rate_col = column_of(header, {"rate", "%", "percent"});
    // The proposal may already hold rows, so the warning below looks at whether this call added
    // one.
    const std::size_t before = out.rows.size();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (utf8::is_blank(lines[i])) continue;
        auto fields = text::split_trimmed(lines[i], ',');
        // The pointer refers into this line's fields and is good only until the next turn of the
        // loop.
        auto at = [&](const std::optional<std::size_t>& col) -> const std::string* {
            return col && *col < fields.size() ? &fields[*col] : nullptr;
        };
        ParsedTaxTableRow row;
        if (auto f = at(status_col)) row.filing_status = *f;
        if (auto f = at(min_col)) row.min_income = parse_lenient_number(*f);
        if (auto f = at(max_col)) row.max_income = parse_lenient_number(*f);
        if (auto f = at(base_col)) row.base_tax = parse_lenient_number(*f);
        if (auto f = at(rate_col)) row.rate = parse_rate_value(*f);
        // A row needs a lower limit or a rate to count, which drops notes and lines that only name
        // a status. The upper limit may be missing, as in the open top bracket
        // "single,40000,,1400,0.05".
        if (row.min_income || row.rate) out.rows.push_back(std::move(row));
    }
    if (out.rows.size() == before) out.warnings.emplace_back("No bracket rows found in CSV");
}

ParsedTaxTableFile parse_state_tax_csv(std::string_view text, std::string_view state_code, std::int32_t tax_year) {
    ParsedTaxTableFile out = new_proposal(state_code, tax_year);
    std::vector<std::string> lines = table_lines(text);
    // Must come before looks_bracketed, which reads the first line. A text of nothing but comment
    // lines also ends here.
    if (lines.empty()) {
        out.errors.emplace_back("Empty file");
        return out;
    }
    if (looks_bracketed(lines)) {
        out.tax_type = StateTaxType::bracketed;
        parse_bracket_csv(lines, out);
    } else {
        out.tax_type = StateTaxType::flat_rate;
        parse_flat_rate_csv(lines, out);
    }
    return out;
}

// Turns each row into a comma-separated line so that the CSV parsers serve workbooks too. The
// proposal comes from the caller with its state and year set; only findings are added.
void parse_state_tax_sheet(const SheetRange& range, ParsedTaxTableFile& out) {
    if (range.empty() || std::all_of(range.begin(), range.end(), [](const auto& r) { return r.empty(); })) {
        out.errors.emplace_back("Empty worksheet");
        return;
    }
    std::vector<std::string> lines;
    lines.reserve(range.size());
    for (const auto& row : range) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Written before each cell but the first, whatever the cell holds, so an empty cell
            // still takes up its place and later cells stay under their headers.
            if (c) line += ',';
            line += text::cell_to_string(row[c]);
        }
        if (!is_comment(line)) lines.push_back(std::move(line));
    }
    // Tested again because a sheet that has cells may hold only comment rows, and the header is
    // read next.
    if (lines.empty()) {
        out.errors.emplace_back("Empty worksheet");
        return;
    }
    // A different test from the CSV one: the header and up to two rows make a flat table, as does
    // a header with "flat"; anything longer is read as brackets.
    if (lines.size() < 4 || lower(lines.front()).contains("flat")) {
        out.tax_type = StateTaxType::flat_rate;
        parse_flat_rate_csv(lines, out);
    } else {
        out.tax_type = StateTaxType::bracketed;
        parse_bracket_csv(lines, out);
    }
}

// Picks the reader by the file name's ending, in any letter case; the content is not examined for
// its type. An unknown ending or broken base64 is a failure, while trouble inside a readable table
// is reported within the proposal.
Result<ParsedTaxTableFile> parse_state_tax_file(std::string_view content, std::string_view filename,
                                                std::string_view state_code, std::int32_t tax_year) {
    const std::string name = lower(filename);
    enum class Kind { csv, workbook, pdf, unsupported };
    Kind kind = Kind::unsupported;
    if (name.size() >= 4) {
        if (name.ends_with(".csv")) kind = Kind::csv;
        else if (name.ends_with(".xlsx") || name.ends_with(".xls") || name.ends_with(".ods")) kind = Kind::workbook;
        else if (name.ends_with(".pdf")) kind = Kind::pdf;
    }
    if (kind == Kind::unsupported)
        return fail(AppError::validation("Unsupported file format. Please use CSV, XLSX, XLS, ODS, or PDF.").as_bare());
    if (kind == Kind::csv) {
        // CSV content is the file itself, so its size is checked here. The PDF reader checks its
        // own input after decoding, because base64 text is longer than the file it carries.
        TRY(file_limits::check_file_size("Tax file", content.size(), file_limits::kTaxFileLimit));
        return parse_state_tax_csv(content, state_code, tax_year);
    }
    auto bytes = decode_base64_upload(content);
    if (!bytes) return fail(AppError::validation("Invalid file data: " + bytes.error()).as_bare());
    if (kind == Kind::workbook) return parse_state_tax_workbook(*bytes, state_code, tax_year);
    return parse_state_tax_pdf_text(*bytes, state_code, tax_year);
}

// ---- templates ----------------------------------------------------------------------------

std::string tax_table_template(std::string_view tax_type) {
    switch (state_tax_type_from_str(tax_type)) {
        case StateTaxType::bracketed:
            // The figures agree with each other: base_tax is the tax on all brackets below, so
            // 10000 * 0.02 = 200 and 200 + 30000 * 0.04 = 1400. The comment lines are dropped on
            // reading, so a filled-in template can be imported unchanged.
            return "# Bracketed tax table template\n"
                   "# Add rows for each bracket\n"
                   "filing_status,min_income,max_income,base_tax,rate\n"
                   "single,0,10000,0,0.02\n"
                   "single,10000,40000,200,0.04\n"
                   "single,40000,,1400,0.05\n"
                   "married_filing_jointly,0,20000,0,0.02\n"
                   "married_filing_jointly,20000,80000,400,0.04\n"
                   "married_filing_jointly,80000,,2800,0.05";
        case StateTaxType::federal_percentage:
            return "# Federal percentage tax table\n"
                   "# State tax is calculated as a percentage of federal tax\n"
                   "type,value\n"
                   "federal_percentage,0.20";
        case StateTaxType::no_tax:
            return "# This state has no income tax\n"
                   "type,value\n"
                   "no_tax,true";
        case StateTaxType::flat_rate:
            break;
    }
    // Reads back through parse_flat_rate_csv: 0.04 is taken as the rate and 3360 as the deduction,
    // by their size and not by the labels beside them.
    return "# Flat rate tax table template\n"
           "# Fill in the values below\n"
           "type,value\n"
           "flat_rate,0.04\n"
           "standard_deduction,3360";
}

// ---- import -----------------------------------------------------------------------------------

std::string normalize_filing_status(std::string_view text) {
    std::string s = lower(text);
    std::string_view whole = utf8::trim(s);
    // The usual abbreviations, only as the whole text.
    if (whole == "mfj") return "married_filing_jointly";
    if (whole == "mfs") return "married_filing_separately";
    if (whole == "hoh") return "head_of_household";
    // The order decides texts that name two statuses: "Single or Married Filing Separately"
    // becomes married_filing_separately because "single" is tried last. Plain "Married" matches
    // none of these and stays "married", which the withholding accepts as a fallback for joint
    // filers.
    if (s.contains("married") && s.contains("joint")) return "married_filing_jointly";
    if (s.contains("married") && s.contains("separate")) return "married_filing_separately";
    if (s.contains("head")) return "head_of_household";
    if (s.contains("single")) return "single";
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

Result<TaxTableImportResult> import_state_tax_table(db::Database& db, const ParsedTaxTableFile& parsed) {
    if (!parsed.state_code || parsed.state_code->empty()) return fail(AppError::validation("State code is required"));
    TaxTableImportResult result;
    result.state_code = *parsed.state_code;
    result.tax_year = parsed.tax_year.value_or(2026);
    result.warnings = parsed.warnings;
    // Errors in the proposal are an answer, not a failure: the caller gets them in a result whose
    // success was never set, and the database is not touched.
    if (!parsed.errors.empty()) {
        result.errors = parsed.errors;
        return result;
    }

    StateTaxTable table;
    table.state_code = result.state_code;
    table.tax_year = result.tax_year;
    table.tax_type = parsed.tax_type.value_or(StateTaxType::flat_rate);
    table.flat_rate = parsed.flat_rate;
    // A file gives one deduction at most, so all four filing statuses get the same amount, 0 when
    // there is none.
    const double deduction = parsed.standard_deduction.value_or(0);
    table.standard_deduction_single = table.standard_deduction_married = deduction;
    table.standard_deduction_married_separately = table.standard_deduction_head_of_household = deduction;
    table.is_active = true;

    std::vector<StateTaxBracket> brackets;
    // A bracketed proposal without rows still writes the table, but leaves the brackets already
    // stored as they are.
    const bool replace_brackets = parsed.tax_type == StateTaxType::bracketed && !parsed.rows.empty();
    if (replace_brackets) {
        std::string status = "single";
        std::map<std::string, std::int32_t> counts;
        for (const ParsedTaxTableRow& row : parsed.rows) {
            // The status carries down to rows that leave it blank, beginning with "single". It is
            // taken before the rate is checked, so a heading row with a status and no rate still
            // names the rows below it.
            if (row.filing_status && !row.filing_status->empty()) status = normalize_filing_status(*row.filing_status);
            if (!row.rate) continue;
            // Orders count from 1 within each status, in the order of the rows. The upper limit is
            // not stored: bracket_tax uses the next bracket's threshold instead, so the rows of a
            // status must rise by income.
            brackets.push_back(StateTaxBracket{std::nullopt, 0, status, row.min_income.value_or(0), *row.rate,
                                               row.base_tax.value_or(0), ++counts[status]});
        }
    }

    // The table and its brackets together: a refused bracket takes the
    // table's new values back with it and keeps the earlier brackets.
    auto g = db.lock();
    TRY(db::with_transaction(g.connection(), [&]() -> Status {
        std::int64_t id = TRY(upsert_state_tax_table(db, table));
        if (replace_brackets) TRY(replace_state_tax_brackets(db, id, brackets));
        result.table_id = id;
        return {};
    }));
    // Reached only when the transaction went through, since TRY returns any failure before this.
    result.success = true;
    result.brackets_imported = static_cast<std::int32_t>(brackets.size());
    return result;
}

}  // namespace corvanta::payroll_tax
