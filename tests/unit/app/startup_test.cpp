#include "app/startup.hpp"
#include "app/command_line.hpp"
#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "services/company/company_file.hpp"
#include "unit/db_test_support.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

using namespace corvanta;
namespace fs = std::filesystem;

TEST(DataFolder, FollowsTheEnvironment) {
    EXPECT_EQ(app::data_folder("/home/u/AppData", nullptr, "/home/u"), fs::path("/home/u/AppData/Corvanta"));
    // Exactly one separator before the folder's own name.
    EXPECT_EQ(app::data_folder("/home/u/AppData/", nullptr, "/home/u"), fs::path("/home/u/AppData/Corvanta"));
    // Set but empty: as if unset, never a folder under the working folder.
    EXPECT_EQ(app::data_folder("", "/x", "/home/u"), fs::path("/x/Corvanta"));
    EXPECT_EQ(app::data_folder("", nullptr, "/home/u"), fs::path("/home/u/.local/share/Corvanta"));
    // Not valid UTF-8: as if unset.
    EXPECT_EQ(app::data_folder("/bad\xff", "/home/u/.data", "/home/u"), fs::path("/home/u/.data/Corvanta"));
    EXPECT_EQ(app::data_folder(nullptr, nullptr, "/home/u"), fs::path("/home/u/.local/share/Corvanta"));
    EXPECT_EQ(app::data_folder(nullptr, "", "/home/u"), fs::path("/home/u/.local/share/Corvanta"));
}

TEST(DataFolder, CreationFailsWhereAFileStands) {
    test::TempDir tmp;
    EXPECT_TRUE(app::create_data_folder(tmp.path() / "a" / "b" / "Corvanta"));
    EXPECT_TRUE(app::create_data_folder(tmp.path() / "a" / "b" / "Corvanta"));  // existing is fine
    std::ofstream(tmp.path() / "Corvanta") << "x";
    auto r = app::create_data_folder(tmp.path() / "Corvanta");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              fmt::format("Failed to create app data dir {}: Not a directory", (tmp.path() / "Corvanta").string()));
}

TEST(SetupStep, RegistersTheFourStatesOnAMigratedFile) {
    test::TempDir tmp;
    auto states = app::setup_app(tmp.path());
    ASSERT_TRUE(states) << states.error().display();
    auto db = (*states)->get<db::Database>();
    ASSERT_TRUE(db);
    EXPECT_TRUE((*states)->get<SessionKey>());
    EXPECT_FALSE((*states)->get<SessionKey>()->get());
    EXPECT_FALSE((*states)->get<AuthSession>()->unlocked());
    EXPECT_EQ((*states)->get<AppDataDir>()->path, tmp.path());
    auto g = db->lock();
    EXPECT_EQ(*g->query_value<std::int64_t>("PRAGMA user_version"), db::kSchemaVersion);
}

// A file that is not a database at all is said to be no company file, not
// the engine's failure to read its version; it is left as it was.
TEST(SetupStep, RefusesAFileThatIsNoDatabaseInItsOwnWords) {
    for (const char* text : {"Name,Email\nACME,a@example.com\n", "x", "SQLite format 2\n and more text"}) {
        test::TempDir tmp;
        std::ofstream(tmp.file("accounting.db"), std::ios::binary) << text;
        auto states = app::setup_app(tmp.path());
        ASSERT_FALSE(states) << text;
        EXPECT_EQ(app::database_failure_text(states.error(), tmp.path(), false),
                  fmt::format("Failed to initialize database: {} is not a company file: move it aside, or put a "
                              "company file in its place, and start Corvanta again",
                              tmp.file("accounting.db")));
        std::ifstream in(tmp.file("accounting.db"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    }
}

TEST(SetupStep, RefusesAFileFromANewerProgramAndLeavesItAlone) {
    test::TempDir tmp;
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(tmp.file("accounting.db").c_str(), &h), SQLITE_OK);
    const std::string newer = "CREATE TABLE keep(x); PRAGMA user_version = " + std::to_string(db::kSchemaVersion + 1);
    ASSERT_EQ(sqlite3_exec(h, newer.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
    auto states = app::setup_app(tmp.path());
    ASSERT_FALSE(states);
    EXPECT_EQ(states.error().kind, AppError::Kind::Database);
    EXPECT_TRUE(states.error().message.starts_with("migration failed: ")) << states.error().message;
    ASSERT_EQ(sqlite3_open(tmp.file("accounting.db").c_str(), &h), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    sqlite3_step(st);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    sqlite3_close(h);
}

// A company file that is there but empty, or cut short, lost the books:
// it is refused as damaged, never taken for a new company, and left as it was.
TEST(SetupStep, AnEmptyOrCutOffCompanyFileIsDamagedAndLeftAlone) {
    test::TempDir whole;
    ASSERT_TRUE(app::setup_app(whole.path()));
    std::string bytes;
    {
        std::ifstream in(whole.file("accounting.db"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        std::size_t kept;
        const char* said;
    };
    for (const Case c : {Case{0, "the company file is empty, so it is damaged; restore it from a backup"},
                         Case{8192, "database disk image is malformed"}}) {
        SCOPED_TRACE(c.kept);
        test::TempDir tmp;
        {
            std::ofstream(tmp.file("accounting.db"), std::ios::binary) << bytes.substr(0, c.kept);
        }
        auto states = app::setup_app(tmp.path());
        ASSERT_FALSE(states);
        EXPECT_THAT(
            app::database_failure_text(states.error(), tmp.path(), false),
            ::testing::AllOf(::testing::StartsWith("Failed to initialize database: "), ::testing::HasSubstr(c.said)));
        EXPECT_EQ(std::filesystem::file_size(tmp.file("accounting.db")), c.kept);
        EXPECT_FALSE(std::filesystem::exists(tmp.file("accounting.db-wal")));
    }
}

TEST(ToolPayload, TextThatIsNotJsonTravelsAsBytes) {
    EXPECT_TRUE(std::holds_alternative<json::Value>(app::payload_from_text("")));
    EXPECT_TRUE(std::get<json::Value>(app::payload_from_text("")).is_object());
    EXPECT_TRUE(std::holds_alternative<json::Value>(app::payload_from_text(R"({"id": 1})")));
    EXPECT_TRUE(std::holds_alternative<Bytes>(app::payload_from_text("{id: 1}")));
}

// The lock is the company file's, not the folder's: a second folder whose
// "accounting.db" is a link to the first's (or a link to the whole folder)
// meets the first program's lock.
TEST(CompanyFileLock, HoldsThroughEveryLinkToTheFile) {
    test::TempDir tmp;
    const fs::path first = tmp.path() / "first";
    ASSERT_TRUE(app::create_data_folder(first));
    ASSERT_TRUE(app::setup_app(first));
    const fs::path linked = tmp.path() / "linked", whole = tmp.path() / "whole";
    fs::create_directories(linked);
    fs::create_symlink(first / "accounting.db", linked / "accounting.db");
    fs::create_directory_symlink(first, whole);
    {
        auto held = company::lock_data_folder(first);
        ASSERT_TRUE(held) << held.error().display();
        for (const auto& second : {linked, whole}) {
            auto again = company::lock_data_folder(second);
            ASSERT_FALSE(again) << second;
            EXPECT_EQ(again.error().display(), "Corvanta is already running on this company file");
        }
    }
    EXPECT_TRUE(company::lock_data_folder(linked)) << "the lock goes with the first program";
}

// A full disk is said as such; the engine's own words stay for every other
// failure, and for an I/O failure with room on the disk.
TEST(SetupStep, AFullDiskIsSaidToBeFull) {
    struct Case {
        const char* engine;
        bool full;
        bool said_full;
    };
    const Case cases[] = {
        {"disk I/O error", true, true},
        {"database or disk is full", true, true},
        {"unable to open database file", true, true},
        {"disk I/O error", false, false},
        {"migration failed: the database's version 99 is ahead of this program's version 42", true, false},
    };
    for (const auto& c : cases) {
        std::string text = app::database_failure_text(AppError::database(c.engine), "/data/Corvanta", c.full);
        EXPECT_EQ(text, c.said_full ? "Failed to initialize database: the disk holding /data/Corvanta is full; free "
                                      "some space and start Corvanta again"
                                    : std::string("Failed to initialize database: ") + c.engine)
            << c.engine << " " << c.full;
    }
    test::TempDir tmp;
    EXPECT_FALSE(app::disk_is_full(tmp.path()));
}

// A company file its owner made read-only opens for reading: nothing is
// written to it, the program says so, and its mode stays as it was.
TEST(SetupStep, AReadOnlyCompanyFileOpensForReadingAndKeepsItsMode) {
    test::TempDir tmp;
    ASSERT_TRUE(app::setup_app(tmp.path()));
    const fs::path file = tmp.path() / "accounting.db";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto size = fs::file_size(file);
    {
        auto states = app::setup_app(tmp.path());
        ASSERT_TRUE(states) << states.error().display();
        auto db = (*states)->get<db::Database>();
        EXPECT_TRUE(company::is_read_only(*db));
        auto g = db->lock();
        EXPECT_TRUE(g->query_value<std::string>("SELECT company_name FROM company_settings"));
        EXPECT_FALSE(g->execute("UPDATE company_settings SET company_name = 'Changed'"));
    }
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(fs::file_size(file), size);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    auto states = app::setup_app(tmp.path());
    ASSERT_TRUE(states);
    EXPECT_FALSE(company::is_read_only(*(*states)->get<db::Database>()));
}
