// The import file's reading rules and the suggestions made from its header.
#include "services/data_import/import_csv.hpp"

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "services/common/file_limits.hpp"
#include "services/data_import/import_vocabulary.hpp"

#include <algorithm>
#include <set>

namespace corvanta::data_import {

namespace {

// Turns the text of a CSV file into what the import works on: a header, data rows, records keyed
// by target field, and a first guess at what each column means. Parsing checks the bounds first,
// cuts the text into records, previews some of them, then matches the normalised headers against
// the presets and after them against the keywords. The two readers split a row only when it is
// asked for and hold spans, so the rows and mappings they were given must outlive them.
constexpr std::size_t kPreviewLines = 100;

// The first preset with the highest score, when it scores 2 or more.
const ImportTemplate* best_preset(std::span<const std::string> normalised) {
    const ImportTemplate* best = nullptr;
    std::size_t best_score = 0;
    for (const auto& t : templates()) {
        std::size_t score = 0;
        for (const auto& m : t.header_mappings) {
            const std::string wanted = text::to_lower_full(m.source_header);
            if (std::find(normalised.begin(), normalised.end(), wanted) != normalised.end()) ++score;
        }
        // A preset scores one for each of its headers found in the file. Only a strictly higher
        // score replaces the best, so the earlier preset keeps a tie: "Email", "Phone" and "City"
        // give qb_customers 2 and qb_vendors 3, and fb_customers, also at 3, does not displace it.
        if (score > best_score) {
            best = &t;
            best_score = score;
        }
    }
    return best_score >= 2 ? best : nullptr;
}

void suggest_from_preset(const ImportTemplate& preset, std::span<const std::string> headers,
                         std::span<const std::string> normalised, ParsedImportFile& out) {
    for (const auto& m : preset.header_mappings)
        if (auto c = text::find_column_index(headers, normalised, m.source_header, m.target_field))
            out.suggested_mappings.push_back({c->source_index, c->source_header, c->target_field});
    out.suggested_entity = preset.entity_type;
    out.suggested_source = preset.vendor_name;
}

// Each column no preset took gets the first keyword row that lists its
// header and whose field no other column has; with `fields`, only those of
// the preset's kind. The kind is guessed from the fields found when no
// preset named it.
void suggest_from_keywords(std::span<const std::string> headers, std::span<const std::string> normalised,
                           const std::optional<std::vector<ImportTargetField>>& fields, ParsedImportFile& out) {
    std::set<std::string, std::less<>> used;
    std::set<std::size_t> taken;
    for (const auto& m : out.suggested_mappings) {
        used.insert(m.target_field);
        taken.insert(m.source_index);
    }
    auto of_kind = [&](std::string_view key) {
        return !fields || std::any_of(fields->begin(), fields->end(), [&](const auto& f) { return f.key == key; });
    };
    // Columns go left to right, so the leftmost of two that fit one field gets it. The other may
    // still fall to a later row: with "Description" and "Memo", the first takes description and
    // the second goes on to notes.
    for (std::size_t i = 0; i < normalised.size(); ++i) {
        if (taken.contains(i)) continue;
        for (const auto& row : column_keywords()) {
            if (used.contains(row.target_field) || !of_kind(row.target_field)) continue;
            if (std::find(row.keywords.begin(), row.keywords.end(), normalised[i]) == row.keywords.end()) continue;
            out.suggested_mappings.push_back({i, headers[i], std::string(row.target_field)});
            used.emplace(row.target_field);
            break;
        }
    }
    if (out.suggested_entity) return;
    auto has = [&](std::string_view k) { return used.contains(k); };
    // The names are tested first, so a file with a company name is customers or vendors even if it
    // has prices too. "Company" beside "Contact" gives vendors, "Company" alone customers. When no
    // test holds, the kind stays unset.
    if (has("company_name") || has("first_name"))
        out.suggested_entity = has("account_number") || has("contact_name") ? "vendors" : "customers";
    else if (has("sku") || has("unit_price") || has("cost_price")) out.suggested_entity = "products";
    else if (has("account_type")) out.suggested_entity = "chart_of_accounts";
}

}  // namespace

Status check_import_size(std::string_view content) {
    return file_limits::check_file_size("Import file", content.size(), kImportFileLimit);
}

void fit_row_to_width(CsvRow& row, std::size_t width) { row.resize(width); }

bool is_blank_row(const CsvRow& row) {
    // A row without cells counts as blank too.
    return std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); });
}

RowRecord record_of_row(const CsvRow& row, std::span<const ColumnMapping> mappings) {
    RowRecord rec;
    for (const auto& m : mappings) {
        if (m.source_index >= row.size()) continue;
        const std::string& cell = row[static_cast<std::size_t>(m.source_index)];
        // An empty cell is passed over before the assignment, so it cannot wipe out what an
        // earlier mapping of the same field gave.
        if (cell.empty()) continue;
        rec.insert_or_assign(m.target_field, cell);
    }
    return rec;
}

std::string normalise_header(std::string_view header) { return std::string(utf8::trim(text::to_lower_full(header))); }

Result<CsvFile> read_rows(std::string_view content) {
    // A UTF-8 byte-order mark is no part of the first header.
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    csv::RecordCutter cutter(content);
    auto header = cutter.next();
    if (!header) return fail(AppError::validation("File is empty"));
    CsvFile out;
    out.header = csv::split_record(header->text);
    while (auto row = cutter.next()) out.rows.push_back(*row);
    return out;
}

std::optional<RowRecord> CsvRecordReader::next() {
    while (at_ < rows_.size()) {
        const csv::RecordText& text = rows_[at_++];
        CsvRow row = csv::split_record(text.text);
        fit_row_to_width(row, width_);
        RowRecord rec = record_of_row(row, mappings_);
        // Only mapped cells count here: a row with text solely in unmapped columns is skipped, and
        // line_ keeps the line of the last record yielded.
        if (rec.empty()) continue;
        line_ = text.line;
        return rec;
    }
    return std::nullopt;
}

std::optional<CsvRow> NonblankRowReader::next() {
    while (at_ < rows_.size() && budget_ > 0) {
        // Spent before the blank test, so 100 rows with 3 blank ones among them preview as 97, and
        // a long run of blank rows cannot keep the loop going.
        --budget_;
        CsvRow row = csv::split_record(rows_[at_++].text);
        fit_row_to_width(row, width_);
        if (!is_blank_row(row)) return row;
    }
    return std::nullopt;
}

Result<ParsedImportFile> parse_import_file(std::string_view content) {
    TRY(check_import_size(content));
    TRY(csv::check_bounds(content));
    CsvFile file = TRY(read_rows(content));
    ParsedImportFile out;
    // Counts the blank rows too, which the preview leaves out.
    out.total_rows = file.rows.size();
    NonblankRowReader preview(file.rows, file.header.size(), kPreviewLines);
    while (auto row = preview.next()) out.rows.push_back(std::move(*row));

    std::vector<std::string> normalised;
    normalised.reserve(file.header.size());
    for (const auto& h : file.header) normalised.push_back(normalise_header(h));

    // A preset's headers first; the columns it does not know (a plain
    // "Company Name" beside a preset's "Email" and "Phone") by keyword, so
    // a field the file plainly holds is not left on Skip.
    std::optional<std::vector<ImportTargetField>> fields;
    if (const ImportTemplate* preset = best_preset(normalised)) {
        suggest_from_preset(*preset, file.header, normalised, out);
        fields = target_fields(preset->entity_type);
    }
    suggest_from_keywords(file.header, normalised, fields, out);
    // Moved only now, since the preview's width and the suggestions are read from file.header
    // above.
    out.headers = std::move(file.header);
    return out;
}

}  // namespace corvanta::data_import
