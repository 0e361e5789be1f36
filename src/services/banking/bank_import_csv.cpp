// The bank CSV statement parser.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "services/banking/bank_import_csv.hpp"
#include "core/csv_reader.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/written_number.hpp"
#include "services/banking/bank_import.hpp"

#include <fmt/format.h>
#include <pcre2.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::banking {

namespace {

// A pattern compiled once and shared by every thread; the match data of a
// call is its own. Byte-wise (no UTF mode): the patterns are ASCII, so any
// input, well-formed or not, is matched the same way.
class Pattern {
public:
    // A source that does not compile leaves code_ null, and search then finds nothing instead of
    // failing.
    explicit Pattern(const char* source) {
        int code = 0;
        PCRE2_SIZE offset = 0;
        // PCRE2_DOLLAR_ENDONLY makes "$" match only at the very end, not also before a final line
        // break.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED, PCRE2_DOLLAR_ENDONLY, &code,
                              &offset, nullptr);
        context_ = pcre2_match_context_create(nullptr);
        // Bounds the backtracking of one match. Going past the limit is a negative result code,
        // which search treats as no match.
        pcre2_set_match_limit(context_, 100000);
    }
    ~Pattern() {
        pcre2_match_context_free(context_);
        pcre2_code_free(code_);
    }
    // The two handles are freed in the destructor, so a copy would free them twice.
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // The groups of the first match anywhere in `text`, group 1 first.
    std::optional<std::vector<std::string_view>> search(std::string_view text) const {
        if (!code_) return std::nullopt;
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
            pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
        if (!data) return std::nullopt;
        int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(), context_);
        // On success the code is one more than the highest group that took part, so a pattern with
        // three groups gives 4. No match and errors are negative.
        if (rc <= 0) return std::nullopt;
        // Holds start and end offsets in pairs, pair 0 being the whole match. The views built from
        // it point into the caller's text and must not outlive it. Each group in the patterns
        // below is mandatory; an optional one could be unset, and its offsets would then be no
        // valid range.
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        std::vector<std::string_view> groups;
        for (std::size_t g = 1; g < static_cast<std::size_t>(rc); ++g)
            groups.push_back(text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
        return groups;
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_context* context_ = nullptr;
};

const Pattern& month_day_year() {
    // Not anchored, so a date followed by a time, such as "12/31/2023 08:15", is still found.
    static const Pattern p(R"((\d{1,2})[/-](\d{1,2})[/-](\d{4}))");
    return p;
}
const Pattern& iso_date() {
    static const Pattern p(R"((\d{4})-(\d{2})-(\d{2}))");
    return p;
}
const Pattern& eight_digits() {
    // Anchored at both ends, so eight digits inside a longer number are not taken for a date.
    static const Pattern p(R"(^(\d{4})(\d{2})(\d{2})$)");
    return p;
}

// One or two digits written with at least two: "5" gives "05".
std::string two_digits(std::string_view digits) {
    return digits.size() == 1 ? fmt::format("0{}", digits) : std::string(digits);
}

// Rows may be shorter than the header: a position past the row's last field becomes nothing, which
// keeps the field lookups in range.
std::optional<std::size_t> within(const std::optional<std::size_t>& column, std::size_t count) {
    if (column && *column < count) return column;
    return std::nullopt;
}

// A row's amount; an empty cell gives 0 (a row without money in or out is
// left out), and text that gives no amount fails the file with its line:
// leaving the row out would lose it without a word.
Result<double> row_amount(std::size_t line, std::string_view cell) {
    if (auto v = read_bank_amount(cell)) return *v;
    return fail(AppError::validation(fmt::format("Line {}: \"{}\" is not a readable amount", line, cell)).as_bare());
}

}  // namespace

std::optional<double> read_bank_amount(std::string_view cell) {
    // Blank gives 0 and not nothing, so that row_amount can tell an empty cell, which skips a row,
    // from an unreadable one, which fails the file.
    if (utf8::is_blank(cell)) return 0.0;
    return read_statement_amount(cell);
}

std::string csv_date_to_iso(std::string_view cell) {
    std::string_view text = utf8::trim(cell);
    // Trying this form first does not catch ISO dates: after two short groups it needs four digits
    // together, which "2024-01-05" lacks. "1/5/2024" gives the groups 1, 5 and 2024, and so
    // "2024-01-05".
    if (auto g = month_day_year().search(text))
        return fmt::format("{}-{}-{}", (*g)[2], two_digits((*g)[0]), two_digits((*g)[1]));
    if (auto g = iso_date().search(text)) return fmt::format("{}-{}-{}", (*g)[0], (*g)[1], (*g)[2]);
    if (auto g = eight_digits().search(text)) return fmt::format("{}-{}-{}", (*g)[0], (*g)[1], (*g)[2]);
    // No form here checks the calendar: "13/45/2024" becomes "2024-13-45", and is_real_date
    // refuses it in parse_bank_csv.
    return std::string(text);
}

BankCsvColumns map_bank_csv_columns(std::string_view line) {
    BankCsvColumns m;
    const csv::Cells cells = csv::split_record(line);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Must stay a named string, because the trimmed name below is a view into it.
        std::string lowered = text::to_lower_full(cells[i]);
        std::string_view c = utf8::trim(lowered);
        while (!c.empty() && c.front() == '"') c.remove_prefix(1);
        while (!c.empty() && c.back() == '"') c.remove_suffix(1);

        // The order of the tests decides: "Posting Date" holds both words and goes to post_date,
        // and a header takes the first test it meets. When two columns match the same kind, the
        // later one wins.
        if (c.contains("date") && !c.contains("post")) m.date = i;
        else if (c.contains("post") && c.contains("date")) m.post_date = i;
        else if (c == "amount") m.amount = i;
        else if (c == "credit") m.credit = i;
        else if (c.contains("transaction amount")) m.amount = i;
        else if (c == "debit") m.debit = i;
        else if (c.contains("withdrawal")) m.debit = i;
        else if (c.contains("deposit")) m.credit = i;
        else if (c.contains("description") || c.contains("narrative")) m.description = i;
        else if (c == "memo" || c == "notes") m.memo = i;
        else if (c.contains("check") && c.contains("num")) m.check_number = i;
        else if (c == "payee" || c == "name") m.payee = i;
        else if (c == "type" || c == "transaction type") m.transaction_type = i;
    }
    // Both must be missing. "Date,Debit,Credit" keeps amount unset, which is what sends
    // parse_bank_csv to the debit and credit pair.
    if (!m.date && !m.amount) {
        m.date = 0;
        m.description = 1;
        m.amount = 2;
    }
    return m;
}

Result<ParsedBankFile> parse_bank_csv(std::string_view text) {
    ParsedBankFile file;
    TRY(csv::check_bounds(text));
    const auto records = csv::cut_records(text);
    // An empty text is no error; it gives a file without transactions.
    if (records.empty()) return file;

    std::string first = text::to_lower_full(records[0].text);
    // Without one of these words the first record is read as data. "2024-01-05,Coffee,-4.50" names
    // no column either, so the default positions apply: date 0, description Coffee, amount -4.50.
    bool header = first.contains("date") || first.contains("amount") || first.contains("description") ||
                  first.contains("transaction");
    BankCsvColumns cols = map_bank_csv_columns(records[0].text);

    for (std::size_t r = header ? 1 : 0; r < records.size(); ++r) {
        if (utf8::is_blank(records[r].text)) continue;
        const std::size_t line = records[r].line;
        auto fields = csv::split_record(records[r].text);
        // Skips one-field records, such as a closing note, before the date check, which would
        // otherwise fail the whole file.
        if (fields.size() < 2) continue;
        const std::size_t n = fields.size();

        auto date_col = within(cols.date, n);
        if (!date_col) continue;
        std::string date = csv_date_to_iso(fields[*date_col]);
        // Checked before the amount, so a bad date fails the file even in a row whose amount is
        // empty. A totals row such as "Total,,100.00" fails here too.
        if (!is_real_date(date))
            return fail(AppError::validation(fmt::format("Line {}: \"{}\" is not a real date", line, fields[*date_col]))
                            .as_bare());

        double amount = 0;
        // A single amount column takes precedence; debit and credit are read only when there is
        // none.
        if (cols.amount) {
            auto col = within(cols.amount, n);
            if (!col) continue;
            amount = TRY(row_amount(line, fields[*col]));
            // Exact comparison is enough: a blank cell and "0.00" both give exactly 0.
            if (amount == 0) continue;
        } else {
            auto debit_col = within(cols.debit, n);
            auto credit_col = within(cols.credit, n);
            // Both cells are read before either is chosen, so unreadable text in one fails the
            // file even when the other holds a figure. A column that is absent counts as 0. With
            // "40.00" in debit and a blank credit, the amount becomes -40.
            double out = debit_col ? TRY(row_amount(line, fields[*debit_col])) : 0;
            double in = credit_col ? TRY(row_amount(line, fields[*credit_col])) : 0;
            // A money-out figure is money out however it is written
            // ("40.00", "-40.00", "40.00 DR"); a money-in figure keeps its sign.
            if (in != 0) amount = in;
            else if (out != 0) amount = -std::abs(out);
            else continue;
        }

        ParsedTransaction t;
        t.date = std::move(date);
        t.amount = Money::from_input(amount);
        // The conversion reports a fault through the value itself, so it has to be tested before
        // the transaction is stored. Either fault ends the parse, and the rows already read are
        // not returned.
        if (!t.amount.ok())
            return fail(
                AppError::validation(fmt::format("Line {}: amount {} {}", line, amount,
                                                 t.amount.fault() == Money::Fault::fraction ? "is not in whole cents"
                                                                                            : "is out of range"))
                    .as_bare());
        auto desc_col = within(cols.description, n);
        // "Unknown" stands only for a missing column or a row too short to reach it; an empty cell
        // stays an empty description.
        t.description = desc_col ? fields[*desc_col] : "Unknown";
        // These fields are set whenever the row reaches the column, so an empty cell gives an
        // empty text rather than no value.
        if (auto c = within(cols.memo, n)) t.memo = fields[*c];
        if (auto c = within(cols.check_number, n)) t.check_number = fields[*c];
        if (auto c = within(cols.transaction_type, n)) t.transaction_type = fields[*c];
        // The transaction_id is left unset, as the column map has no place for one.
        file.transactions.push_back(std::move(t));
    }
    return file;
}

}  // namespace corvanta::banking
