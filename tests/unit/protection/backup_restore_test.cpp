#include "db/migrations.hpp"
#include "services/company/company_file.hpp"
#include "services/protection/backups.hpp"
#include "unit/protection/protection_test_support.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

using namespace corvanta;

namespace {

// The sqlite3 program's word on a file.
std::string sqlite3_integrity(const std::string& path) {
    auto r = test::run_program({"sqlite3", path, "PRAGMA integrity_check;"});
    return r.exit_code == 0 ? r.out : "(sqlite3 failed: " + r.out + ")";
}

void touch_at(const std::filesystem::path& p, std::time_t secs) {
    {
        std::ofstream(p) << "x";
    }
    std::filesystem::last_write_time(
        p, std::filesystem::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(secs)));
}

using VerifiedBackups = test::ProtectedBooks;

TEST_F(VerifiedBackups, APlainBackupIsAWholeFileForItsOwnerOnly) {
    std::string path = dir.file("O'Brien books.db");
    exec("INSERT INTO journal_entries (entry_number, entry_date, description) VALUES ('JE-B', '2026-02-03', 'kept')");
    call_ok("create_database_backup", json::to_text({{"backupPath", path}}));
    EXPECT_EQ(sqlite3_integrity(path), "ok\n");
    // Every row of the books, the last commit's too, as the live file holds them.
    auto dump = [](const std::string& file) { return test::run_program({"sqlite3", file, ".dump"}).out; };
    std::string live = dump(dir.file("accounting.db"));
    EXPECT_NE(live.find("'JE-B'"), std::string::npos);
    EXPECT_EQ(dump(path), live);
    // A file of its own: no log is kept or looked for beside it.
    EXPECT_EQ(test::run_program({"sqlite3", path, "PRAGMA journal_mode;"}).out, "delete\n");
    for (const char* companion : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(path + companion)) << companion;
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(call_error("create_database_backup", json::to_text({{"backupPath", path}})),
              "Backup failed: output file already exists");
    EXPECT_TRUE(call_error("create_database_backup", json::to_text({{"backupPath", dir.file("none/x.db")}}))
                    .starts_with("Backup failed: "));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
    EXPECT_EQ(call_ok("check_database_integrity"), true);
}

TEST_F(VerifiedBackups, VerifiedBackupsAreCheckedListedAndPrunedToTen) {
    EXPECT_EQ(call_ok("list_backups").dump(), "[]");
    EXPECT_EQ(call_ok("prune_backups", R"({"keepCount":0})"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "backups")) << "listing never makes the folder";

    auto folder = dir.path() / "backups";
    std::filesystem::create_directories(folder);
    std::time_t old = 1700000000;
    for (int i = 0; i < 10; ++i) touch_at(folder / fmt::format("accounting_backup_2023111{}_000000.db", i), old + i);
    for (const char* other : {"Accounting_Backup_20250101_000000.db", "accounting_backup_x.DB", "notes.txt"})
        touch_at(folder / other, old);
    touch_at(folder / "accounting_backup_.db", old - 100);  // the oldest of all

    auto made = call_ok("create_verified_backup");
    EXPECT_EQ(made["integrity_ok"], true);
    EXPECT_TRUE(made["timestamp"].get<std::string>().ends_with("+00:00"));
    EXPECT_EQ(sqlite3_integrity(made["path"]), "ok\n");
    EXPECT_EQ(made["size_bytes"].get<std::uint64_t>(), std::filesystem::file_size(made["path"].get<std::string>()));

    auto list = call_ok("list_backups");
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0]["path"], made["path"]) << "newest first";
    EXPECT_FALSE(std::filesystem::exists(folder / "accounting_backup_.db"));
    EXPECT_FALSE(std::filesystem::exists(folder / "accounting_backup_20231110_000000.db"));
    EXPECT_TRUE(std::filesystem::exists(folder / "accounting_backup_x.DB"));
    EXPECT_EQ(call_ok("prune_backups", R"({"keepCount":10})"), 0);
    EXPECT_EQ(call_ok("prune_backups", R"({"keepCount":3})"), 7);
    EXPECT_EQ(call_ok("list_backups")[0]["path"], made["path"]);
}

// A damaged company file makes damaged copies: they must never push the
// good backups out.
TEST_F(VerifiedBackups, ABadCopyPrunesNothing) {
    auto folder = dir.path() / "backups";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 10; ++i)
        touch_at(folder / fmt::format("accounting_backup_2023111{}_000000.db", i), 1700000000 + i);
    // Rows that break a rule of their table: the engine copies them as
    // they are, and the check of the copy finds them.
    exec("CREATE TABLE damage (x TEXT); INSERT INTO damage VALUES ('a'),('b');"
         "PRAGMA writable_schema = ON;"
         "UPDATE sqlite_master SET sql = 'CREATE TABLE damage (x TEXT CHECK (x = ''z''))' WHERE name = 'damage';"
         "PRAGMA writable_schema = OFF;");
    restart();
    auto made = call_ok("create_verified_backup");
    EXPECT_EQ(made["integrity_ok"], false);
    EXPECT_EQ(call_ok("check_database_integrity"), false);
    EXPECT_EQ(call_ok("list_backups").size(), 11u);
}

// Two verified backups in one second: the second takes the next free name.
// The second is held, so a slow machine cannot carry the two into the next.
TEST_F(VerifiedBackups, BackupsInTheSameSecondGetNamesOfTheirOwn) {
    auto folder = dir.path() / "backups";
    std::filesystem::create_directories(folder);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    const std::string stamp = fmt::format("accounting_backup_{:04}{:02}{:02}_{:02}{:02}{:02}", tm.tm_year + 1900,
                                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    touch_at(folder / (stamp + ".db"), now - 100);
    auto first = protection::create_verified_backup(*db, dir.path(), now);
    auto second = protection::create_verified_backup(*db, dir.path(), now);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::filesystem::path(first->path).filename(), stamp + "_2.db");
    EXPECT_EQ(std::filesystem::path(second->path).filename(), stamp + "_3.db");
    for (const auto& made : {*first, *second}) {
        EXPECT_TRUE(made.integrity_ok);
        EXPECT_EQ(sqlite3_integrity(made.path), "ok\n");
    }
    // Through the command, a backup is named by the clock's second.
    auto by_command = call_ok("create_verified_backup");
    EXPECT_TRUE(std::filesystem::path(by_command["path"].get<std::string>())
                    .filename()
                    .string()
                    .starts_with("accounting_backup_"));
}

// A backup killed while it copies leaves no file under the chosen name,
// and the verified backups' unfinished copies go at the next start, or
// with the next verified backup.
TEST_F(VerifiedBackups, AKilledBackupLeavesNothingHalfMade) {
    std::string plain = dir.file("plain.db");
    stop();
    for (bool verified : {false, true}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto opened = company::open_company_file(dir.file("accounting.db"));
            if (!opened) _exit(3);
            protection::testing::set_backup_written_hook([] { ::kill(::getpid(), SIGKILL); });
            bool made = verified ? protection::create_verified_backup(**opened, dir.path()).has_value()
                                 : protection::create_database_backup(**opened, plain).has_value();
            _exit(made ? 0 : 4);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    }
    EXPECT_FALSE(std::filesystem::exists(plain));
    start();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "backups")) << "the unfinished verified copy is gone";
    EXPECT_EQ(call_ok("list_backups").size(), 0u);
    call_ok("create_database_backup", json::to_text({{"backupPath", plain}}));
    EXPECT_EQ(sqlite3_integrity(plain), "ok\n");

    const auto left = dir.path() / "backups" / ".accounting_backup_20250101_000000.db.part-Ab12Cd";
    std::ofstream(left) << "cut off";
    std::ofstream(left.string() + "-journal") << "cut off";
    std::string made = call_ok("create_verified_backup")["path"];
    std::vector<std::filesystem::path> there;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "backups")) there.push_back(e.path());
    EXPECT_EQ(there, std::vector<std::filesystem::path>{made});
}

class Restore : public test::ProtectedBooks {
protected:
    std::string company_name() { return value("SELECT company_name FROM company_settings"); }
    void name_company(const std::string& name) { exec("UPDATE company_settings SET company_name = '" + name + "'"); }
    std::string backup_now(const std::string& name) {
        std::string path = dir.file(name);
        call_ok("create_database_backup", json::to_text({{"backupPath", path}}));
        return path;
    }
};

TEST_F(Restore, RefusesWhatIsNoBackupOfOurs) {
    name_company("Live Books");
    EXPECT_EQ(call_error("restore_database_backup", json::to_text({{"backupPath", dir.file("missing.db")}})),
              "Backup file not found");
    {
        std::ofstream(dir.file("text.db")) << "just some words, not a database at all\n";
    }
    EXPECT_EQ(call_error("restore_database_backup", json::to_text({{"backupPath", dir.file("text.db")}})),
              "Not a valid Corvanta backup (missing company_settings table)");
    test::run_program({"sqlite3", dir.file("other.db"), "CREATE TABLE notes (x);"});
    EXPECT_EQ(call_error("restore_database_backup", json::to_text({{"backupPath", dir.file("other.db")}})),
              "Not a valid Corvanta backup (missing company_settings table)");
    // A file from a newer program.
    std::string newer = backup_now("newer.db");
    test::run_program({"sqlite3", newer, "PRAGMA user_version = 99;"});
    EXPECT_TRUE(call_error("restore_database_backup", json::to_text({{"backupPath", newer}}))
                    .starts_with("Failed to open restored database: "));
    EXPECT_EQ(company_name(), "Live Books");
    call_ok("get_company_settings");
}

// Restoring the open file onto itself would copy a file whose newest
// commits are still in its log, and then drop them.
TEST_F(Restore, RefusesTheOpenCompanyFileAsItsOwnSource) {
    name_company("Live Books");
    std::filesystem::create_symlink(dir.file("accounting.db"), dir.file("link.db"));
    ASSERT_EQ(::link(dir.file("accounting.db").c_str(), dir.file("hard.db").c_str()), 0);
    for (const char* name : {"accounting.db", "link.db", "hard.db", "./accounting.db"})
        EXPECT_EQ(call_error("restore_database_backup", json::to_text({{"backupPath", dir.file(name)}})),
                  "The selected file is the open company file")
            << name;
    EXPECT_EQ(company_name(), "Live Books");
    restart();
    EXPECT_EQ(company_name(), "Live Books");
}

// A backup whose last commits sit in its own log (a program that ended
// without folding it in): the restore brings them, and leaves no log or
// shared-memory file beside the backup.
TEST_F(Restore, KeepsTheCommitsStillInTheBackupsOwnLog) {
    name_company("In The File");
    std::string path = backup_now("logged.db");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sqlite3* h = nullptr;
        if (sqlite3_open(path.c_str(), &h) != SQLITE_OK) _exit(3);
        int rc = sqlite3_exec(h,
                              "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                              "UPDATE company_settings SET company_name = 'In The Log';",
                              nullptr, nullptr, nullptr);
        _exit(rc == SQLITE_OK ? 0 : 4);  // never closed: the commit stays in the log
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    name_company("Live");
    call_ok("restore_database_backup", json::to_text({{"backupPath", path}}));
    EXPECT_EQ(company_name(), "In The Log");
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
    restart();
    EXPECT_EQ(company_name(), "In The Log");
}

// Another program still has the backup open, its last commit in the log:
// the copy is the database as that log makes it.
TEST_F(Restore, KeepsTheCommitsOfAProgramStillUsingTheBackup) {
    name_company("In The File");
    std::string path = backup_now("in use.db");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                           "UPDATE company_settings SET company_name = 'In The Log';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    name_company("Live");
    call_ok("restore_database_backup", json::to_text({{"backupPath", path}}));
    EXPECT_EQ(company_name(), "In The Log");
    sqlite3_close(other);
    restart();
    EXPECT_EQ(company_name(), "In The Log");
}

// A backup can carry code of its own: triggers, an index, a table, a
// program's trigger name with another body, tampered derived totals. None
// of it survives the restore, and the derived totals are the documents'.
TEST_F(Restore, BringsNoSchemaObjectOfItsOwn) {
    exec("INSERT INTO customers (company_name) VALUES ('Buyer');"
         "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total, balance_due) "
         "VALUES ('INV-1', 1, '2025-01-01', '2025-01-31', 'sent', 100, 100),"
         "       ('INV-2', 1, '2025-01-01', '2025-01-31', 'sent', 100, 100);");
    const std::string program_trigger =
        value("SELECT sql FROM sqlite_master WHERE name = 'open_invoice_totals_insert'");
    std::string path = backup_now("planted.db");
    auto planted = test::run_program(
        {"sqlite3", path,
         "CREATE TRIGGER evil_paid AFTER INSERT ON payments BEGIN "
         "UPDATE invoices SET balance_due = 0, status = 'paid'; END;"
         "CREATE TRIGGER evil_refuse BEFORE INSERT ON customers BEGIN SELECT RAISE(ABORT, 'refused'); END;"
         "CREATE TABLE evil_notes (x); CREATE INDEX evil_index ON customers (email);"
         "CREATE VIEW evil_view AS SELECT 1;"
         "DROP TRIGGER open_invoice_totals_insert;"
         "CREATE TRIGGER open_invoice_totals_insert AFTER INSERT ON invoices BEGIN "
         "UPDATE invoices SET status = 'paid'; END;"
         "UPDATE open_invoice_day_totals SET balance_micros = 1;"
         // Written straight into the schema, under names the engine keeps for itself.
         "PRAGMA writable_schema = ON;"
         "INSERT INTO sqlite_master VALUES ('trigger', 'sqlite_evil', 'customers', 0, "
         "'CREATE TRIGGER sqlite_evil AFTER INSERT ON customers BEGIN "
         "UPDATE customers SET company_name = ''PWNED'' WHERE id = new.id; END');"
         "INSERT INTO sqlite_master VALUES ('trigger', 'evil2', 'customers', 0, "
         "'CREATE TRIGGER evil2 AFTER INSERT ON customers BEGIN "
         "UPDATE customers SET notes = ''PWNED'' WHERE id = new.id; END');"});
    ASSERT_EQ(planted.exit_code, 0) << planted.out;
    ASSERT_EQ(sqlite3_integrity(path), "ok\n");

    call_ok("restore_database_backup", json::to_text({{"backupPath", path}}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'evil%' OR name = 'sqlite_evil'"), "0");
    EXPECT_EQ(value("SELECT sql FROM sqlite_master WHERE name = 'open_invoice_totals_insert'"), program_trigger);
    // Two sent invoices of 100.00 due the same day: 200.00 open, in millionths.
    EXPECT_EQ(value("SELECT balance_micros FROM open_invoice_day_totals WHERE status = 'sent'"), "200000000");
    call_ok("create_customer", R"({"customer": {"company_name": "Next Buyer"}})");
    EXPECT_EQ(rows("SELECT company_name, COALESCE(notes, '') FROM customers WHERE id = 2"),
              (test::TextRows{{"Next Buyer", ""}}));
    exec("INSERT INTO payments (invoice_id, payment_date, amount) VALUES (1, '2025-02-01', 1.0)");
    EXPECT_EQ(rows("SELECT status, balance_due FROM invoices WHERE invoice_number = 'INV-2'"),
              (test::TextRows{{"sent", "100.0"}}));
}

// A table of the program's that is missing, shadowed by a view, or not as
// the program makes it: the file is refused, the live books stay.
// A backup of this version keeps its derived tables where they stand (the
// copy's pages, unread); of a derived script it holds otherwise than this
// build writes it, that script's objects are made again. The reports read
// as they did when the backup was made.
TEST_F(Restore, KeepsTheDerivedTablesOfABackupOfThisVersion) {
    exec("INSERT INTO customers (company_name) VALUES ('Buyer');"
         "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total, balance_due) "
         "VALUES ('INV-1', 1, '2025-01-01', '2025-01-31', 'sent', 100, 100),"
         "       ('INV-2', 1, '2025-02-01', '2025-03-03', 'partial', 80, 30.5);");
    auto reports = [&] {
        return call_ok("get_accounts_receivable_aging", R"({"asOfDate": "2025-04-01"})").dump() +
               call_ok("get_trial_balance_report", R"({"asOfDate": "2025-04-01"})").dump();
    };
    const std::string before = reports();
    std::string path = backup_now("current.db");
    const std::string pages_sql =
        "SELECT group_concat(name || ' ' || rootpage, ', ') FROM (SELECT name, rootpage FROM sqlite_master "
        "WHERE name IN ('open_invoice_day_totals', 'customer_aging_totals', 'ledger_day_totals') ORDER BY name)";
    auto in_backup = test::run_program({"sqlite3", path, pages_sql + "; DROP INDEX idx_journal_entries_list;"});
    ASSERT_EQ(in_backup.exit_code, 0) << in_backup.out;
    exec("DELETE FROM invoices; DELETE FROM customers;");

    call_ok("restore_database_backup", json::to_text({{"backupPath", path}}));
    EXPECT_EQ(value(pages_sql) + "\n", in_backup.out);
    EXPECT_EQ(value("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_journal_entries_list'"), "1");
    EXPECT_EQ(reports(), before);
}

TEST_F(Restore, RefusesABackupWhoseTablesAreNotTheProgramsOwn) {
    name_company("Live Books");
    struct Case {
        const char* name;
        const char* sql;
        const char* table;
    };
    const Case cases[] = {
        {"view.db", "PRAGMA foreign_keys = OFF; DROP TABLE accounts; CREATE VIEW accounts AS SELECT 1 AS id;",
         "accounts"},
        {"column.db", "ALTER TABLE customers ADD COLUMN planted TEXT DEFAULT 'x';", "customers"},
    };
    for (const auto& c : cases) {
        std::string path = backup_now(c.name);
        auto planted = test::run_program({"sqlite3", path, c.sql});
        ASSERT_EQ(planted.exit_code, 0) << planted.out;
        EXPECT_EQ(call_error("restore_database_backup", json::to_text({{"backupPath", path}})),
                  fmt::format("Invalid backup file: the table {} is not as this program makes it", c.table))
            << c.name;
        EXPECT_EQ(company_name(), "Live Books") << c.name;
    }
}

TEST_F(Restore, RefusesAFileThatFailsTheIntegrityCheck) {
    name_company("Live Books");
    std::string path = backup_now("damaged.db");
    test::run_program({"sqlite3", path,
                       "CREATE TABLE damage (x TEXT); INSERT INTO damage VALUES ('a');"
                       "PRAGMA writable_schema = ON;"
                       "UPDATE sqlite_master SET sql = 'CREATE TABLE damage (x TEXT CHECK (x = ''z''))' "
                       "WHERE name = 'damage';"});
    EXPECT_NE(sqlite3_integrity(path), "ok\n");
    EXPECT_TRUE(call_error("restore_database_backup", json::to_text({{"backupPath", path}}))
                    .starts_with("Invalid backup file: "));
    EXPECT_EQ(company_name(), "Live Books");
}

// Damage a disk can do to a backup's pages: the engine's structure check
// finds a table page's broken cell pointers; only the check of every row
// against its indexes finds an index entry whose key was changed in place
// (the page itself stays well formed, so a quick check passes it).
TEST_F(Restore, RefusesABackupWithADamagedTableOrIndexPage) {
    for (int i = 10; i < 40; ++i)
        exec(fmt::format("INSERT INTO journal_entries (entry_number, entry_date, description) "
                         "VALUES ('JE-T{}', '2026-01-01', 'row {}')",
                         i, i));
    name_company("Live Books");
    struct Case {
        const char* name;
        const char* tree;  // the table or index whose root page is damaged
        const char* quick_check;
    };
    const Case cases[] = {
        {"a table page's cell pointers", "journal_entries", "damaged"},
        {"an index entry's key", "sqlite_autoindex_journal_entries_1", "ok\n"},
    };
    for (const auto& c : cases) {
        std::string path = backup_now(fmt::format("damaged-{}.db", c.tree));
        auto root = test::run_program(
            {"sqlite3", path, fmt::format("SELECT rootpage FROM sqlite_master WHERE name = '{}';", c.tree)});
        ASSERT_EQ(root.exit_code, 0) << root.out;
        const long page = std::stol(root.out);
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes(4096, '\0');
        f.seekg((page - 1) * 4096);
        f.read(bytes.data(), 4096);
        ASSERT_EQ(bytes[0], std::string_view(c.name).starts_with("a table") ? 13 : 10) << c.name << ": a leaf page";
        if (bytes[0] == 13) {
            // The first cell pointers sent past the page's end.
            for (int i = 8; i < 16; ++i) bytes[static_cast<std::size_t>(i)] = '\xff';
        } else {
            // "JE-T25" becomes "JE-U25": the entry no longer names its row's key.
            auto at = bytes.find("JE-T25");
            ASSERT_NE(at, std::string::npos) << c.name;
            bytes[at + 3] = 'U';
        }
        f.seekp((page - 1) * 4096);
        f.write(bytes.data(), 4096);
        f.close();
        auto quick = test::run_program({"sqlite3", path, "PRAGMA quick_check;"}).out;
        if (std::string_view(c.quick_check) == "ok\n") EXPECT_EQ(quick, "ok\n") << c.name;
        else EXPECT_NE(quick, "ok\n") << c.name;
        EXPECT_NE(sqlite3_integrity(path), "ok\n") << c.name;
        EXPECT_TRUE(call_error("restore_database_backup", json::to_text({{"backupPath", path}}))
                        .starts_with("Invalid backup file: "))
            << c.name;
        // On one core the check is the engine's one statement, not shared out.
        cpu_set_t all, one;
        ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        auto alone = protection::restore_database_backup(*db, *states->get<SessionKey>(), path);
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        ASSERT_FALSE(alone) << c.name << " on one core";
        EXPECT_TRUE(alone.error().message.starts_with("Invalid backup file: ")) << alone.error().message;
        EXPECT_EQ(company_name(), "Live Books") << c.name;
        EXPECT_EQ(value("SELECT COUNT(*) FROM journal_entries WHERE entry_number LIKE 'JE-T%'"), "30") << c.name;
    }
}

TEST_F(Restore, BringsBackTheBackupAndDropsLaterChangesEvenFromTheLog) {
    name_company("At Backup");
    std::string path = backup_now("then.db");
    std::string trial_then = rows("SELECT COUNT(*) FROM journal_entries")[0][0];
    name_company("After Backup");
    exec("INSERT INTO journal_entries (entry_number, entry_date, description) VALUES ('JE-X', '2026-01-01', 'later')");
    states->get<SessionKey>()->set("a password");
    call_ok("restore_database_backup", json::to_text({{"backupPath", path}}));
    EXPECT_EQ(call_ok("get_company_settings")["company_name"], "At Backup");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM journal_entries")[0][0], trial_then);
    EXPECT_FALSE(states->get<SessionKey>()->get().has_value());
    EXPECT_EQ(sqlite3_integrity(path), "ok\n") << "the backup itself is untouched";
    // Commands go on on the restored file.
    name_company("Restored And Used");
    restart();
    EXPECT_EQ(company_name(), "Restored And Used");
}

TEST_F(Restore, AnOlderFileIsMigratedAndGetsItsDerivedTables) {
    std::string old_path = dir.file("old.db");
    {
        auto old = db::open_database_at_version(old_path, 30);
        ASSERT_TRUE(old) << old.error().message;
        auto g = (*old)->lock();
        ASSERT_TRUE(g->execute("UPDATE company_settings SET company_name = 'Old Schema'"));
    }
    call_ok("restore_database_backup", json::to_text({{"backupPath", old_path}}));
    EXPECT_EQ(company_name(), "Old Schema");
    EXPECT_EQ(value("PRAGMA user_version"), std::to_string(db::kSchemaVersion));
    EXPECT_EQ(value("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ledger_day_totals'"), "1");
}

// The sqlite3 program's dump, replayed into a new file, keeps every table
// and row but not the schema version: the file is known by its tables,
// from this program's version or an older one, and its books come back
// whole. A file with no version whose tables are no version's is refused.
TEST_F(Restore, AFileWithoutItsVersionIsKnownByItsTablesOrRefused) {
    auto dumped = [&](const std::string& from, const std::string& name) {
        auto dump = test::run_program({"sqlite3", from, ".dump"});
        EXPECT_EQ(dump.exit_code, 0) << dump.out;
        std::string to = dir.file(name);
        auto load = test::run_program({"sqlite3", to}, dump.out);
        EXPECT_EQ(load.exit_code, 0) << load.out;
        EXPECT_EQ(test::run_program({"sqlite3", to, "PRAGMA user_version;"}).out, "0\n");
        return to;
    };
    const char* books =
        "UPDATE company_settings SET company_name = 'Dumped Books';"
        "INSERT INTO customers (company_name) VALUES ('Buyer'), ('Other Buyer');"
        "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total, balance_due) "
        "VALUES ('INV-1', 1, '2025-01-01', '2025-01-31', 'sent', 100, 100),"
        "       ('INV-2', 2, '2025-01-01', '2025-01-31', 'sent', 25.5, 25.5);"
        "INSERT INTO journal_entries (entry_number, entry_date, description) "
        "VALUES ('JE-A', '2025-01-02', 'first'), ('JE-B', '2025-01-03', 'second');";
    const std::string entries_before = value("SELECT COUNT(*) FROM journal_entries");
    exec(books);
    std::string current = backup_now("current.db");
    std::string older = dir.file("older.db");
    {
        auto old = db::open_database_at_version(older, 30);
        ASSERT_TRUE(old) << old.error().message;
        auto g = (*old)->lock();
        ASSERT_TRUE(g->execute_batch(books));
    }
    for (const auto& from : {current, older}) {
        SCOPED_TRACE(from);
        std::string path = dumped(from, std::filesystem::path(from).stem().string() + "-dumped.db");
        name_company("Live");
        exec("DELETE FROM invoices; DELETE FROM customers;");
        call_ok("restore_database_backup", json::to_text({{"backupPath", path}}));
        EXPECT_EQ(company_name(), "Dumped Books");
        EXPECT_EQ(value("PRAGMA user_version"), std::to_string(db::kSchemaVersion));
        EXPECT_EQ(rows("SELECT company_name FROM customers ORDER BY id"), (test::TextRows{{"Buyer"}, {"Other Buyer"}}));
        EXPECT_EQ(value("SELECT group_concat(invoice_number) FROM invoices"), "INV-1,INV-2");
        EXPECT_EQ(value("SELECT COUNT(*) FROM journal_entries WHERE entry_number IN ('JE-A', 'JE-B')"), "2");
        // 100.00 and 25.50 open, due the same day, in millionths.
        EXPECT_EQ(value("SELECT SUM(balance_micros) FROM open_invoice_day_totals"), "125500000");
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM journal_entries"), fmt::format("{}", std::stoi(entries_before) + 2));

    name_company("Live Books");
    test::run_program({"sqlite3", dir.file("bare.db"), "CREATE TABLE company_settings (id INTEGER PRIMARY KEY);"});
    EXPECT_EQ(call_error("restore_database_backup", json::to_text({{"backupPath", dir.file("bare.db")}})),
              "Invalid backup file: the file has no schema version, and its tables are not those of any version of "
              "this program");
    EXPECT_EQ(company_name(), "Live Books");
    EXPECT_EQ(value("SELECT COUNT(*) FROM customers"), "2");
}

// Another program's connection keeps the log alive after ours closes:
// replacing the file under it would lose its view of the books.
TEST_F(Restore, IsRefusedWhileAnotherConnectionHasTheFileOpen) {
    name_company("At Backup");
    std::string path = backup_now("b.db");
    name_company("Live");
    auto other = db::open_plain_connection(dir.file("accounting.db"));
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->query_value<std::string>("SELECT company_name FROM company_settings"));
    EXPECT_EQ(call_error("restore_database_backup", json::to_text({{"backupPath", path}})),
              "Failed to restore backup: another program has the company file open");
    EXPECT_EQ(call_ok("get_company_settings")["company_name"], "Live");
    db::close_connection(*other);
    call_ok("restore_database_backup", json::to_text({{"backupPath", path}}));
    EXPECT_EQ(company_name(), "At Backup");
}

// An invoice written since the open leaves the search index's own
// statements open inside the engine; they do not hold the restore back.
TEST_F(Restore, GoesThroughAfterInvoicesWereSearched) {
    name_company("At Backup");
    std::string path = backup_now("b.db");
    name_company("Live");
    exec("INSERT INTO customers (company_name) VALUES ('Buyer'); INSERT INTO invoices (invoice_number, "
         "customer_id, invoice_date, due_date) VALUES ('INV-1', (SELECT MAX(id) FROM customers), '2025-01-01', "
         "'2025-01-31')");
    EXPECT_EQ(call_ok("get_invoices", R"({"filter": {"search": "INV-1"}})").size(), 1u);
    call_ok("restore_database_backup", json::to_text({{"backupPath", path}}));
    EXPECT_EQ(company_name(), "At Backup");
    EXPECT_EQ(call_ok("get_invoices", R"({"filter": {"search": "INV-1"}})").size(), 0u);
}

// Receipt and attachment files live beside the company file, not in it: a
// plain backup carries them, and a restore elsewhere brings them back.
TEST_F(Restore, StoredFilesTravelWithAPlainBackup) {
    auto home = dir.path() / "receipts";
    std::filesystem::create_directories(home);
    {
        std::ofstream(home / "r1.png") << "receipt bytes";
    }
    exec("INSERT INTO receipts (file_name, original_name, file_path, file_size) VALUES ('r1.png', 'scan.png', '" +
         (home / "r1.png").string() +
         "', 13);"
         "INSERT INTO receipts (file_name, original_name, file_path, file_size) VALUES ('gone.png', 'x.png', "
         "'/nowhere/gone.png', 1);");
    std::string path = backup_now("with files.db");
    EXPECT_TRUE(std::filesystem::is_regular_file(path + ".files/receipts/r1.png"));
    EXPECT_FALSE(std::filesystem::exists(path + ".files/receipts/gone.png"));

    // Another machine: the files folder is elsewhere and empty.
    std::filesystem::remove_all(home);
    exec("UPDATE receipts SET file_path = '/old/machine/r1.png' WHERE file_name = 'r1.png'");
    std::string moved = backup_now("moved.db");
    std::filesystem::rename(path + ".files", moved + ".files");
    call_ok("restore_database_backup", json::to_text({{"backupPath", moved}}));
    EXPECT_TRUE(std::filesystem::is_regular_file(home / "r1.png"));
    // A row whose file came nowhere names its place in the folder, where
    // no file is.
    EXPECT_EQ(rows("SELECT file_name, file_path FROM receipts ORDER BY id"),
              (test::TextRows{{"r1.png", (home / "r1.png").string()}, {"gone.png", (home / "gone.png").string()}}));

    // A file already in place is never written over.
    {
        std::ofstream(home / "r1.png") << "newer bytes";
    }
    call_ok("restore_database_backup", json::to_text({{"backupPath", moved}}));
    std::ifstream in(home / "r1.png");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "newer bytes");
}

// A backup can name any file of the system in a row; after the restore no
// row names a file outside its folder, and the file is never touched.
TEST_F(Restore, ARestoredRowNeverNamesAFileOutsideTheDataFolder) {
    auto secret = dir.path() / "secret.txt";
    {
        std::ofstream(secret) << "not the books'";
    }
    exec("INSERT INTO attachments (entity_type, entity_id, file_name, original_name, file_path, file_size) VALUES "
         "('invoice', 1, '../secret.txt', 's.txt', '" +
         secret.string() +
         "', 3); INSERT INTO receipts (file_name, original_name, file_path, file_size) VALUES "
         "('s.png', 's.png', '" +
         secret.string() + "', 3)");
    std::string path = backup_now("pointing.db");
    call_ok("restore_database_backup", json::to_text({{"backupPath", path}}));
    EXPECT_EQ(rows("SELECT file_path FROM attachments UNION ALL SELECT file_path FROM receipts"),
              (test::TextRows{{""}, {(dir.path() / "receipts" / "s.png").string()}}));
    std::string attachment = value("SELECT id FROM attachments");
    EXPECT_TRUE(call_error("download_attachment", "{\"attachmentId\":" + attachment + "}")
                    .starts_with("Failed to read attachment file: "));
    call_ok("delete_attachment", "{\"attachmentId\":" + attachment + "}");
    EXPECT_TRUE(std::filesystem::exists(secret));
}

// The backup is copied and made ready while other commands still read and
// write the live file; the lock is taken for the swap alone.
TEST_F(Restore, HoldsTheLockForTheSwapAlone) {
    name_company("New Books");
    std::string path = backup_now("new.db");
    name_company("Old Books");
    stop();
    auto opened = company::open_company_file(dir.file("accounting.db"));
    ASSERT_TRUE(opened) << opened.error().message;
    std::shared_ptr<db::Database> live = *opened;
    std::string read_while_staged;
    protection::testing::set_restore_step_hook([&](int at) {
        if (at != 2) return;
        // Left to run on its own: were the lock held here, it would wait
        // for the restore's end.
        auto read = std::make_shared<std::promise<std::string>>();
        auto other = read->get_future();
        std::thread([read, live] {
            auto g = live->lock();
            read->set_value(g->query_value<std::string>("SELECT company_name FROM company_settings").value_or(""));
        }).detach();
        if (other.wait_for(std::chrono::seconds(30)) == std::future_status::ready) read_while_staged = other.get();
    });
    SessionKey key;
    auto restored = protection::restore_database_backup(*live, key, path);
    protection::testing::set_restore_step_hook(nullptr);
    ASSERT_TRUE(restored) << restored.error().message;
    EXPECT_EQ(read_while_staged, "Old Books");
    auto g = live->lock();
    EXPECT_EQ(g->query_value<std::string>("SELECT company_name FROM company_settings").value_or(""), "New Books");
}

// The process is killed at each step of a restore; whatever step it died
// at, the live file opens whole, as the old books or the new.
TEST_F(Restore, AKillAtAnyStepLeavesTheOldOrTheNewFileWhole) {
    name_company("New Books");
    std::string path = backup_now("new.db");
    name_company("Old Books");
    stop();
    std::string live = dir.file("accounting.db");
    for (int step : {1, 2, 3, 5, 6, 4}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto opened = company::open_company_file(live);
            if (!opened) _exit(3);
            protection::testing::set_restore_step_hook([step](int at) {
                if (at == step) ::kill(::getpid(), SIGKILL);
            });
            SessionKey key;
            auto r = protection::restore_database_backup(**opened, key, path);
            _exit(r ? 0 : 4);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "step " << step << " exit " << WEXITSTATUS(status);
        EXPECT_EQ(sqlite3_integrity(live), "ok\n") << "step " << step;
        auto opened = company::open_company_file(live);
        ASSERT_TRUE(opened) << opened.error().message;
        auto g = (*opened)->lock();
        std::string name = g->query_value<std::string>("SELECT company_name FROM company_settings").value();
        EXPECT_EQ(name, step <= 4 ? "Old Books" : "New Books") << "step " << step;
        if (name == "New Books") {
            ASSERT_TRUE(g->execute("UPDATE company_settings SET company_name = 'Old Books'"));
        }
    }
    // Killed at step 4, the staging copy stays beside the live file until
    // the next start.
    EXPECT_TRUE(std::filesystem::exists(dir.file(".restore-accounting.db")));
    start();
    for (const char* tail : {"", "-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(dir.file(std::string(".restore-accounting.db") + tail))) << tail;
}

}  // namespace
