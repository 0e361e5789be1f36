// The import file's reader on any bytes. Checks, beyond "no crash, no hang,
// no sanitizer report":
// - parse_import_file fails only with "File is empty", and only for the
//   empty text (or a UTF-8 byte-order mark alone, which is dropped);
// - every preview row is as wide as the header, has a non-empty cell, and
//   there are at most 100 of them, never more than the data lines;
// - every cell is trimmed, and holds a line feed only when the text has a
//   quote; every suggested mapping names a column of the header;
// - the records of any mapping hold only non-empty texts;
// - from well-formed UTF-8, the answer writes as valid JSON.
#include "core/json_read.hpp"
#include "core/utf8.hpp"
#include "fuzz_support.hpp"
#include "services/data_import/import_csv.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>

using namespace corvanta;
using namespace corvanta::data_import;
using fuzz::expect;

namespace {

void check_cells(const CsvRow& row, bool quoted) {
    for (const auto& c : row) {
        expect(utf8::trim(c).size() == c.size(), "a cell not trimmed", c);
        expect(quoted || c.find('\n') == std::string::npos, "a line feed inside a cell without quotes", c);
    }
}

void check(std::string_view content, bool well_formed) {
    const bool quoted = content.find('"') != std::string_view::npos;
    auto r = parse_import_file(content);
    if (!r) {
        const bool empty = content.empty() || content == "\xEF\xBB\xBF";
        expect(empty && r.error().display() == "Validation error: File is empty", "an unexpected failure",
               r.error().display());
        return;
    }
    expect(!r->headers.empty(), "a file without a header cell");
    check_cells(r->headers, quoted);
    expect(r->rows.size() <= 100 && r->rows.size() <= r->total_rows, "too many preview rows");
    for (const auto& row : r->rows) {
        expect(row.size() == r->headers.size(), "a preview row of another width");
        expect(!is_blank_row(row), "a blank preview row");
        check_cells(row, quoted);
    }
    for (const auto& m : r->suggested_mappings) {
        expect(m.source_index < r->headers.size(), "a mapping past the header");
        expect(r->headers[m.source_index] == m.source_header, "a mapping naming another header");
    }
    if (well_formed) {
        std::string written = json::to_json_text(*r);
        expect(nlohmann::json::accept(written), "an answer that does not write as JSON", written);
    }

    auto file = read_rows(content);
    expect(file.has_value(), "a file that parse_import_file read but read_rows refused");
    expect(file->rows.size() == r->total_rows, "a row count that differs from the answer's");
    const std::vector<ColumnMapping> mappings = {{0, "", "a"}, {1, "", "b"}, {1, "", "a"}, {7, "", "c"}};
    CsvRecordReader reader(file->rows, file->header.size(), mappings);
    std::size_t line = 1;
    while (auto rec = reader.next()) {
        expect(reader.line() > line, "rows that do not start on later lines");
        line = reader.line();
        expect(!rec->empty(), "an empty record");
        for (const auto& [key, text] : *rec) expect(!text.empty(), "an empty text in a record", key);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    check(raw, utf8::is_valid(raw));
    if (!utf8::is_valid(raw)) check(utf8::to_valid(raw), true);
    return 0;
}
