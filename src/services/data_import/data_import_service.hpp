#pragma once
// The data import run: the rows of another program's CSV export written
// into the books as customers, vendors, products, services, accounts,
// invoices or bills, with what happened to each row.
//
// A bad row or document never stops the run: it is counted as skipped and
// described in the result. Each row or document is checked and saved in a
// transaction of its own, its duplicate check inside it, so records saved
// before a failing row stay saved and two imports of one file at once
// cannot both pass the check. Nothing is written to the audit log.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/data_import.hpp"
#include "services/data_import/import_csv.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvanta::data_import {

// The part of a file one call imports: `count` rows (for invoices and
// bills, documents) from the `from`th, counted from 0; all of them from
// there when no count is given. The screen sends a long file in parts to
// show how far it is; the file is read whole each time, so grouping, row
// numbers and `total_rows` stay the whole file's, and the parts' imported
// and skipped counts, errors and warnings add up to those of one call.
struct ImportRange {
    std::int64_t from = 0;
    std::optional<std::int64_t> count;
};

// The items of `all` that `range` (checked: no negative start, no count
// under 1) covers; none when it starts past the end.
template <typename T>
std::span<const T> in_range(std::span<const T> all, const ImportRange& range) {
    const auto from = std::min(static_cast<std::size_t>(range.from), all.size());
    const auto left = all.size() - from;
    const auto n = range.count ? std::min(static_cast<std::size_t>(*range.count), left) : left;
    return all.subspan(from, n);
}

// Fails only for an entity type other than the seven names ("Unsupported
// import type: {}"), a text without any line ("File is empty"), a text
// past the size limit and a range with a negative start or a count under 1.
Result<ImportResult> run_import(db::Database& db, std::string_view entity_type, std::string_view content,
                                std::span<const ColumnMapping> mappings, const ImportRange& range = {});

// ---- the readings of a cell that the rows share ---------------------------

// The key's text, when the row's record has it.
std::optional<std::string> given(const RowRecord& rec, std::string_view key);
// The amount under `key` as a bookkeeper writes it ("$1,200.50",
// "(40.00)"): 0 when not given; the cell's text as the error when it is no
// amount ("12abc", "1e12").
std::expected<double, std::string> amount_of(const RowRecord& rec, std::string_view key);
// "unreadable amount '{}'" with that text.
std::string unreadable_amount(std::string_view text);
// The warning of a row saved without a cell it could not read: "Column
// '{column}': '{text}' could not be read as {field}; imported without it".
std::string unread_cell(std::string_view column, std::string_view text, std::string_view field);
// The warning of a row saved without a cell the import does not take:
// "Column '{column}': '{text}' was not imported; {why}".
std::string untaken_cell(std::string_view column, std::string_view text, std::string_view why);
// Payment terms in days as exports write them: "30", "Net 30", "NET30",
// "N30", "30 days", "2% 10 Net 30" (30), "Due on receipt" (0); none for
// any other text. A number out of a customer's range is read as it is, for
// the form's own checks to refuse.
std::optional<std::int32_t> read_payment_terms(std::string_view text);
// The plain decimal syntax (sign, digits, fraction, exponent); none when
// the text is anything else or the number is not finite.
std::optional<double> plain_float(std::string_view text);

// "YYYY-MM-DD", or "M/D/YYYY" and "MM/DD/YYYY" month first, as the ISO date;
// none for any other text or a day the calendar lacks.
std::optional<std::string> read_import_date(std::string_view text);

// The account type the import gives an account whose type reads `text`.
std::int64_t infer_account_type(std::string_view text);

}  // namespace corvanta::data_import
