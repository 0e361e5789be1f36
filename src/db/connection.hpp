#pragma once
// The database connection: a thin RAII layer over the SQLite C API with
// numbered-parameter binding, typed column readers, a per-connection cache
// of prepared statements, and the shared `Database` state that keeps the
// one connection behind a re-entrant lock.
//
//     auto g = db.lock();
//     TRY(g->execute("UPDATE invoices SET status = ?1 WHERE id = ?2", "paid", id));
//     auto names = TRY(g->query_all("SELECT name FROM customers ORDER BY name",
//                                   [](const db::Row& r) { return r.get<std::string>(0); }));
#include "core/error.hpp"
#include "core/money.hpp"

#include <sqlite3.h>

#include <atomic>
#include <cassert>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvanta::db {

inline constexpr int kBusyTimeoutMs = 5000;

// AppError::Database for a failure the engine reported on `handle` with
// result code `rc`, carrying the extended result code. `sql` is passed only
// for a failed prepare: a syntax error then shows the statement and the
// offset the engine points at.
AppError app_error_from_db(sqlite3* handle, int rc, std::string_view sql = {});
// A name of the schema (a table, a column) as a quoted identifier.
std::string quoted_name(std::string_view name);

// Causes told apart by the engine's code, never by the message.
inline bool is_unique_violation(const AppError& e) { return e.db_code == SQLITE_CONSTRAINT_UNIQUE; }
inline bool is_damaged_file(const AppError& e) {
    int primary = e.db_code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// What a connection has learnt about its file. Once a statement has found
// the file damaged, every later write is refused (reads still answer), so a
// damaged company file is never written into. Held apart from the
// connection so that its statements keep a stable pointer to it.
struct FileHealth {
    bool damaged = false;
};

namespace detail {

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename>
inline constexpr bool always_false = false;

// Cold paths, kept out of line.
AppError column_index_error(int index);
AppError column_type_error(sqlite3_stmt* s, int index, int found_type);
AppError int32_range_error(std::int64_t value, int index);
AppError text_conversion_error(std::string_view text, int index);
AppError parameter_count_error(int got, int needed);
AppError damaged_file_error();
bool is_valid_text(std::string_view text);
// A statement that would change the file or open a transaction (or end one
// by committing); a rollback is no write.
bool writes(sqlite3_stmt* s);
// Marks the file damaged when `rc` says so.
void note_failure(FileHealth* health, int rc);

// `copy` makes the engine keep its own copy of a text; without it the text
// must outlive the step (true whenever binding and stepping share a call).
template <typename T>
int bind_one(sqlite3_stmt* s, int i, const T& v, bool copy) {
    using U = std::remove_cvref_t<T>;
    if constexpr (is_optional<U>::value) {
        return v ? bind_one(s, i, *v, copy) : sqlite3_bind_null(s, i);
    } else if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, std::nullopt_t>) {
        return sqlite3_bind_null(s, i);
    } else if constexpr (std::is_same_v<U, bool>) {
        return sqlite3_bind_int64(s, i, v ? 1 : 0);
    } else if constexpr (std::is_integral_v<U>) {
        static_assert(!(std::is_unsigned_v<U> && sizeof(U) >= sizeof(std::int64_t)),
                      "a 64-bit unsigned value may not fit the engine's integer");
        return sqlite3_bind_int64(s, i, static_cast<sqlite3_int64>(v));
    } else if constexpr (std::is_floating_point_v<U>) {
        return sqlite3_bind_double(s, i, static_cast<double>(v));
    } else if constexpr (std::is_same_v<U, Money>) {
        // An amount that failed its check never reaches the file.
        if (!v.ok()) return SQLITE_MISMATCH;
        return sqlite3_bind_double(s, i, v.units());
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        std::string_view t = v;
        return sqlite3_bind_text64(s, i, t.data(), t.size(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
    } else {
        static_assert(always_false<U>, "no statement parameter form for this type");
    }
}

}  // namespace detail

// The current row of a statement, read by position (from 0). Each reader
// refuses NULL and other storage classes; the optional forms give nothing
// for NULL. Valid until the statement steps again.
class Row {
public:
    explicit Row(sqlite3_stmt* s) : s_(s) {}

    int column_count() const { return sqlite3_column_count(s_); }
    // The position of the result column called `name` (its AS name, else
    // the column's own), or -1. The first of equal names wins.
    int column_index(std::string_view name) const {
        for (int i = 0, n = column_count(); i < n; ++i) {
            const char* c = sqlite3_column_name(s_, i);
            if (c && name == c) return i;
        }
        return -1;
    }

    // The column as SQL's sums take it (MONEY_SUM, SUM): NULL, and a text
    // that is no number, as 0, with no check of its type. For passes that
    // add up many rows, where the checked reads cost more than the rows.
    double number_as_summed(int i) const { return sqlite3_column_double(s_, i); }
    std::int64_t integer_as_summed(int i) const { return sqlite3_column_int64(s_, i); }

    // T: std::int64_t, std::int32_t, double (also takes INTEGER), Money
    // (a number, to the nearest cent),
    // std::string, std::string_view (valid until the next step), or
    // std::optional of one of them.
    template <typename T>
    Result<T> get(int i) const {
        if constexpr (detail::is_optional<T>::value) {
            TRY(check_index(i));
            if (sqlite3_column_type(s_, i) == SQLITE_NULL) return T{};
            return T(TRY(get<typename T::value_type>(i)));
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            TRY(expect(i, SQLITE_INTEGER));
            return static_cast<std::int64_t>(sqlite3_column_int64(s_, i));
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            TRY(expect(i, SQLITE_INTEGER));
            std::int64_t v = sqlite3_column_int64(s_, i);
            if (v < INT32_MIN || v > INT32_MAX) return fail(detail::int32_range_error(v, i));
            return static_cast<std::int32_t>(v);
        } else if constexpr (std::is_same_v<T, double>) {
            TRY(check_index(i));
            int t = sqlite3_column_type(s_, i);
            if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return fail(detail::column_type_error(s_, i, t));
            return sqlite3_column_double(s_, i);
        } else if constexpr (std::is_same_v<T, Money>) {
            return Money::from_stored(TRY(get<double>(i)));
        } else if constexpr (std::is_same_v<T, std::string_view> || std::is_same_v<T, std::string>) {
            TRY(expect(i, SQLITE_TEXT));
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
            std::string_view t(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s_, i)));
            if (!detail::is_valid_text(t)) return fail(detail::text_conversion_error(t, i));
            return T(t);
        } else {
            static_assert(detail::always_false<T>, "no column reader for this type");
        }
    }

    // A stored flag: the 32-bit reader, true exactly when the value is 1.
    Result<bool> flag(int i) const { return TRY(get<std::int32_t>(i)) == 1; }
    // The boolean reader: an INTEGER, true when not 0.
    Result<bool> boolean(int i) const { return TRY(get<std::int64_t>(i)) != 0; }

    sqlite3_stmt* raw() const { return s_; }

private:
    Status check_index(int i) const {
        if (i < 0 || i >= column_count()) return fail(detail::column_index_error(i));
        return {};
    }
    Status expect(int i, int type) const {
        TRY(check_index(i));
        int t = sqlite3_column_type(s_, i);
        if (t != type) return fail(detail::column_type_error(s_, i, t));
        return {};
    }
    sqlite3_stmt* s_;
};

class StatementCache;

// A prepared statement, borrowed from the connection's cache or owned.
// Dropping it resets it (an error of the reset is ignored), clears its
// values and gives it back to the cache.
class Statement {
public:
    Statement() = default;
    Statement(Statement&& o) noexcept { *this = std::move(o); }
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { release(); }

    // Binds one value per parameter, ?1 first; the texts are copied, so the
    // values need not outlive the call.
    template <typename... A>
    Status bind_all(const A&... args) {
        return bind_values(true, args...);
    }

    // True when a row is ready (read it with row()); false when the
    // statement has run to its end, after which it is reset.
    Result<bool> step() {
        if (health_ && health_->damaged && !sqlite3_stmt_busy(s_) && detail::writes(s_))
            return fail(detail::damaged_file_error());
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) {
            sqlite3_reset(s_);
            return false;
        }
        return fail(step_error(rc));
    }
    // Steps to the end, passing over any rows.
    Status run() {
        while (TRY(step())) {
        }
        return {};
    }
    Row row() const { return Row(s_); }
    void reset() { sqlite3_reset(s_); }

    sqlite3_stmt* raw() const { return s_; }
    int parameter_count() const { return sqlite3_bind_parameter_count(s_); }

    // Checks the count and binds; with `copy` false the texts are not
    // copied (the connection's one-call helpers step before returning).
    template <typename... A>
    Status bind_values(bool copy, const A&... args) {
        int needed = sqlite3_bind_parameter_count(s_);
        if (needed != static_cast<int>(sizeof...(A)))
            return fail(detail::parameter_count_error(static_cast<int>(sizeof...(A)), needed));
        int rc = SQLITE_OK, i = 0;
        (void)copy;  // unused when there are no parameters
        ((rc == SQLITE_OK ? (rc = detail::bind_one(s_, ++i, args, copy)) : rc), ...);
        if (rc != SQLITE_OK) return fail(app_error_from_db(sqlite3_db_handle(s_), rc));
        return {};
    }

private:
    friend class StatementCache;
    friend class Connection;
    friend Result<Statement> prepare_statement(sqlite3* db, std::string_view sql, bool persistent, FileHealth* health);
    Statement(sqlite3_stmt* s, bool* in_use, FileHealth* health) : s_(s), in_use_(in_use), health_(health) {}
    AppError step_error(int rc);
    void release();

    sqlite3_stmt* s_ = nullptr;
    bool* in_use_ = nullptr;  // the cache slot's flag; null when owned
    FileHealth* health_ = nullptr;  // the connection's; null for a bare handle
};

// Prepared statements of one connection by their text, least recently used
// dropped first. A statement in use (a nested query of the same text) is
// never handed out twice: the second user gets a statement of its own.
class StatementCache {
public:
    static constexpr std::size_t kDefaultCapacity = 128;

    StatementCache() = default;
    StatementCache(StatementCache&&) noexcept = default;
    StatementCache& operator=(StatementCache&&) noexcept = default;
    ~StatementCache() { clear(); }

    Result<Statement> acquire(sqlite3* db, std::string_view sql, FileHealth* health);
    // Finalizes every statement not in use.
    void clear();
    void set_capacity(std::size_t n);
    std::size_t size() const { return index_.size(); }

private:
    struct Entry {
        std::string sql;
        sqlite3_stmt* stmt;
        bool in_use;
    };
    void evict_over_capacity();

    std::list<Entry> lru_;  // most recently used first
    // Keys view the texts held by the entries, so a lookup copies nothing.
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
    std::size_t capacity_ = kDefaultCapacity;
};

// Prepares one statement; text after it that holds another is refused.
// With `health`, the statement refuses to write into a file found damaged.
Result<Statement> prepare_statement(sqlite3* db, std::string_view sql, bool persistent, FileHealth* health = nullptr);

class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3* handle) : db_(handle) {}
    Connection(Connection&& o) noexcept
        : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)), health_(std::move(o.health_)) {}
    Connection& operator=(Connection&& o) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* handle() const { return db_; }
    bool is_open() const { return db_ != nullptr; }

    // A cached statement for the text (prepared on first use).
    Result<Statement> prepare(std::string_view sql) { return cache_.acquire(db_, sql, health_.get()); }
    // A statement of its own, finalized when dropped.
    Result<Statement> prepare_uncached(std::string_view sql) {
        return prepare_statement(db_, sql, false, health_.get());
    }

    // Runs one statement with its parameters; gives the number of rows it
    // changed. Rows it answers with are passed over.
    template <typename... A>
    Result<std::int64_t> execute(std::string_view sql, const A&... args) {
        Statement st = TRY(prepare(sql));
        TRY(st.bind_values(false, args...));
        TRY(st.run());
        return static_cast<std::int64_t>(sqlite3_changes64(db_));
    }

    // Runs a text of statements separated by ";" one after another, each
    // stepped once; comments and white space are skipped. Not cached. On a
    // failure, `failed` (when given) is set to the text of the statement
    // that failed.
    Status execute_batch(std::string_view sql, std::string_view* failed = nullptr);

    // Calls on_row(const Row&) -> Status for every row, in order; the first
    // failure ends the query.
    template <typename F, typename... A>
    Status query_each(std::string_view sql, F&& on_row, const A&... args) {
        Statement st = TRY(prepare(sql));
        TRY(st.bind_values(false, args...));
        while (TRY(st.step())) TRY(on_row(st.row()));
        return {};
    }

    // Every row through map(const Row&) -> Result<T>, in row order. A row
    // that fails fails the whole query.
    template <typename F, typename... A>
    auto query_all(std::string_view sql, F&& map, const A&... args)
        -> Result<std::vector<typename std::invoke_result_t<F&, const Row&>::value_type>> {
        std::vector<typename std::invoke_result_t<F&, const Row&>::value_type> out;
        TRY(query_each(
            sql,
            [&](const Row& r) -> Status {
                out.push_back(TRY(map(r)));
                return {};
            },
            args...));
        return out;
    }

    // The first row, or nothing when there is none.
    template <typename F, typename... A>
    auto query_optional(std::string_view sql, F&& map, const A&... args)
        -> Result<std::optional<typename std::invoke_result_t<F&, const Row&>::value_type>> {
        Statement st = TRY(prepare(sql));
        TRY(st.bind_values(false, args...));
        if (!TRY(st.step())) return std::nullopt;
        return TRY(map(st.row()));
    }

    // The first row; "Query returned no rows" when there is none.
    template <typename F, typename... A>
    auto query_row(std::string_view sql, F&& map, const A&... args)
        -> Result<typename std::invoke_result_t<F&, const Row&>::value_type> {
        auto row = TRY(query_optional(sql, std::forward<F>(map), args...));
        if (!row) return fail(no_rows_error());
        return std::move(*row);
    }

    // Column 0 of the first row, read as T.
    template <typename T, typename... A>
    Result<T> query_value(std::string_view sql, const A&... args) {
        return query_row(sql, [](const Row& r) { return r.get<T>(0); }, args...);
    }

    std::int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
    std::int64_t changes() const { return sqlite3_changes64(db_); }
    // True outside any transaction: a service may then begin its own.
    bool is_autocommit() const { return sqlite3_get_autocommit(db_) != 0; }
    // True once a statement has found the file damaged: writes are refused.
    bool is_damaged() const { return health_ && health_->damaged; }

    void clear_cache() { cache_.clear(); }
    void set_cache_capacity(std::size_t n) { cache_.set_capacity(n); }
    std::size_t cached_statements() const { return cache_.size(); }

    static AppError no_rows_error();

private:
    friend void close_connection(Connection& conn);
    friend bool close_connection_if_idle(Connection& conn);
    sqlite3* db_ = nullptr;
    StatementCache cache_;
    std::unique_ptr<FileHealth> health_ = std::make_unique<FileHealth>();
};

// Finalizes the cached statements, then closes the handle. A handle the
// engine refuses to close is abandoned; nothing is reported.
void close_connection(Connection& conn);
// The same, but a handle the engine refuses to close (a statement of ours
// is still open) stays open and usable, and the answer is false. The
// statements a virtual table keeps for itself never refuse it: the engine
// ends them first.
bool close_connection_if_idle(Connection& conn);

// The shared state `db`: the process's one connection behind a re-entrant
// lock. The thread that holds it may take it again; each guard releases one
// level; other threads wait without limit. Never hold a guard across a wait
// for another task.
class Database {
public:
    explicit Database(Connection conn) : conn_(std::move(conn)) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() { close_connection(conn_); }

    class Guard {
    public:
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { db_.release(); }
        Connection& connection() const { return db_.conn_; }
        Connection* operator->() const { return &db_.conn_; }

    private:
        friend class Database;
        explicit Guard(Database& db) : db_(db) {}
        Database& db_;
    };

    [[nodiscard]] Guard lock() {
        acquire();
        return Guard(*this);
    }

    bool held_by_current_thread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // The levels the current thread holds (0 when it holds none).
    std::uint32_t hold_count() const { return held_by_current_thread() ? count_ : 0; }

private:
    void acquire() {
        auto me = std::this_thread::get_id();
        // Only this thread ever stores its own id, so a relaxed read that
        // finds it is exact.
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++count_;
            return;
        }
        raw_.lock();
        owner_.store(me, std::memory_order_relaxed);
        count_ = 1;
    }
    void release() {
        assert(held_by_current_thread() && "a guard is released on the thread that took it");
        if (--count_ == 0) {
            owner_.store(std::thread::id{}, std::memory_order_relaxed);
            raw_.unlock();
        }
    }

    std::mutex raw_;
    std::atomic<std::thread::id> owner_{};
    std::uint32_t count_ = 0;
    Connection conn_;
};

// The statement that starts at the front of `text`: up to the first ";"
// that completes it (the ";" with it), or all of it.
std::string_view first_statement(std::string_view text);

// Opens the file read-write, creating it, with URI names accepted, the
// engine's mutex off, extended result codes and the busy timeout; no
// pragmas, collation or migrations (the verified backup's second look).
Result<Connection> open_plain_connection(std::string_view path);

// The full opening: foreign keys on, write-ahead log requested, the
// NATURALSORT collation, then the migration steps the file lacks out of
// `scripts` (the embedded list by default).
Result<Connection> open_connection(std::string_view path, std::span<const std::string_view> scripts);
Result<Connection> open_connection(std::string_view path);

// open_connection wrapped as the shared state, unlocked.
Result<std::shared_ptr<Database>> open_database(std::string_view path);

// For upgrade tests: a file built by the first `version` embedded steps only.
Result<std::shared_ptr<Database>> open_database_at_version(std::string_view path, std::size_t version);

}  // namespace corvanta::db
