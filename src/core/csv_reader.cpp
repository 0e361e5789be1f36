#include "core/csv_reader.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace corvanta::csv {

// The quote, the comma and the line breaks are ASCII, and no byte of a
// multi-byte UTF-8 character is ASCII, so reading bytes reads the
// characters.

std::optional<RecordText> RecordCutter::next() {
    if (at_ >= text_.size()) return std::nullopt;
    const std::size_t from = at_;
    const std::size_t first_line = line_;
    bool quoted = false;
    std::size_t i = at_;
    while (true) {
        i = text_.find_first_of("\"\n\r", i);
        if (i == std::string_view::npos) {
            at_ = text_.size();
            return RecordText{text_.substr(from), first_line};
        }
        if (text_[i] != '"') {
            // CR LF is one break; a lone CR (old Mac exports) is one too.
            const std::size_t width = text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n' ? 2 : 1;
            ++line_;
            if (!quoted) {
                at_ = i + width;
                return RecordText{text_.substr(from, i - from), first_line};
            }
            i += width;
            continue;
        }
        if (!quoted) {
            quoted = true;
        } else if (i + 1 < text_.size() && text_[i + 1] == '"') {
            ++i;  // a doubled quote stays inside
        } else {
            quoted = false;
        }
        ++i;
    }
}

std::vector<RecordText> cut_records(std::string_view text) {
    std::vector<RecordText> out;
    RecordCutter cutter(text);
    while (auto r = cutter.next()) out.push_back(*r);
    return out;
}

Status check_bounds(std::string_view text, std::size_t max_records, std::size_t max_cells) {
    RecordCutter cutter(text);
    std::size_t records = 0;
    while (auto r = cutter.next()) {
        if (++records > max_records)
            return fail(AppError::validation(fmt::format("File has more than {} rows", max_records)));
        // The cells as split_record ends them: at a comma outside quotes.
        std::size_t cells = 1;
        bool quoted = false;
        for (char c : r->text) {
            if (c == '"') quoted = !quoted;  // a doubled quote turns it off and on again
            else if (c == ',' && !quoted && ++cells > max_cells)
                return fail(AppError::validation(fmt::format("Row {} has more than {} cells", r->line, max_cells)));
        }
    }
    return {};
}

Cells split_record(std::string_view record) {
    Cells row;
    std::string cell;
    auto end_cell = [&] {
        row.emplace_back(utf8::trim(cell));
        cell.clear();
    };
    bool quoted = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        if (quoted) {
            if (c != '"') {
                cell += c;
            } else if (i + 1 < record.size() && record[i + 1] == '"') {
                cell += '"';
                ++i;
            } else {
                quoted = false;  // what follows is read outside quotes
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            end_cell();
        } else {
            cell += c;
        }
    }
    end_cell();
    return row;
}

}  // namespace corvanta::csv
