#include "services/protection/export_service.hpp"

#include "core/base64.hpp"
#include "core/csv_writer.hpp"
#include "core/json_write.hpp"
#include "core/utf8.hpp"
#include "services/company/data_folder.hpp"
#include "services/protection/backups.hpp"
#include "services/protection/credential_service.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace corvanta::protection {

const std::array<std::string_view, 40> kAllowedExportTables = {
    "accounts",
    "bills",
    "bill_line_items",
    "bill_payments",
    "budget_alerts",
    "budget_items",
    "budgets",
    "bank_accounts",
    "bank_connections",
    "bank_transactions",
    "classes",
    "currencies",
    "customers",
    "employees",
    "estimates",
    "estimate_line_items",
    "exchange_rates",
    "invoices",
    "invoice_line_items",
    "journal_entries",
    "journal_entry_lines",
    "locations",
    "mileage_entries",
    "mileage_rates",
    "payments",
    "pay_runs",
    "pay_run_items",
    "products",
    "projects",
    "receipts",
    "recurring_invoices",
    "services",
    "settings",
    "stock_adjustments",
    "tax_payments",
    "tax_rates",
    "time_entries",
    "vehicles",
    "vendors",
    "audit_log",
};

namespace {

// The statement that reads every column of a listed table, each named as
// the table stores it (from the schema, quoted), so an export follows the
// table's own columns by name rather than whatever a bare "*" expands to.
Result<std::string> whole_table_select(db::Connection& c, std::string_view table) {
    auto columns = TRY(c.query_all(
        "SELECT name FROM pragma_table_info(?1) ORDER BY cid", [](const db::Row& r) { return r.get<std::string>(0); },
        table));
    auto quoted = [](std::string_view name) {
        std::string q = "\"";
        for (char ch : name) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return q + "\"";
    };
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + quoted(columns[i]);
    return sql + " FROM " + quoted(table);
}

AppError export_failure(std::string text) { return AppError::io(std::move(text)).as_bare(); }
AppError export_failure(const AppError& e) { return AppError::io(e.message).as_bare(); }

constexpr std::array<std::string_view, 12> kSummaryTables = {
    "customers", "invoices", "estimates", "vendors",  "bills",           "products",
    "services",  "projects", "employees", "accounts", "journal_entries", "recurring_invoices",
};

struct JsonTable {
    std::string_view key;
    std::string_view table;
};
constexpr std::array<JsonTable, 19> kJsonTables = {{
    {"customers", "customers"},
    {"invoices", "invoices"},
    {"invoice_line_items", "invoice_line_items"},
    {"estimates", "estimates"},
    {"estimate_line_items", "estimate_line_items"},
    {"vendors", "vendors"},
    {"bills", "bills"},
    {"bill_line_items", "bill_line_items"},
    {"products", "products"},
    {"services", "services"},
    {"projects", "projects"},
    {"time_entries", "time_entries"},
    {"employees", "employees"},
    {"accounts", "accounts"},
    {"journal_entries", "journal_entries"},
    {"journal_lines", "journal_entry_lines"},
    {"settings", "settings"},
    {"tax_rates", "tax_rates"},
    {"recurring_invoices", "recurring_invoices"},
}};

std::string_view column_text(sqlite3_stmt* s, int i) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i))};
}

std::string_view column_blob(sqlite3_stmt* s, int i) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_blob(s, i));
    return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i))};
}

Status step_error(sqlite3_stmt* s, int rc) {
    return fail(export_failure(db::app_error_from_db(sqlite3_db_handle(s), rc)));
}

// Reads the books for an export through a connection of its own on the
// company file, with a page cache of 2 MiB: a whole-table read through
// the shared connection filled its 64 MiB cache with pages no list needs
// next, and the export's memory grew by as much. One read transaction, so
// every table is read from one state; the caller holds the lock, so no
// command writes meanwhile. A database with no file (in memory) is read
// through the shared connection itself.
template <typename Read>
auto read_for_export(db::Connection& shared, Read&& read) -> decltype(read(shared)) {
    auto file = company::live_file(shared);
    if (!file) return fail(export_failure(file.error()));
    if (file->empty()) return read(shared);
    auto own = db::open_plain_connection(file->string());
    if (!own) return fail(export_failure(own.error()));
    if (auto set = own->execute_batch("PRAGMA query_only = ON; PRAGMA cache_size = -2048; BEGIN;"); !set)
        return fail(export_failure(set.error()));
    auto done = read(*own);
    db::close_connection(*own);  // ends the read
    return done;
}

void append_integer(std::string& out, sqlite3_int64 v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void append_json_value(std::string& out, sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
        case SQLITE_NULL:
            out += "null";
            break;
        case SQLITE_INTEGER:
            append_integer(out, sqlite3_column_int64(s, i));
            break;
        case SQLITE_FLOAT: {
            double d = sqlite3_column_double(s, i);
            if (std::isfinite(d)) json::append_number(out, d);
            else out += "null";
            break;
        }
        case SQLITE_BLOB:
            json::append_escaped(out, base64::encode(column_blob(s, i)));
            break;
        default: {
            auto t = column_text(s, i);
            if (utf8::is_valid(t)) json::append_escaped(out, t);
            else json::append_escaped(out, utf8::to_valid(t));
        }
    }
}

void newline(std::string& out, bool indented, int level) {
    if (!indented) return;
    out += '\n';
    out.append(static_cast<std::size_t>(level) * 2, ' ');
}

// Writes out what `out` holds once it is large, and empties it.
using Spill = std::function<Status(std::string&)>;

// The rows of one listed table as a JSON array appended to `out`; a listed
// name without a table gives []. The caller holds the lock.
Status append_table_json(db::Connection& c, std::string_view table, std::string& out, bool indented,
                         const Spill& spill) {
    TRY(check_export_table(table));
    auto exists =
        c.query_value<std::int64_t>("SELECT COUNT(*) > 0 FROM sqlite_master WHERE type='table' AND name=?1", table);
    if (!exists) return fail(export_failure(exists.error()));
    if (*exists == 0) {
        out += "[]";
        return {};
    }
    auto select = whole_table_select(c, table);
    if (!select) return fail(export_failure(select.error()));
    auto st = c.prepare_uncached(*select);
    if (!st) return fail(export_failure(st.error()));
    sqlite3_stmt* s = st->raw();
    int n = sqlite3_column_count(s);
    // What goes before each value, the comma, line and indent included, and
    // around each row, made once: a row's text is then whole pieces.
    std::vector<std::string> before;
    for (int i = 0; i < n; ++i) {
        std::string k = i ? "," : "";
        newline(k, indented, 3);
        json::append_escaped(k, sqlite3_column_name(s, i));
        k += indented ? ": " : ":";
        before.push_back(std::move(k));
    }
    std::string open_row, next_row = ",", close_row;
    newline(open_row, indented, 2);
    open_row += '{';
    next_row += open_row;
    if (n) newline(close_row, indented, 2);
    close_row += '}';
    out += '[';
    bool any = false;
    for (int rc; (rc = sqlite3_step(s)) != SQLITE_DONE;) {
        if (rc != SQLITE_ROW) return step_error(s, rc);
        out += any ? next_row : open_row;
        any = true;
        for (int i = 0; i < n; ++i) {
            out += before[static_cast<std::size_t>(i)];
            append_json_value(out, s, i);
        }
        out += close_row;
        if (spill) TRY(spill(out));
    }
    if (any) newline(out, indented, 1);
    out += ']';
    return {};
}

}  // namespace

std::string csv_real(double v) {
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    bool negative = sci.starts_with('-');
    if (negative) sci.remove_prefix(1);
    auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
    // digits d1 d2 ... with the point after d1, moved by the exponent.
    int point = 1 + exponent;
    std::string out = negative ? "-" : "";
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

Status check_export_table(std::string_view name) {
    if (std::find(kAllowedExportTables.begin(), kAllowedExportTables.end(), name) == kAllowedExportTables.end())
        return fail(export_failure(fmt::format("Table '{}' is not in the allowed export list", name)));
    return {};
}

Result<std::vector<std::string>> list_user_tables(db::Database& db) {
    auto g = db.lock();
    // Plain tables only: a search index (a virtual table and the tables it
    // keeps its pieces in) is no data of the company.
    auto names = g->query_all(
        "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name",
        [](const db::Row& r) { return r.get<std::string>(0); });
    if (!names) return fail(export_failure(names.error()));
    return names;
}

Result<std::int64_t> count_table_rows(db::Database& db, std::string_view name) {
    TRY(check_export_table(name));
    auto g = db.lock();
    auto n = g->query_value<std::int64_t>(fmt::format("SELECT COUNT(*) FROM {}", name));
    if (!n) return fail(export_failure(n.error()));
    return n;
}

std::vector<TableRowCount> get_export_summary(db::Database& db) {
    std::vector<TableRowCount> out;
    out.reserve(kSummaryTables.size());
    for (auto name : kSummaryTables) out.push_back({std::string(name), count_table_rows(db, name).value_or(0)});
    return out;
}

Result<std::vector<TableRowCount>> get_exportable_tables(db::Database& db) {
    std::vector<TableRowCount> out;
    for (auto& name : TRY(list_user_tables(db))) {
        // Only what the export takes: a table it refuses would stand on the
        // screen as a button that fails, its rows shown as none.
        if (!check_export_table(name)) continue;
        std::int64_t n = count_table_rows(db, name).value_or(0);
        out.push_back({std::move(name), n});
    }
    return out;
}

namespace {

// "Invalid table name: {}" for a table the file lacks, then the export's
// own refusals.
Status check_csv_table(db::Database& db, std::string_view table) {
    auto names = TRY(list_user_tables(db));
    if (std::find(names.begin(), names.end(), table) == names.end())
        return fail(export_failure(fmt::format("Invalid table name: {}", table)));
    return check_export_table(table);
}

Result<std::string> table_csv(db::Connection& c, std::string_view table, const Spill& spill);

// The table's text; `spill`, when given, is handed the text after each row
// and may take it away, so a file written as it is read stays small.
Result<std::string> build_table_csv(db::Database& db, std::string_view table, const Spill& spill) {
    TRY(check_csv_table(db, table));
    auto g = db.lock();
    return read_for_export(g.connection(), [&](db::Connection& c) { return table_csv(c, table, spill); });
}

Result<std::string> table_csv(db::Connection& c, std::string_view table, const Spill& spill) {
    auto select = whole_table_select(c, table);
    if (!select) return fail(export_failure(select.error()));
    auto st = c.prepare_uncached(*select);
    if (!st) return fail(export_failure(st.error()));
    sqlite3_stmt* s = st->raw();
    int n = sqlite3_column_count(s);
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        out += sqlite3_column_name(s, i);
    }
    out += '\n';
    for (int rc; (rc = sqlite3_step(s)) != SQLITE_DONE;) {
        if (rc != SQLITE_ROW) return fail(step_error(s, rc).error());
        for (int i = 0; i < n; ++i) {
            if (i) out += ',';
            switch (sqlite3_column_type(s, i)) {
                case SQLITE_NULL:
                    break;
                case SQLITE_INTEGER:
                    append_integer(out, sqlite3_column_int64(s, i));
                    break;
                case SQLITE_FLOAT:
                    out += csv_real(sqlite3_column_double(s, i));
                    break;
                case SQLITE_BLOB:
                    out += "[BLOB]";
                    break;
                default:
                    csv::append_cell(out, column_text(s, i));
            }
        }
        out += '\n';
        if (spill) TRY(spill(out));
    }
    return out;
}

// Hands a text of 256 KiB or more on to the file and empties it: the
// writes stay large, the text held small beside the page cache.
Spill spill_into(company::StagedFile& out) {
    return [&out](std::string& text) -> Status {
        if (text.size() < (std::size_t{256} << 10)) return {};
        TRY(out.write(text));
        text.clear();
        return {};
    };
}

}  // namespace

Result<std::string> export_table_csv(db::Database& db, std::string_view table) {
    return build_table_csv(db, table, {});
}

namespace {

Result<std::string> json_export(db::Connection& c, bool indented, const Spill& spill);

Result<std::string> build_json_export(db::Database& db, bool indented, const Spill& spill) {
    // One lock over all nineteen tables, and one read: one consistent state.
    auto g = db.lock();
    return read_for_export(g.connection(), [&](db::Connection& c) { return json_export(c, indented, spill); });
}

Result<std::string> json_export(db::Connection& c, bool indented, const Spill& spill) {
    std::string out;
    out += '{';
    newline(out, indented, 1);
    out += indented ? "\"version\": \"1.0\"," : "\"version\":\"1.0\",";
    newline(out, indented, 1);
    out += indented ? "\"exported_at\": " : "\"exported_at\":";
    json::append_escaped(out, now_rfc3339());
    for (const auto& t : kJsonTables) {
        out += ',';
        newline(out, indented, 1);
        json::append_escaped(out, t.key);
        out += indented ? ": " : ":";
        TRY(append_table_json(c, t.table, out, indented, spill));
    }
    newline(out, indented, 0);
    out += '}';
    return out;
}

}  // namespace

Result<std::string> export_all_json(db::Database& db, bool indented) { return build_json_export(db, indented, {}); }

Status save_whole_file(db::Database& db, const std::filesystem::path& file, std::string_view text) {
    auto out = TRY(company::StagedFile::open(db, file, "Failed to save file"));
    TRY(out.write(text));
    return out.finish();
}

Status save_csv_export(db::Database& db, std::string_view table, const std::filesystem::path& file) {
    // Written out as it is read: years of books would take gigabytes of
    // text at once. The table is checked before the target.
    TRY(check_csv_table(db, table));
    auto out = TRY(company::StagedFile::open(db, file, "Failed to save file"));
    TRY(out.write(TRY(build_table_csv(db, table, spill_into(out)))));
    return out.finish();
}

Status save_json_export(db::Database& db, const std::filesystem::path& file) {
    // Written out as it is built: the whole text of years of books in memory
    // at once would take gigabytes.
    auto out = TRY(company::StagedFile::open(db, file, "Failed to save file"));
    TRY(out.write(TRY(build_json_export(db, true, spill_into(out)))));
    return out.finish();
}

}  // namespace corvanta::protection
