#include "db/connection.hpp"

#include "core/utf8.hpp"
#include "db/collation.hpp"
#include "db/file_layer.hpp"
#include "db/migrations.hpp"

#include <fmt/format.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvanta::db {

AppError app_error_from_db(sqlite3* handle, int rc, std::string_view sql) {
    // Without a handle, or when the handle's last error is another one, the
    // engine has no message for this failure: describe the code instead.
    if (!handle || (sqlite3_extended_errcode(handle) != rc && sqlite3_errcode(handle) != rc))
        return AppError::database(fmt::format("Error code {}: {}", rc, sqlite3_errstr(rc)), rc);
    // The handle's code is the extended one even where `rc` is primary.
    const int code = sqlite3_extended_errcode(handle);
    // The engine says "database or disk is full" of its temporary files too.
    if ((rc & 0xFF) == SQLITE_FULL)
        if (auto folder = take_full_temporary_folder())
            // Ours, not the engine's: the user can mend it, and it is no fault of the books.
            return AppError::io(
                fmt::format("the temporary folder {} is full; free some space there and try again", *folder));
    const char* msg = sqlite3_errmsg(handle);
    if (!sql.empty() && (rc & 0xFF) == SQLITE_ERROR) {
        int offset = sqlite3_error_offset(handle);
        if (offset >= 0) return AppError::database(fmt::format("{} in {} at offset {}", msg, sql, offset), code);
    }
    return AppError::database(msg, code);
}

AppError Connection::no_rows_error() { return AppError::database("Query returned no rows"); }

namespace detail {

AppError column_index_error(int index) { return AppError::database(fmt::format("Invalid column index: {}", index)); }

AppError column_type_error(sqlite3_stmt* s, int index, int found_type) {
    const char* type = "Null";
    switch (found_type) {
        case SQLITE_INTEGER:
            type = "Integer";
            break;
        case SQLITE_FLOAT:
            type = "Real";
            break;
        case SQLITE_TEXT:
            type = "Text";
            break;
        case SQLITE_BLOB:
            type = "Blob";
            break;
        default:
            break;
    }
    const char* name = sqlite3_column_name(s, index);
    return AppError::database(
        fmt::format("Invalid column type {} at index: {}, name: {}", type, index, name ? name : ""));
}

AppError int32_range_error(std::int64_t value, int index) {
    return AppError::database(fmt::format("Integer {} out of range at index {}", value, index));
}

bool is_valid_text(std::string_view text) { return utf8::is_valid(text); }

AppError damaged_file_error() {
    return AppError::database("the company file is damaged; restore it from a backup", SQLITE_CORRUPT);
}

void note_failure(FileHealth* health, int rc) {
    int primary = rc & 0xFF;
    if (health && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)) health->damaged = true;
}

bool writes(sqlite3_stmt* s) {
    if (!sqlite3_stmt_readonly(s)) return true;
    // The engine counts transaction control as read-only. Opening a
    // transaction or committing one is refused too (a commit would write
    // what was changed before the damage showed); a rollback is not.
    const char* sql = sqlite3_sql(s);
    std::string_view t = sql ? utf8::trim(sql) : std::string_view{};
    auto starts = [&](std::string_view word) {
        if (t.size() < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if ((t[i] | 0x20) != word[i]) return false;
        return t.size() == word.size() || !std::isalpha(static_cast<unsigned char>(t[word.size()]));
    };
    return starts("begin") || starts("commit") || starts("end") || starts("savepoint") || starts("release");
}

AppError text_conversion_error(std::string_view text, int index) {
    auto bad = utf8::first_invalid(text);
    std::string what = !bad ? std::string("invalid UTF-8")
                       : bad->incomplete
                           ? fmt::format("incomplete UTF-8 sequence at byte {}", bad->index)
                           : fmt::format("invalid UTF-8 sequence of {} bytes at byte {}", bad->length, bad->index);
    return AppError::database(fmt::format("Conversion error from type {} at index: {}, {}", "Text", index, what));
}

AppError parameter_count_error(int got, int needed) {
    return AppError::database(
        fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", got, needed));
}

}  // namespace detail

// ---- statements

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        release();
        s_ = std::exchange(o.s_, nullptr);
        in_use_ = std::exchange(o.in_use_, nullptr);
        health_ = std::exchange(o.health_, nullptr);
    }
    return *this;
}

void Statement::release() {
    if (!s_) return;
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    if (in_use_) *in_use_ = false;
    else sqlite3_finalize(s_);
    s_ = nullptr;
    in_use_ = nullptr;
    health_ = nullptr;
}

std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

// ---- a write that names a row that is not there

namespace {

// "customers" -> "Customer", "bank_accounts" -> "Bank account",
// "journal_entries" -> "Journal entry", "classes" -> "Class".
std::string record_label(std::string table) {
    if (table.ends_with("ies")) table.replace(table.size() - 3, 3, "y");
    else if (table.ends_with("sses")) table.resize(table.size() - 2);
    else if (table.ends_with('s')) table.pop_back();
    for (auto& ch : table)
        if (ch == '_') ch = ' ';
    if (!table.empty()) table[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(table[0])));
    return table;
}

// Runs a statement of the engine's own names to its end; each row's
// columns as texts ("" for NULL).
std::vector<std::vector<std::string>> raw_rows(sqlite3* db, const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            auto t = sqlite3_column_text(s, i);
            row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        out.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    return out;
}

int note_written_table(void* tables, int action, const char* table, const char*, const char*, const char*) {
    if ((action == SQLITE_INSERT || action == SQLITE_UPDATE) && table)
        static_cast<std::set<std::string>*>(tables)->insert(table);
    return SQLITE_OK;
}

// The rows of the tables whose references name no row: "table|rowid|fk".
std::set<std::string> dangling_references(sqlite3* db, const std::set<std::string>& tables) {
    std::set<std::string> out;
    for (const auto& t : tables)
        for (auto& r : raw_rows(db, "PRAGMA foreign_key_check(" + quoted_name(t) + ")"))
            if (r.size() >= 4 && !r[1].empty()) out.insert(r[0] + "|" + r[1] + "|" + r[3]);
    return out;
}

}  // namespace

// A write the engine refused for a reference that names no row: the write
// is made once more with the references checked only at the end, inside a
// savepoint that is then undone, to see which of its rows names what. The
// answer is "{Record} {id} not found" for the first such reference, or
// nothing when the write's tables do not say (the engine's text stands).
static std::optional<AppError> missing_reference(sqlite3* db, sqlite3_stmt* failed) {
    std::set<std::string> tables;
    {
        sqlite3_stmt* probe = nullptr;
        sqlite3_set_authorizer(db, note_written_table, &tables);
        sqlite3_prepare_v2(db, sqlite3_sql(failed), -1, &probe, nullptr);
        sqlite3_set_authorizer(db, nullptr, nullptr);
        sqlite3_finalize(probe);
    }
    if (tables.empty()) return std::nullopt;
    auto deferred = raw_rows(db, "PRAGMA defer_foreign_keys");
    const bool was_deferred = !deferred.empty() && deferred[0][0] == "1";
    if (sqlite3_exec(db, "SAVEPOINT corvanta_reference_probe", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::nullopt;
    const auto before = dangling_references(db, tables);
    sqlite3_exec(db, "PRAGMA defer_foreign_keys = ON", nullptr, nullptr, nullptr);
    sqlite3_reset(failed);
    int rc;
    while ((rc = sqlite3_step(failed)) == SQLITE_ROW) {
    }
    sqlite3_reset(failed);
    std::optional<AppError> found;
    if (rc == SQLITE_DONE)
        for (const auto& d : dangling_references(db, tables)) {
            if (before.contains(d)) continue;
            auto bar = d.find('|'), bar2 = d.find('|', bar + 1);
            const std::string table = d.substr(0, bar), rowid = d.substr(bar + 1, bar2 - bar - 1);
            const std::string fk = d.substr(bar2 + 1);
            std::string column, parent;
            for (auto& r : raw_rows(db, "PRAGMA foreign_key_list(" + quoted_name(table) + ")"))
                if (r.size() >= 4 && r[0] == fk && r[1] == "0") parent = r[2], column = r[3];
            if (column.empty()) continue;
            auto value = raw_rows(db, "SELECT " + quoted_name(column) + " FROM " + quoted_name(table) +
                                          " WHERE rowid = " + std::to_string(std::stoll(rowid)));
            if (value.empty()) continue;
            found = AppError::not_found(fmt::format("{} {} not found", record_label(parent), value[0][0]));
            break;
        }
    sqlite3_exec(db, "ROLLBACK TO corvanta_reference_probe", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE corvanta_reference_probe", nullptr, nullptr, nullptr);
    if (!was_deferred) sqlite3_exec(db, "PRAGMA defer_foreign_keys = OFF", nullptr, nullptr, nullptr);
    return found;
}

AppError Statement::step_error(int rc) {
    AppError e = app_error_from_db(sqlite3_db_handle(s_), rc);
    detail::note_failure(health_, e.db_code);
    sqlite3_reset(s_);
    if (e.db_code == SQLITE_CONSTRAINT_FOREIGNKEY)
        if (auto missing = missing_reference(sqlite3_db_handle(s_), s_)) return std::move(*missing);
    return e;
}

Result<Statement> prepare_statement(sqlite3* db, std::string_view sql, bool persistent, FileHealth* health) {
    if (!db) return fail(app_error_from_db(nullptr, SQLITE_MISUSE));
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &s, &tail);
    if (rc != SQLITE_OK) {
        AppError e = app_error_from_db(db, rc, sql);
        detail::note_failure(health, e.db_code);
        return fail(std::move(e));
    }
    if (!s) return fail(AppError::database(fmt::format("No statement in: {}", sql)));
    // A second statement would silently never run; refuse the text.
    std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    if (!utf8::is_blank(rest)) {
        sqlite3_stmt* next = nullptr;
        int rc2 = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &next, nullptr);
        bool another = rc2 != SQLITE_OK || next != nullptr;
        sqlite3_finalize(next);
        if (another) {
            sqlite3_finalize(s);
            return fail(AppError::database(fmt::format("More than one statement in: {}", sql)));
        }
    }
    return Statement(s, nullptr, health);
}

// ---- statement cache

Result<Statement> StatementCache::acquire(sqlite3* db, std::string_view sql, FileHealth* health) {
    if (auto it = index_.find(sql); it != index_.end()) {
        auto entry = it->second;
        if (!entry->in_use) {
            lru_.splice(lru_.begin(), lru_, entry);
            entry->in_use = true;
            return Statement(entry->stmt, &entry->in_use, health);
        }
        return prepare_statement(db, sql, false, health);  // nested use of the same text
    }
    Statement fresh = TRY(prepare_statement(db, sql, true, health));
    lru_.push_front(Entry{std::string(sql), std::exchange(fresh.s_, nullptr), true});
    index_.emplace(lru_.front().sql, lru_.begin());
    evict_over_capacity();
    return Statement(lru_.front().stmt, &lru_.front().in_use, health);
}

void StatementCache::evict_over_capacity() {
    auto it = lru_.end();
    while (index_.size() > capacity_ && it != lru_.begin()) {
        --it;
        if (it->in_use) continue;
        sqlite3_finalize(it->stmt);
        index_.erase(std::string_view(it->sql));
        it = lru_.erase(it);
    }
}

void StatementCache::clear() {
    for (auto it = lru_.begin(); it != lru_.end();) {
        if (it->in_use) {
            ++it;
            continue;
        }
        sqlite3_finalize(it->stmt);
        index_.erase(std::string_view(it->sql));
        it = lru_.erase(it);
    }
}

void StatementCache::set_capacity(std::size_t n) {
    capacity_ = n;
    evict_over_capacity();
}

// ---- connection

Connection& Connection::operator=(Connection&& o) noexcept {
    if (this != &o) {
        close_connection(*this);
        db_ = std::exchange(o.db_, nullptr);
        cache_ = std::move(o.cache_);
        health_ = std::move(o.health_);
    }
    return *this;
}

Connection::~Connection() { close_connection(*this); }

void close_connection(Connection& conn) {
    conn.cache_.clear();
    if (conn.db_) sqlite3_close(conn.db_);  // refused: the handle is abandoned
    conn.db_ = nullptr;
}

bool close_connection_if_idle(Connection& conn) {
    conn.cache_.clear();
    if (conn.db_ && sqlite3_close(conn.db_) != SQLITE_OK) return false;
    conn.db_ = nullptr;
    return true;
}

std::string_view first_statement(std::string_view text) {
    std::string prefix;
    for (std::size_t at = text.find(';'); at != std::string_view::npos; at = text.find(';', at + 1)) {
        prefix.assign(text.substr(0, at + 1));
        if (sqlite3_complete(prefix.c_str())) return text.substr(0, at + 1);
    }
    return text;
}

Status Connection::execute_batch(std::string_view sql, std::string_view* failed) {
    const char* p = sql.data();
    const char* end = sql.data() + sql.size();
    auto failure = [&](AppError e, std::string_view statement) -> Status {
        detail::note_failure(health_.get(), e.db_code);
        if (failed) *failed = utf8::trim(statement);
        return fail(std::move(e));
    };
    while (p < end) {
        sqlite3_stmt* s = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &s, &tail);
        if (rc != SQLITE_OK) {
            // Named by the one statement, not the rest of the text (a whole
            // migration step can run to tens of kilobytes).
            std::string_view statement = first_statement(std::string_view(p, static_cast<std::size_t>(end - p)));
            return failure(app_error_from_db(db_, rc, statement), statement);
        }
        std::string_view statement(p, static_cast<std::size_t>(tail - p));
        p = tail;
        if (!s) continue;  // comments or white space only
        if (is_damaged() && detail::writes(s)) {
            sqlite3_finalize(s);
            return failure(detail::damaged_file_error(), statement);
        }
        rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            AppError e = app_error_from_db(db_, rc);
            sqlite3_finalize(s);
            return failure(std::move(e), statement);
        }
        sqlite3_finalize(s);
    }
    return {};
}

// ---- opening

Result<Connection> open_plain_connection(std::string_view path) {
    if (!utf8::is_valid(path)) return fail(AppError::database(fmt::format("Invalid path: {}", utf8::to_valid(path))));
    if (auto nul = path.find('\0'); nul != std::string_view::npos)
        return fail(AppError::database(fmt::format("nul byte found in provided data at position: {}", nul)));
    std::string name(path);
    sqlite3* h = nullptr;
    int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    // Through our file layer (db/file_layer.hpp).
    int rc = sqlite3_open_v2(name.c_str(), &h, flags, file_layer_vfs());
    Connection conn(h);  // closes the handle on every early return
    if (rc != SQLITE_OK) return fail(app_error_from_db(h, rc));
    sqlite3_extended_result_codes(h, 1);
    rc = sqlite3_busy_timeout(h, kBusyTimeoutMs);
    if (rc != SQLITE_OK) return fail(app_error_from_db(h, rc));
    return conn;
}

Result<Connection> open_connection(std::string_view path, std::span<const std::string_view> scripts) {
    Connection conn = TRY(open_plain_connection(path));
    TRY(conn.execute_batch("PRAGMA foreign_keys = ON;"));
    // A file from a newer program is refused before anything below can
    // change it (switching the journal mode rewrites the header).
    TRY(check_schema_version(conn, scripts.size()));
    // Answers with the mode in force; a file system without shared memory
    // keeps its mode and the open goes on.
    TRY(conn.execute_batch("PRAGMA journal_mode = WAL;"));
    // Up to 64 MiB of pages kept in memory (the engine's default is 2 MiB):
    // the indexes a list or report walks on a book of years then stay in
    // the cache between calls instead of being read again each time.
    TRY(conn.execute_batch("PRAGMA cache_size = -65536;"));
    int rc = sqlite3_create_collation_v2(conn.handle(), kNaturalSortCollation, SQLITE_UTF8, nullptr,
                                         &naturalsort_collation, nullptr);
    if (rc != SQLITE_OK) return fail(app_error_from_db(conn.handle(), rc));
    TRY(run_migrations(conn, scripts));
    return conn;
}

Result<Connection> open_connection(std::string_view path) { return open_connection(path, migration_scripts()); }

Result<std::shared_ptr<Database>> open_database(std::string_view path) {
    return std::make_shared<Database>(TRY(open_connection(path)));
}

Result<std::shared_ptr<Database>> open_database_at_version(std::string_view path, std::size_t version) {
    auto scripts = migration_scripts();
    if (version > scripts.size())
        return fail(AppError::database(
            fmt::format("migration failed: version {} is beyond the {} known steps", version, scripts.size())));
    return std::make_shared<Database>(TRY(open_connection(path, scripts.first(version))));
}

}  // namespace corvanta::db
