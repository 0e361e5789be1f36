// The connection layer: opening and the migration runner (with small
// script lists of our own), the re-entrant lock, statements and their
// cache, the column readers' refusals and the transaction guard.
#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "db/transaction.hpp"
#include "unit/db_test_support.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace corvanta;
using namespace corvanta::db;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Step 1 holds a plain INSERT and step 2 an ADD COLUMN: neither may run
// twice, so a runner that repeats a step shows it.
constexpr std::string_view kSteps[] = {
    "-- first step\nCREATE TABLE a (x INTEGER);\nINSERT INTO a VALUES (1);\n",
    "CREATE TABLE b (x TEXT);\nALTER TABLE a ADD COLUMN y TEXT;",
    "-- nothing to do\n",
    "CREATE TABLE c (x INTEGER); PRAGMA user_version;",
};
constexpr std::span<const std::string_view> kAll{kSteps};

std::int64_t int_of(Connection& c, std::string_view sql) {
    auto v = c.query_value<std::int64_t>(sql);
    EXPECT_TRUE(v) << v.error().message;
    return v.value_or(-999);
}

bool has_table(Connection& c, std::string_view name) {
    return int_of(c, fmt::format("SELECT COUNT(*) FROM sqlite_master WHERE name = '{}'", name)) == 1;
}

Connection plain(const std::string& path) {
    auto c = open_plain_connection(path);
    EXPECT_TRUE(c) << c.error().message;
    return std::move(*c);
}

std::string error_text(const Status& s) { return s ? "<ok>" : s.error().message; }

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

template <typename T>
Status status_of(const Result<T>& r) {
    if (!r) return fail(r.error());
    return {};
}

template <typename T>
std::string show_value(const T& v) {
    if constexpr (requires {
                      v.has_value();
                      *v;
                  })
        return v ? show_value(*v) : "none";
    else if constexpr (std::is_same_v<T, std::string>) return v;
    else return fmt::format("{}", v);
}

// A read's value as text, or its error's message.
template <typename T>
std::string show(const Result<T>& r) {
    return r ? show_value(*r) : r.error().message;
}

class OpenTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path = dir.file("books.db");
};

TEST_F(OpenTest, NewFileRunsEveryStepAndSetsUpTheConnection) {
    auto c = open_connection(path, kAll);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(int_of(*c, "PRAGMA user_version"), 4);
    EXPECT_EQ(int_of(*c, "SELECT COUNT(*) FROM a"), 1);
    EXPECT_TRUE(has_table(*c, "b") && has_table(*c, "c"));
    EXPECT_EQ(int_of(*c, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(int_of(*c, "PRAGMA busy_timeout"), kBusyTimeoutMs);
    EXPECT_EQ(int_of(*c, "PRAGMA cache_size"), -65536);
    EXPECT_EQ(c->query_value<std::string>("PRAGMA journal_mode").value_or(""), "wal");
    auto sorted = c->query_all(
        "SELECT column1 FROM (VALUES ('Item 10'), ('item 2'), ('Item 1')) ORDER BY column1 COLLATE NATURALSORT",
        [](const Row& r) { return r.get<std::string>(0); });
    ASSERT_TRUE(sorted) << sorted.error().message;
    EXPECT_THAT(*sorted, ::testing::ElementsAre("Item 1", "item 2", "Item 10"));
}

TEST_F(OpenTest, UpToDateFileIsLeftAlone) {
    ASSERT_TRUE(open_connection(path, kAll));
    auto again = open_connection(path, kAll);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(sqlite3_total_changes64(again->handle()), 0);
    EXPECT_EQ(int_of(*again, "SELECT COUNT(*) FROM a"), 1);
}

TEST_F(OpenTest, OlderFileRunsOnlyTheLaterSteps) {
    {
        auto v1 = open_connection(path, kAll.first(1));
        ASSERT_TRUE(v1) << v1.error().message;
        EXPECT_EQ(int_of(*v1, "PRAGMA user_version"), 1);
        EXPECT_FALSE(has_table(*v1, "b"));
    }
    auto c = open_connection(path, kAll);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(int_of(*c, "PRAGMA user_version"), 4);
    EXPECT_EQ(int_of(*c, "SELECT COUNT(*) FROM a"), 1);  // step 1 not run again
    EXPECT_TRUE(has_table(*c, "c"));
}

TEST_F(OpenTest, FileAheadOfTheProgramIsRefusedUntouched) {
    for (int version : {5, 42, -1}) {
        SCOPED_TRACE(version);
        test::TempDir d;
        std::string p = d.file("ahead.db");
        {
            Connection c = plain(p);
            ASSERT_TRUE(c.execute_batch(fmt::format("CREATE TABLE keep (x); PRAGMA user_version = {};", version)));
        }
        const std::string before = file_bytes(p);
        auto c = open_connection(p, kAll);
        ASSERT_FALSE(c);
        EXPECT_THAT(c.error().message, StartsWith("migration failed: "));
        EXPECT_THAT(c.error().message, HasSubstr(fmt::format("version {} is ahead", version)));
        // Not a byte changed: not even the journal mode in the header.
        EXPECT_TRUE(file_bytes(p) == before);
        EXPECT_FALSE(std::filesystem::exists(p + "-wal"));
        Connection after = plain(p);
        EXPECT_EQ(int_of(after, "PRAGMA user_version"), version);
        EXPECT_TRUE(has_table(after, "keep"));
        EXPECT_FALSE(has_table(after, "a"));
    }
}

TEST_F(OpenTest, FailingStepRollsTheWholeRunBack) {
    ASSERT_TRUE(open_connection(path, kAll.first(1)));
    {
        // Content ahead of its version: step 2's ADD COLUMN now fails.
        Connection c = plain(path);
        ASSERT_TRUE(c.execute_batch("ALTER TABLE a ADD COLUMN y TEXT"));
    }
    auto c = open_connection(path, kAll);
    ASSERT_FALSE(c);
    const std::string& msg = c.error().message;
    EXPECT_THAT(msg, StartsWith("migration failed: "));
    EXPECT_THAT(msg, HasSubstr("step 2"));
    EXPECT_THAT(msg, HasSubstr("duplicate column name: y"));
    // The failing statement is named, not the step's whole script.
    EXPECT_THAT(msg, ::testing::EndsWith("the statement:\nALTER TABLE a ADD COLUMN y TEXT;"));
    EXPECT_THAT(msg, Not(HasSubstr("CREATE TABLE b")));
    Connection after = plain(path);
    EXPECT_EQ(int_of(after, "PRAGMA user_version"), 1);
    EXPECT_FALSE(has_table(after, "b"));  // step 2's first statement undone
    EXPECT_FALSE(has_table(after, "c"));

    // A statement the engine cannot read is named alone too.
    constexpr std::string_view broken[] = {
        "CREATE TABLE a (x);", "CREATE TABLE b (x);\n-- the slip\nCREAT TABLE oops (y);\nCREATE TABLE c (z);"};
    test::TempDir d;
    auto bad = open_connection(d.file("broken.db"), broken);
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error().message, HasSubstr("near \"CREAT\": syntax error"));
    EXPECT_THAT(bad.error().message, ::testing::EndsWith("the statement:\n-- the slip\nCREAT TABLE oops (y);"));
    EXPECT_THAT(bad.error().message, Not(HasSubstr("CREATE TABLE c")));
}

TEST_F(OpenTest, BadPathsAreRefusedBeforeAnyFileIsTouched) {
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {path.substr(0, path.size() - 3) + std::string("\0x.db", 5),
         fmt::format("nul byte found in provided data at position: {}", path.size() - 3)},
        {dir.file("bad\xff.db"), fmt::format("Invalid path: {}", dir.file("bad\xef\xbf\xbd.db"))},
        {dir.file("missing/books.db"), "unable to open database file"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.message);
        auto c = open_database(tc.path);
        ASSERT_FALSE(c);
        EXPECT_EQ(c.error(), AppError::database(tc.message));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(OpenTest, EmbeddedStepsAreTheCurrentSchemaVersion) {
    EXPECT_EQ(static_cast<std::int64_t>(migration_scripts().size()), kSchemaVersion);
    auto db = open_database(path);
    ASSERT_TRUE(db) << db.error().message;
    auto g = (*db)->lock();
    EXPECT_EQ(int_of(g.connection(), "PRAGMA user_version"), kSchemaVersion);
}

TEST(DatabaseLock, ReentersThreeLevelsWhileAnotherThreadWaits) {
    test::TempDir dir;
    auto db = open_database_at_version(dir.file("lock.db"), 0);
    ASSERT_TRUE(db) << db.error().message;
    Database& d = **db;
    std::atomic<bool> other_has_it{false};
    std::thread other;
    {
        auto g1 = d.lock();
        {
            auto g2 = d.lock();
            {
                auto g3 = d.lock();
                EXPECT_EQ(d.hold_count(), 3u);
                EXPECT_EQ(&g3.connection(), &g1.connection());
                other = std::thread([&] {
                    auto g = d.lock();
                    EXPECT_EQ(d.hold_count(), 1u);
                    other_has_it = true;
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                EXPECT_FALSE(other_has_it);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_FALSE(other_has_it);
            EXPECT_EQ(d.hold_count(), 2u);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(other_has_it);
    }
    other.join();
    EXPECT_TRUE(other_has_it);
    EXPECT_FALSE(d.held_by_current_thread());
}

class StatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = open_connection(dir.file("s.db"), {});
        ASSERT_TRUE(c) << c.error().message;
        conn = std::move(*c);
    }
    test::TempDir dir;
    Connection conn;
};

TEST_F(StatementTest, ColumnReadersRefuseWhatTheirTypeDoesNotHold) {
    // One row: 0 NULL, 1 real, 2 big integer, 3 text, 4 integer 2,
    // 5 blob, 6 text that is not UTF-8, 7 integer 1.
    const char* sql = "SELECT NULL AS n, 1.5 AS r, 3000000000 AS big, 'txt' AS t, 2 AS two, X'00' AS b, "
                      "CAST(X'61FF62' AS TEXT) AS bad, 1 AS one";
    struct Case {
        const char* what;
        std::function<std::string(const Row&)> read;
        std::string expected;  // the value, or the error text
    };
    const Case cases[] = {
        {"text reads NULL", [](const Row& r) { return show(r.get<std::string>(0)); },
         "Invalid column type Null at index: 0, name: n"},
        {"integer reads REAL", [](const Row& r) { return show(r.get<std::int64_t>(1)); },
         "Invalid column type Real at index: 1, name: r"},
        {"text reads INTEGER", [](const Row& r) { return show(r.get<std::string>(4)); },
         "Invalid column type Integer at index: 4, name: two"},
        {"real reads TEXT", [](const Row& r) { return show(r.get<double>(3)); },
         "Invalid column type Text at index: 3, name: t"},
        {"integer reads BLOB", [](const Row& r) { return show(r.get<std::int64_t>(5)); },
         "Invalid column type Blob at index: 5, name: b"},
        {"32-bit reads a big integer", [](const Row& r) { return show(r.get<std::int32_t>(2)); },
         "Integer 3000000000 out of range at index 2"},
        {"64-bit reads a big integer", [](const Row& r) { return show(r.get<std::int64_t>(2)); }, "3000000000"},
        {"real takes INTEGER", [](const Row& r) { return show(r.get<double>(4)); }, "2"},
        {"text not UTF-8", [](const Row& r) { return show(r.get<std::string>(6)); },
         "Conversion error from type Text at index: 6, invalid UTF-8 sequence of 1 bytes at byte 1"},
        {"index past the end", [](const Row& r) { return show(r.get<std::int64_t>(8)); }, "Invalid column index: 8"},
        {"optional past the end", [](const Row& r) { return show(r.get<std::optional<std::int64_t>>(8)); },
         "Invalid column index: 8"},
        {"optional NULL", [](const Row& r) { return show(r.get<std::optional<std::string>>(0)); }, "none"},
        {"optional still checks type", [](const Row& r) { return show(r.get<std::optional<std::int64_t>>(3)); },
         "Invalid column type Text at index: 3, name: t"},
        {"flag 2 is false", [](const Row& r) { return show(r.flag(4)); }, "false"},
        {"flag 1 is true", [](const Row& r) { return show(r.flag(7)); }, "true"},
        {"flag refuses NULL", [](const Row& r) { return show(r.flag(0)); },
         "Invalid column type Null at index: 0, name: n"},
        {"boolean 2 is true", [](const Row& r) { return show(r.boolean(4)); }, "true"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        auto got = conn.query_row(sql, [&](const Row& r) -> Result<std::string> { return tc.read(r); });
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(*got, tc.expected);
    }
}

TEST_F(StatementTest, ParametersBindByNumberAndCountIsChecked) {
    auto echo = [&](const auto& v) {
        return conn.query_row(
            "SELECT typeof(?1) || ':' || quote(?1)", [](const Row& r) { return r.get<std::string>(0); }, v);
    };
    EXPECT_EQ(echo(std::int64_t{-9007199254740993}).value(), "integer:-9007199254740993");
    EXPECT_EQ(echo(2.5).value(), "real:2.5");
    EXPECT_EQ(echo(std::string_view("it's")).value(), "text:'it''s'");
    EXPECT_EQ(echo(nullptr).value(), "null:NULL");
    EXPECT_EQ(echo(std::optional<std::string>()).value(), "null:NULL");
    EXPECT_EQ(echo(std::optional<std::int32_t>(7)).value(), "integer:7");
    EXPECT_EQ(echo(true).value(), "integer:1");

    auto few = conn.execute("SELECT ?1, ?2", 1);
    ASSERT_FALSE(few);
    EXPECT_EQ(few.error().message, "Wrong number of parameters passed to query. Got 1, needed 2");
    auto many = conn.execute("SELECT 1", 1);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().message, "Wrong number of parameters passed to query. Got 1, needed 0");

    // bind_all copies texts: the temporary is gone before the step.
    auto st = conn.prepare("SELECT ?1");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->bind_all(std::string(40, 'z')));
    ASSERT_TRUE(st->step().value());
    EXPECT_EQ(st->row().get<std::string>(0).value(), std::string(40, 'z'));
}

TEST_F(StatementTest, EngineFailuresCarryTheEnginesText) {
    ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (x INTEGER UNIQUE NOT NULL)"));
    ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (?1)", 1));
    struct Case {
        std::function<Status()> run;
        std::string message;
    };
    const Case cases[] = {
        {[&] { return status_of(conn.execute("INSERT INTO t VALUES (?1)", 1)); }, "UNIQUE constraint failed: t.x"},
        {[&] { return status_of(conn.execute("INSERT INTO t VALUES (?1)", nullptr)); },
         "NOT NULL constraint failed: t.x"},
        {[&] { return status_of(conn.execute("SELEC 1")); }, "near \"SELEC\": syntax error in SELEC 1 at offset 0"},
        {[&] { return status_of(conn.query_value<std::int64_t>("SELECT x FROM t WHERE x = ?1", 5)); },
         "Query returned no rows"},
        {[&] { return status_of(conn.execute("SELECT 1; SELECT 2")); },
         "More than one statement in: SELECT 1; SELECT 2"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.message);
        EXPECT_EQ(error_text(tc.run()), tc.message);
    }
    // Each carries the engine's extended code; errors compare as shown.
    auto dup = conn.execute("INSERT INTO t VALUES (?1)", 1);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().db_code, SQLITE_CONSTRAINT_UNIQUE);
    EXPECT_TRUE(is_unique_violation(dup.error()));
    EXPECT_EQ(dup.error(), AppError::database("UNIQUE constraint failed: t.x"));
    EXPECT_EQ(conn.execute("INSERT INTO t VALUES (?1)", nullptr).error().db_code, SQLITE_CONSTRAINT_NOTNULL);
    EXPECT_EQ(conn.execute("SELEC 1").error().db_code, SQLITE_ERROR);
    EXPECT_EQ(conn.query_value<std::int64_t>("SELECT x FROM t WHERE x = 5").error().db_code, 0);
    EXPECT_EQ(app_error_from_db(nullptr, SQLITE_BUSY).db_code, SQLITE_BUSY);
    // Whether the engine points at the name depends on its version.
    EXPECT_THAT(error_text(status_of(conn.execute("SELECT x FROM nowhere"))), StartsWith("no such table: nowhere"));
    EXPECT_EQ(app_error_from_db(nullptr, SQLITE_BUSY).message, "Error code 5: database is locked");
    EXPECT_EQ(AppError::database("FOREIGN KEY constraint failed").display(),
              "Database error: FOREIGN KEY constraint failed");
    // A failed statement is left reset: the same text runs again.
    EXPECT_EQ(conn.query_value<std::int64_t>("SELECT COUNT(*) FROM t").value(), 1);
}

TEST_F(StatementTest, AWriteNamingNoRowIsAnsweredWithTheRecordItNames) {
    ASSERT_TRUE(conn.execute_batch(
        "CREATE TABLE customers (id INTEGER PRIMARY KEY); CREATE TABLE bank_accounts (id INTEGER PRIMARY KEY);"
        "CREATE TABLE classes (id INTEGER PRIMARY KEY); CREATE TABLE journal_entries (id INTEGER PRIMARY KEY);"
        "CREATE TABLE invoices (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id),"
        " bank_account_id INTEGER REFERENCES bank_accounts(id), class_id INTEGER REFERENCES classes(id),"
        " journal_entry_id INTEGER REFERENCES journal_entries(id));"
        "INSERT INTO customers VALUES (1); INSERT INTO bank_accounts VALUES (1);"
        "PRAGMA foreign_keys = OFF; INSERT INTO invoices (id, customer_id) VALUES (50, 99); PRAGMA foreign_keys = ON;"
        "INSERT INTO invoices (id, customer_id) VALUES (1, 1)"));
    struct Case {
        const char* sql;
        std::int64_t id;
        const char* shown;
    };
    // Invoice 50 already names customer 99, which is gone: only what the
    // write itself names is blamed.
    const Case cases[] = {
        {"INSERT INTO invoices (customer_id) VALUES (?1)", 7, "Not found: Customer 7 not found"},
        {"UPDATE invoices SET bank_account_id = ?1 WHERE id = 1", 9, "Not found: Bank account 9 not found"},
        {"UPDATE invoices SET class_id = ?1", 3, "Not found: Class 3 not found"},
        {"INSERT INTO invoices (customer_id, journal_entry_id) VALUES (1, ?1)", 4,
         "Not found: Journal entry 4 not found"},
        // A row still named is the refusal of whoever deletes it.
        {"DELETE FROM customers WHERE id = ?1", 1, "Database error: FOREIGN KEY constraint failed"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.sql);
        ASSERT_TRUE(conn.execute_batch("BEGIN; INSERT INTO customers VALUES (2)"));
        auto r = conn.execute(tc.sql, tc.id);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), tc.shown);
        // The caller's transaction goes on as it was, its references checked
        // at each statement again.
        EXPECT_FALSE(conn.is_autocommit());
        EXPECT_EQ(int_of(conn, "PRAGMA defer_foreign_keys"), 0);
        EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM customers"), 2);
        EXPECT_FALSE(conn.execute("INSERT INTO invoices (customer_id) VALUES (8)"));
        ASSERT_TRUE(conn.execute_batch("ROLLBACK"));
    }
    // Outside a transaction nothing is left open or written.
    auto r = conn.execute("INSERT INTO invoices (customer_id) VALUES (?1)", 7);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::NotFound);
    EXPECT_TRUE(conn.is_autocommit());
    EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM invoices"), 2);
    EXPECT_EQ(int_of(conn, "PRAGMA defer_foreign_keys"), 0);
}

TEST_F(StatementTest, CacheServesNestedAndEvictedUsesOfTheSameText) {
    ASSERT_TRUE(conn.execute_batch("CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (1), (2), (3);"));
    const char* sql = "SELECT v FROM n WHERE v >= ?1 ORDER BY v";
    // The inner query runs the text the outer one is still stepping.
    std::vector<std::int64_t> pairs;
    auto outer = conn.query_each(
        sql,
        [&](const Row& r) -> Status {
            std::int64_t v = TRY(r.get<std::int64_t>(0));
            auto inner = TRY(conn.query_all(sql, [](const Row& ir) { return ir.get<std::int64_t>(0); }, v));
            pairs.push_back(v * 10 + static_cast<std::int64_t>(inner.size()));
            return {};
        },
        1);
    ASSERT_TRUE(outer) << outer.error().message;
    EXPECT_THAT(pairs, ::testing::ElementsAre(13, 22, 31));

    // A cursor dropped half way is reset: the next use starts at row one.
    {
        auto st = conn.prepare(sql);
        ASSERT_TRUE(st && st->bind_all(1));
        ASSERT_TRUE(st->step().value());
    }
    EXPECT_EQ(conn.query_value<std::int64_t>(sql, 1).value(), 1);

    // Past its capacity the cache drops the oldest; every text still works.
    conn.set_cache_capacity(4);
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(conn.query_value<std::int64_t>(fmt::format("SELECT {} + ?1", k), 1).value(), k + 1);
    EXPECT_LE(conn.cached_statements(), 4u);
    close_connection(conn);
    EXPECT_FALSE(conn.is_open());
}

// A statement of ours still stepping keeps the connection (a restore must
// not swap the file under it): the close is refused and the connection goes
// on. The statements a full-text table keeps for itself never refuse it.
TEST_F(StatementTest, AnIdleCloseIsRefusedOnlyWhileAStatementOfOursIsOpen) {
    ASSERT_TRUE(
        conn.execute_batch("CREATE TABLE t (x TEXT); CREATE VIRTUAL TABLE f USING fts5(x, tokenize = 'trigram');"
                           "CREATE TRIGGER t_f AFTER INSERT ON t BEGIN INSERT INTO f (x) VALUES (NEW.x); END;"
                           "INSERT INTO t VALUES ('INV-0001'), ('INV-0002');"));
    EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM f WHERE x LIKE '%0002%'"), 1);
    {
        auto open = conn.prepare_uncached("SELECT x FROM t");
        ASSERT_TRUE(open);
        ASSERT_TRUE(open->step().value());
        EXPECT_FALSE(close_connection_if_idle(conn));
        EXPECT_TRUE(conn.is_open());
        EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM f WHERE x LIKE '%INV%'"), 2);
    }
    EXPECT_TRUE(close_connection_if_idle(conn));
    EXPECT_FALSE(conn.is_open());
}

class TransactionTest : public StatementTest {
protected:
    void SetUp() override {
        StatementTest::SetUp();
        ASSERT_TRUE(conn.execute_batch("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                                       "CREATE TABLE child (id INTEGER PRIMARY KEY,"
                                       " parent_id INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
                                       "CREATE TABLE note (v TEXT);"));
    }
    std::int64_t notes() { return conn.query_value<std::int64_t>("SELECT COUNT(*) FROM note").value_or(-1); }
    Status add_note(std::string_view v) { return status_of(conn.execute("INSERT INTO note VALUES (?1)", v)); }
};

TEST_F(TransactionTest, CommitsOnSuccessAndRollsBackOnError) {
    auto ok = with_transaction(conn, [&]() -> Result<int> {
        TRY(add_note("kept"));
        EXPECT_FALSE(conn.is_autocommit());
        return 7;
    });
    EXPECT_EQ(ok.value_or(0), 7);
    auto bad = with_transaction(conn, [&]() -> Result<int> {
        TRY(add_note("dropped"));
        return fail(AppError::validation("Journal entry is not balanced"));
    });
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), AppError::validation("Journal entry is not balanced"));
    EXPECT_EQ(notes(), 1);
    EXPECT_TRUE(conn.is_autocommit());
}

TEST_F(TransactionTest, NestedCallsJoinTheOuterTransaction) {
    auto inner = [&](std::string_view v, bool ok) {
        return with_transaction(conn, [&]() -> Status {
            TRY(add_note(v));
            if (!ok) return fail(AppError::validation("inner refused"));
            return {};
        });
    };
    // The inner success does not commit: the outer failure undoes it too.
    auto r = with_transaction(conn, [&]() -> Status {
        TRY(inner("a", true));
        EXPECT_FALSE(conn.is_autocommit());
        return fail(AppError::validation("outer refused"));
    });
    EXPECT_FALSE(r);
    EXPECT_EQ(notes(), 0);
    // The inner failure reaches the outer caller, which rolls back all.
    r = with_transaction(conn, [&]() -> Status {
        TRY(add_note("b"));
        TRY(inner("c", false));
        return {};
    });
    EXPECT_EQ(error_text(r), "inner refused");
    EXPECT_EQ(notes(), 0);
    EXPECT_TRUE(conn.is_autocommit());
}

TEST_F(TransactionTest, FailingCommitRollsBackAndLeavesAutocommit) {
    auto r = with_transaction(conn, [&]() -> Status {
        TRY(add_note("with orphan"));
        // Deferred: accepted here, refused by COMMIT.
        TRY(conn.execute("INSERT INTO child (parent_id) VALUES (?1)", 99));
        return {};
    });
    EXPECT_EQ(error_text(r), "FOREIGN KEY constraint failed");
    EXPECT_TRUE(conn.is_autocommit());
    EXPECT_EQ(notes(), 0);
    EXPECT_EQ(conn.query_value<std::int64_t>("SELECT COUNT(*) FROM child").value(), 0);
    // The connection is usable for the next transaction.
    EXPECT_TRUE(with_transaction(conn, [&]() -> Status { return add_note("next"); }));
    EXPECT_EQ(notes(), 1);
}

// The engine's temporary files this process holds open (each is unlinked
// as soon as it is made).
int open_temporary_files() {
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (!ec && target.find("etilqs_") != std::string::npos) ++n;
    }
    return n;
}

// A statement inside a transaction keeps the pages it changes to undo
// itself alone on a failure: in memory up to kUndoInMemory (the engine's
// own 64 KiB made a document's save write a temporary file a page), in a
// temporary file past it. Either way a statement refused on its last row
// is undone whole and the transaction goes on.
TEST_F(TransactionTest, AStatementRefusedOnItsLastRowIsUndoneFromMemoryOrFromItsFile) {
    struct Case {
        int rows;
        int temporary_files;  // while the transaction is open
    };
    // 300 bytes a row: about 1.2 MB of pages, then past the 16 MiB in memory.
    for (const Case c : {Case{4000, 0}, Case{70000, 1}}) {
        SCOPED_TRACE(c.rows);
        ASSERT_TRUE(conn.execute_batch(
            fmt::format("DROP TABLE IF EXISTS wide; CREATE TABLE wide (id INTEGER PRIMARY KEY, v TEXT UNIQUE);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                        "INSERT INTO wide SELECT i, printf('%0300d', i) FROM n;",
                        c.rows)));
        auto r = with_transaction(conn, [&]() -> Status {
            TRY(add_note("first"));
            // Every row rewritten, the last onto the first's new value.
            auto refused = conn.execute(
                "UPDATE wide SET v = CASE WHEN id = ?1 THEN printf('%0300d', 1 + ?1) ELSE printf('%0300d', id + ?1) "
                "END",
                c.rows);
            EXPECT_THAT(show(refused), HasSubstr("UNIQUE constraint failed: wide.v"));
            EXPECT_EQ(open_temporary_files(), c.temporary_files);
            return add_note("after");
        });
        EXPECT_TRUE(r) << error_text(r);
        EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM wide WHERE v = printf('%0300d', id)"), c.rows);
        EXPECT_EQ(conn.query_value<std::string>("PRAGMA integrity_check").value_or(""), "ok");
        ASSERT_TRUE(conn.execute_batch("DELETE FROM note"));
    }
}

// The log's writes are gathered: each commit must still be in the file
// before the engine makes it visible, so a second connection reads every
// commit at once, with the log synced at each commit or never; and a
// transaction larger than its page cache and than what the log gathers
// reads back the pages it wrote out early.
TEST(LogWrites, EachCommitIsReadByAnotherConnectionAtOnce) {
    for (const char* synchronous : {"FULL", "OFF"}) {
        SCOPED_TRACE(synchronous);
        test::TempDir dir;
        const std::string path = dir.file("books.db");
        auto writer = open_connection(path, {});
        auto reader = open_connection(path, {});
        ASSERT_TRUE(writer && reader);
        ASSERT_TRUE(writer->execute_batch(fmt::format(
            "PRAGMA synchronous = {}; PRAGMA cache_size = 50; CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);",
            synchronous)));
        for (int i = 1; i <= 200; ++i) {
            ASSERT_TRUE(writer->execute("INSERT INTO t (v) VALUES (printf('%0500d', ?1))", i));
            ASSERT_EQ(int_of(*reader, "SELECT COUNT(*) FROM t"), i);
        }
        // About 12 MB in one transaction: the cache of 50 pages spills
        // early, and the rows are read back before the commit.
        auto big = with_transaction(*writer, [&]() -> Status {
            TRY(writer->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                "INSERT INTO t (v) SELECT printf('%0600d', i) FROM n"));
            EXPECT_EQ(int_of(*writer, "SELECT COUNT(*) FROM t WHERE length(v) = 600"), 20000);
            return {};
        });
        ASSERT_TRUE(big) << error_text(big);
        EXPECT_EQ(int_of(*reader, "SELECT COUNT(*) FROM t"), 20200);
        EXPECT_EQ(int_of(*reader, "SELECT COUNT(*) FROM t WHERE v = printf('%0600d', 20000)"), 1);
        EXPECT_EQ(reader->query_value<std::string>("PRAGMA integrity_check").value_or(""), "ok");
    }
}

// A commit is in the file by the time it returns, at every sync setting: a
// process that ends at once after a transaction larger than its page cache
// (whose pages the engine writes out early, then rewrites in the log and
// seals by rewriting their frames' headers), with no checkpoint to sync the
// log after it, leaves every committed row.
TEST(LogWrites, ACommitOutlivesTheProcessThatEndsAfterIt) {
    for (const char* synchronous : {"OFF", "NORMAL", "FULL"}) {
        SCOPED_TRACE(synchronous);
        test::TempDir dir;
        const std::string path = dir.file("books.db");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto c = open_connection(path, {});
            const bool done =
                c && c->execute_batch(fmt::format(
                         "PRAGMA synchronous = {}; PRAGMA cache_size = 50; PRAGMA wal_autocheckpoint = 0; "
                         "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t (v) VALUES ('first'); BEGIN; "
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                         "INSERT INTO t (v) SELECT printf('%0600d', i) FROM n; COMMIT;",
                         synchronous));
            ::_exit(done ? 0 : 1);  // no close, no checkpoint
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        auto reader = open_connection(path, {});
        ASSERT_TRUE(reader) << reader.error().message;
        EXPECT_EQ(int_of(*reader, "SELECT COUNT(*) FROM t"), 20001);
        EXPECT_EQ(int_of(*reader, "SELECT COUNT(*) FROM t WHERE v = printf('%0600d', 20000)"), 1);
        EXPECT_EQ(reader->query_value<std::string>("PRAGMA integrity_check").value_or(""), "ok");
    }
}

}  // namespace
