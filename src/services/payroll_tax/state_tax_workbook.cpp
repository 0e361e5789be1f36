// Tax-table workbooks: the first worksheet's used range out of an XLSX
// (libzip + pugixml), an XLS (sheet_range.cpp, in the reader child) or an
// ODS (libzip + pugixml) file held in memory. Everything here reads outside
// bytes: sizes are bounded, nesting is walked without recursion, and
// nothing is written to disk.
#include "services/payroll_tax/state_tax_workbook.hpp"
#include "services/common/child_process.hpp"
#include "services/common/file_limits.hpp"
#include "services/payroll_tax/state_tax_import.hpp"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <set>
#include <unordered_map>

namespace corvanta::payroll_tax {
namespace {

// No part of a workbook is unpacked beyond this.
constexpr zip_uint64_t kMaxEntryBytes = 64u << 20;
// Limits how deep the two ODS walks go down. Elements nested deeper are passed over, while their
// siblings are still read.
constexpr std::size_t kMaxDepth = 256;

// The element name without its namespace prefix.
std::string_view local_name(const pugi::xml_node& n) {
    // A document may choose its own prefixes, so "x:row" and "row" must both match as "row". The
    // result points into the document and is valid only as long as that is.
    std::string_view name = n.name();
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}
std::string_view local_name(const pugi::xml_attribute& a) {
    std::string_view name = a.name();
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Gives the first match, or a null node. In pugixml a null node has no children and empty text, so
// calls can be chained through missing elements and tested once at the end.
pugi::xml_node child(const pugi::xml_node& n, std::string_view name) {
    for (pugi::xml_node c : n.children())
        if (local_name(c) == name) return c;
    return {};
}

// A null attribute converts to the default, such as an empty string or 0, so callers test it only
// where absence means something different.
pugi::xml_attribute attr(const pugi::xml_node& n, std::string_view name) {
    for (pugi::xml_attribute a : n.attributes())
        if (local_name(a) == name) return a;
    return {};
}

// ---- zip archives ----------------------------------------------------------------

class ZipArchive {
public:
    // Gives null for anything libzip cannot open, which the readers take as "not this format".
    static std::unique_ptr<ZipArchive> open(std::span<const std::uint8_t> bytes) {
        zip_error_t err;
        zip_error_init(&err);
        // The zero tells libzip not to take over the buffer. It is not copied either, so the bytes
        // must outlive the archive.
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
        if (!src) {
            zip_error_fini(&err);
            return nullptr;
        }
        zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
        zip_error_fini(&err);
        if (!za) {
            // When opening fails the source still belongs to the caller. After a successful open
            // the archive owns it, and freeing it here would release it twice.
            zip_source_free(src);
            return nullptr;
        }
        return std::unique_ptr<ZipArchive>(new ZipArchive(za));
    }
    // Closes the archive without writing anything, and frees the source with it.
    ~ZipArchive() { zip_discard(za_); }

    // The entry's bytes; nothing when it is missing, unreadable or too big.
    std::optional<std::string> read(const char* name) const {
        // Entry names are matched in any letter case, so "XL/Workbook.xml" is found as well.
        zip_int64_t index = zip_name_locate(za_, name, ZIP_FL_NOCASE);
        if (index < 0) return std::nullopt;
        zip_file_t* f = zip_fopen_index(za_, static_cast<zip_uint64_t>(index), 0);
        if (!f) return std::nullopt;
        std::string out;
        char buf[65536];
        bool ok = true;
        while (true) {
            zip_int64_t n = zip_fread(f, buf, sizeof buf);
            // A negative count is a read error and zero is the end of the entry. Both leave the
            // loop, but only the error discards what was read.
            if (n < 0) ok = false;
            if (n <= 0) break;
            // The limit counts the bytes actually unpacked rather than the size the archive
            // declares. It is tested before appending, so the text never grows past 67,108,864
            // bytes.
            if (out.size() + static_cast<zip_uint64_t>(n) > kMaxEntryBytes) {
                ok = false;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        zip_fclose(f);
        if (!ok) return std::nullopt;
        return out;
    }

private:
    explicit ZipArchive(zip_t* za) : za_(za) {}
    zip_t* za_;
};

bool load_xml(pugi::xml_document& doc, const std::string& text) {
    // pugixml parses its own copy of the buffer, so the text may go away before the document does.
    // The encoding is detected from the bytes.
    return doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
}

// ---- XLSX ------------------------------------------------------------------------

// Whether a number format shows a date or a time: the built-in ones, or a
// code with a day, month, year, hour or second outside quotes and brackets.
bool is_date_format(int id, std::string_view code) {
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    // Each character is read in one of four states. The code yyyy-mm-dd is a date at its first
    // letter, while "Day "0 is not, because the D is inside quotes, and [Red]0.00 is not, because
    // the d is inside brackets. A backslash hides exactly one character.
    bool quoted = false, bracket = false, escaped = false;
    for (char ch : code) {
        if (escaped) {
            escaped = false;
            continue;
        }
        if (quoted) {
            quoted = ch != '"';
            continue;
        }
        if (bracket) {
            bracket = ch != ']';
            continue;
        }
        switch (ch) {
            case '"':
                quoted = true;
                break;
            case '[':
                bracket = true;
                break;
            case '\\':
                escaped = true;
                break;
            case 'd':
            case 'D':
            case 'm':
            case 'M':
            case 'y':
            case 'Y':
            case 'h':
            case 'H':
            case 's':
            case 'S':
                return true;
            default:
                break;
        }
    }
    return false;
}

// The styles (cellXfs positions) that show dates.
std::set<std::size_t> date_styles(const ZipArchive& zip) {
    std::set<std::size_t> out;
    auto text = zip.read("xl/styles.xml");
    pugi::xml_document doc;
    // Without readable styles the set stays empty, and numeric cells are then all taken as plain
    // numbers.
    if (!text || !load_xml(doc, *text)) return out;
    pugi::xml_node sheet = child(doc, "styleSheet");
    // Format codes the workbook defines itself, by id. An id missing here is judged by its number
    // alone.
    std::unordered_map<int, std::string> custom;
    for (pugi::xml_node f : child(sheet, "numFmts").children())
        if (local_name(f) == "numFmt") custom[attr(f, "numFmtId").as_int()] = attr(f, "formatCode").as_string();
    // A cell refers to its style by zero-based position among the xf elements, so other elements
    // must not advance the count.
    std::size_t index = 0;
    for (pugi::xml_node xf : child(sheet, "cellXfs").children()) {
        if (local_name(xf) != "xf") continue;
        int id = attr(xf, "numFmtId").as_int();
        auto it = custom.find(id);
        if (is_date_format(id, it == custom.end() ? std::string_view{} : std::string_view(it->second)))
            out.insert(index);
        ++index;
    }
    return out;
}

// The text of a shared or inline string: its runs, without phonetic hints.
std::string string_item_text(const pugi::xml_node& si) {
    std::string out;
    // Rich text is split into runs: "Single" and " filer" in two r elements give "Single filer".
    // Phonetic elements match neither name and drop out.
    for (pugi::xml_node part : si.children()) {
        if (local_name(part) == "t") out += part.text().get();
        else if (local_name(part) == "r") out += child(part, "t").text().get();
    }
    return out;
}

std::vector<std::string> shared_strings(const ZipArchive& zip) {
    std::vector<std::string> out;
    auto text = zip.read("xl/sharedStrings.xml");
    pugi::xml_document doc;
    if (!text || !load_xml(doc, *text)) return out;
    // Cells refer to these by position, so an empty string item still has to take its place in the
    // list.
    for (pugi::xml_node si : child(doc, "sst").children())
        if (local_name(si) == "si") out.push_back(string_item_text(si));
    return out;
}

// The part that holds the first sheet, from the workbook and its relations.
std::optional<std::string> first_sheet_part(const ZipArchive& zip) {
    auto wb_text = zip.read("xl/workbook.xml");
    pugi::xml_document wb;
    if (!wb_text || !load_xml(wb, *wb_text)) return std::nullopt;
    pugi::xml_node sheet;
    // First means first in the workbook's sheet list, whatever the part's file name is.
    for (pugi::xml_node s : child(child(wb, "workbook"), "sheets").children())
        if (local_name(s) == "sheet") {
            sheet = s;
            break;
        }
    if (!sheet) return std::nullopt;
    // This is the relationship id, usually written r:id. The sheet's own number is in sheetId, a
    // different local name, so the two are not confused.
    std::string rid = attr(sheet, "id").as_string();
    auto rels_text = zip.read("xl/_rels/workbook.xml.rels");
    pugi::xml_document rels;
    if (!rels_text || !load_xml(rels, *rels_text)) return std::nullopt;
    for (pugi::xml_node r : child(rels, "Relationships").children()) {
        if (local_name(r) != "Relationship" || rid != attr(r, "Id").as_string()) continue;
        std::string target = attr(r, "Target").as_string();
        // A target with a leading slash counts from the archive root, where entry names have no
        // slash. Otherwise it is relative to the xl folder: "worksheets/sheet1.xml" becomes
        // "xl/worksheets/sheet1.xml".
        if (target.starts_with('/')) return target.substr(1);
        return "xl/" + target;
    }
    return std::nullopt;
}

// "C12" -> row 11, column 2.
std::optional<std::pair<std::size_t, std::size_t>> cell_position(std::string_view ref) {
    std::size_t i = 0, col = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        // The letters count in base 26 with A as 1: "AB" is 1 * 26 + 2 = 28, which is returned as
        // column 27.
        col = col * 26 + static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        // Columns end at XFD, the 16,384th, and a fourth letter is refused. Stopping here also
        // keeps the product small for a long run of letters.
        if (col > 16384 || ++i > 3) return std::nullopt;
    }
    std::size_t row = 0;
    auto [ptr, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), row);
    // Digits must follow the letters and reach the end of the text, so "C", "12" and "C12x" are
    // all refused.
    if (col == 0 || ec != std::errc() || ptr != ref.data() + ref.size() || row == 0 || row > 1048576)
        return std::nullopt;
    return std::pair{row - 1, col - 1};
}

std::optional<SheetRange> xlsx_range(std::span<const std::uint8_t> bytes) {
    auto zip = ZipArchive::open(bytes);
    if (!zip) return std::nullopt;
    auto part = first_sheet_part(*zip);
    if (!part) return std::nullopt;
    auto sheet_text = zip->read(part->c_str());
    pugi::xml_document sheet;
    if (!sheet_text || !load_xml(sheet, *sheet_text)) return std::nullopt;
    // Read only once the sheet itself has parsed, so a file of another kind costs little.
    const auto strings = shared_strings(*zip);
    const auto dates = date_styles(*zip);

    std::vector<PlacedCell> cells;
    // Row and cell references are optional in the format. These running positions place an element
    // without one directly after the element before it.
    std::size_t next_row = 0;
    for (pugi::xml_node row : child(child(sheet, "worksheet"), "sheetData").children()) {
        if (local_name(row) != "row") continue;
        std::size_t r = next_row;
        // A row number outside 1 to 1,048,576 is ignored, and the running position is used
        // instead.
        if (auto ra = attr(row, "r"); ra && ra.as_ullong() >= 1 && ra.as_ullong() <= 1048576) r = ra.as_ullong() - 1;
        next_row = r + 1;
        std::size_t next_col = 0;
        for (pugi::xml_node c : row.children()) {
            if (local_name(c) != "c") continue;
            std::size_t col = next_col;
            if (auto ref = attr(c, "r"))
                if (auto pos = cell_position(ref.as_string())) r = pos->first, col = pos->second;
            next_col = col + 1;
            std::string_view type = attr(c, "t").as_string();
            pugi::xml_node v = child(c, "v");
            text::Cell value;
            // Must come before the test for a missing value, because an inline string keeps its
            // text in an "is" element and has no "v".
            if (type == "inlineStr") {
                value = string_item_text(child(c, "is"));
            } else if (!v) {
                continue;  // no value: an empty cell
            } else if (type == "s") {
                auto i = plain_number(v.text().get());
                // The index is compared as a number before the conversion, so a huge or negative
                // one never reaches the cast. A cell pointing outside the list is dropped.
                if (!i || *i < 0 || *i >= static_cast<double>(strings.size())) continue;
                value = strings[static_cast<std::size_t>(*i)];
            } else if (type == "str") {
                value = std::string(v.text().get());
            } else if (type == "b") {
                value = std::string_view(v.text().get()) == "1";
            } else if (type == "e" || type == "d") {
                value = text::CellOther{};
            } else if (auto n = plain_number(v.text().get())) {
                // A date is stored as a plain serial number, such as 46023 for 1 January 2026, and
                // could otherwise be taken for an income threshold. A cell without a style counts
                // as style 0.
                if (dates.contains(attr(c, "s").as_ullong())) value = text::CellOther{};
                else value = *n;
            } else {
                value = text::CellOther{};
            }
            // Too many cells refuse the whole sheet, since a table cut off partway could pass for
            // a complete one.
            if (cells.size() >= kMaxRangeCells) return std::nullopt;
            cells.push_back({r, col, std::move(value)});
        }
    }
    return dense_range(cells);
}

// ---- ODS ---------------------------------------------------------------------------

// A string cell's text: its paragraphs on lines of their own, with the
// spaces, tabs and breaks they stand for.
std::string ods_cell_text(const pugi::xml_node& cell) {
    std::string out;
    bool first_paragraph = true;
    for (pugi::xml_node p : cell.children()) {
        if (local_name(p) != "p") continue;
        if (!first_paragraph) out += '\n';
        first_paragraph = false;
        // A stack of nodes still to visit takes the place of recursion, so deeply nested markup
        // cannot exhaust the call stack.
        std::vector<std::pair<pugi::xml_node, std::size_t>> stack{{p.first_child(), 0}};
        while (!stack.empty()) {
            auto [n, depth] = stack.back();
            stack.pop_back();
            if (!n) continue;
            // The sibling goes on before the first child, so the child comes off first and the
            // text is gathered in document order.
            stack.push_back({n.next_sibling(), depth});
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
                out += n.value();
                continue;
            }
            std::string_view name = local_name(n);
            // One element can stand for many spaces. A missing count means one, and the clamp
            // stops a huge count from filling memory.
            if (name == "s") out.append(std::clamp(attr(n, "c").as_int(1), 1, 1024), ' ');
            else if (name == "tab") out += '\t';
            else if (name == "line-break") out += '\n';
            else if (depth < kMaxDepth) stack.push_back({n.first_child(), depth + 1});
        }
    }
    return out;
}

text::Cell ods_cell_value(const pugi::xml_node& cell, bool& used) {
    // A cell with a declared type counts as used even when its value is unreadable. A cell without
    // a type counts only if it holds text, which keeps the long runs of empty filler cells out of
    // the range.
    used = true;
    std::string_view type = attr(cell, "value-type").as_string();
    if (type == "float" || type == "percentage" || type == "currency") {
        // The stored value is read, not the displayed text: a cell shown as 3.5% has the value
        // 0.035.
        if (auto n = plain_number(attr(cell, "value").as_string())) return *n;
        return text::CellOther{};
    }
    if (type == "boolean") return std::string_view(attr(cell, "boolean-value").as_string()) == "true";
    if (type == "date" || type == "time") return text::CellOther{};
    if (type == "string") {
        // The attribute takes precedence, because the paragraphs may show a text formatted
        // differently.
        if (auto sv = attr(cell, "string-value")) return std::string(sv.as_string());
        return ods_cell_text(cell);
    }
    std::string text = ods_cell_text(cell);
    used = !text.empty();
    return text;
}

std::optional<SheetRange> ods_range(std::span<const std::uint8_t> bytes) {
    auto zip = ZipArchive::open(bytes);
    if (!zip) return std::nullopt;
    auto content = zip->read("content.xml");
    pugi::xml_document doc;
    if (!content || !load_xml(doc, *content)) return std::nullopt;
    // The first table in the spreadsheet body. The chain gives a null node when any level is
    // missing, as in an ODF file that is not a spreadsheet.
    pugi::xml_node table = child(child(child(child(doc, "document-content"), "body"), "spreadsheet"), "table");
    if (!table) return std::nullopt;

    std::vector<PlacedCell> cells;
    std::size_t row_index = 0;
    bool too_big = false;
    // Rows may sit inside header-row, row and row-group elements, nested.
    std::vector<std::pair<pugi::xml_node, std::size_t>> stack{{table.first_child(), 0}};
    while (!stack.empty() && !too_big) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        if (!n) continue;
        // The same walk as in ods_cell_text: sibling first, then the group's children on top, so
        // rows keep their document order and row_index stays right.
        stack.push_back({n.next_sibling(), depth});
        std::string_view name = local_name(n);
        if (name == "table-header-rows" || name == "table-rows" || name == "table-row-group") {
            if (depth < kMaxDepth) stack.push_back({n.first_child(), depth + 1});
            continue;
        }
        if (name != "table-row") continue;
        // One row element can stand for many equal rows. A count of 0 is read as 1 so that the
        // position still advances.
        const std::size_t row_repeat = std::max<unsigned long long>(1, attr(n, "number-rows-repeated").as_ullong(1));
        std::vector<PlacedCell> row;
        std::size_t col = 0;
        for (pugi::xml_node c : n.children()) {
            std::string_view cname = local_name(c);
            if (cname != "table-cell" && cname != "covered-table-cell") continue;
            const std::size_t repeat = std::max<unsigned long long>(1, attr(c, "number-columns-repeated").as_ullong(1));
            bool used = false;
            text::Cell value = ods_cell_value(c, used);
            if (used) {
                // The repeat count is tested alone first, because adding a huge one to the row's
                // size could overflow and slip under the limit.
                if (repeat > kMaxRangeCells || row.size() + repeat > kMaxRangeCells) {
                    too_big = true;
                    break;
                }
                for (std::size_t k = 0; k < repeat; ++k) row.push_back({0, col + k, value});
            }
            // Empty cells only move the position, however often they repeat.
            col += repeat;
            if (col > kMaxRangeCells) break;  // only empty cells can sit this far out
        }
        if (!row.empty()) {
            // As with the columns, the count is bounded before it is multiplied. 300 used cells
            // repeated 1,000 times count as 300,000 before any copy is made.
            if (row_repeat > kMaxRangeCells || cells.size() + row.size() * row_repeat > kMaxRangeCells) {
                too_big = true;
                break;
            }
            for (std::size_t k = 0; k < row_repeat; ++k)
                for (const PlacedCell& c : row) cells.push_back({row_index + k, c.col, c.value});
        }
        row_index += row_repeat;
        if (row_index > (std::size_t{1} << 40)) break;
    }
    if (too_big) return std::nullopt;
    return dense_range(cells);
}

// No answer of the reader child is longer: a range's cells, each with a
// text no longer than the file, stay far below it.
constexpr std::size_t kMaxXlsAnswer = std::size_t{256} << 20;

// The same range, read by the reader child. Whatever ends the child other
// than an answer (a crash, a limit, a file it cannot read) is no range.
std::optional<SheetRange> xls_range_in_child(std::span<const std::uint8_t> bytes) {
    if (!is_compound_file(bytes)) return std::nullopt;  // no child for what cannot be an XLS
    // Looked up once per process. An empty path means the reader is not available, and the file
    // then counts as unreadable in this format.
    static const std::string reader = child_process::reader_program_path("corvanta-xls-reader");
    if (reader.empty()) return std::nullopt;
    auto run = child_process::run_program({reader}, {}, child_process::reader_limits(kMaxXlsAnswer), bytes);
    // A run that timed out, produced too much output or exited with an error is discarded whole,
    // so partial output is never decoded.
    if (!run || run->timed_out || run->output_over || run->exit_code != 0) return std::nullopt;
    return decode_sheet_range(run->out);
}

}  // namespace

Result<ParsedTaxTableFile> parse_state_tax_workbook(std::span<const std::uint8_t> bytes, std::string_view state_code,
                                                    std::int32_t tax_year, XlsReading xls) {
    // The size is checked before any parser sees the bytes. This is the one failure returned as an
    // error here; an unreadable file is reported in the result's own error list.
    TRY(file_limits::check_file_size("Tax file", bytes.size(), file_limits::kTaxFileLimit));
    ParsedTaxTableFile out = new_proposal(state_code, tax_year);
    // The format is found by trying, not from a file name. An ODS file is also a zip archive but
    // has no xl/workbook.xml, so the XLSX attempt gives nothing, and it is no compound file for
    // the child either, which leaves it to the last attempt.
    std::optional<SheetRange> range = xlsx_range(bytes);
    if (!range) range = xls == XlsReading::child ? xls_range_in_child(bytes) : read_xls_sheet(bytes);
    if (!range) range = ods_range(bytes);
    if (range) {
        // Fills the proposal in place, which already carries the state code and tax year.
        parse_state_tax_sheet(*range, out);
        return out;
    }
    out.errors.emplace_back("Could not open file as Excel (xlsx, xls) or ODS format");
    return out;
}

// Gives the bare cells, before any of them is read as a tax figure. The file-size check belongs to
// parse_state_tax_workbook and is not repeated here.
std::optional<SheetRange> read_xlsx_sheet(std::span<const std::uint8_t> bytes) { return xlsx_range(bytes); }
std::optional<SheetRange> read_ods_sheet(std::span<const std::uint8_t> bytes) { return ods_range(bytes); }

}  // namespace corvanta::payroll_tax
