// The commands that write where the caller says, or read a file a row
// names, against the data folder's own files.
#include "services/company/data_folder.hpp"
#include "unit/protection/protection_test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace corvanta;

namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class WriteTargets : public test::ProtectedBooks {
protected:
    void SetUp() override {
        test::ProtectedBooks::SetUp();
        exec("INSERT INTO customers (company_name) VALUES ('Buyer'); INSERT INTO invoices (invoice_number, "
             "customer_id, invoice_date, due_date) VALUES ('INV-1', (SELECT MAX(id) FROM customers), '2025-01-01', "
             "'2025-01-31')");
        invoice = value("SELECT MAX(id) FROM invoices");
    }
    // Every command that writes a file where the caller says, with the
    // words its refusals begin with.
    struct Writer {
        const char* command;
        const char* wording;
    };
    static constexpr Writer kWriters[] = {
        {"save_json_export", "Failed to save file"},
        {"save_csv_export", "Failed to save file"},
        {"save_invoice_pdf", "Failed to save PDF"},
        {"create_database_backup", "Backup failed"},
    };
    Reply write_to(const Writer& w, const std::string& path) {
        std::string c = w.command;
        if (c == "save_json_export") return call(c, json::to_text({{"filePath", path}}));
        if (c == "save_csv_export") return call(c, json::to_text({{"tableName", "accounts"}, {"filePath", path}}));
        if (c == "save_invoice_pdf")
            return call(c, json::to_text({{"invoiceId", std::stoll(invoice)}, {"filePath", path}}));
        return call(c, json::to_text({{"backupPath", path}}));
    }
    std::string invoice;
};

TEST_F(WriteTargets, NoneWritesOverTheCompanyFilesOwnFiles) {
    exec("UPDATE company_settings SET company_name = 'Kept Books'");
    std::filesystem::create_directories(dir.path() / "attachments");
    std::filesystem::create_symlink(dir.file("accounting.db"), dir.file("link.db"));
    std::filesystem::create_symlink(dir.path(), dir.file("folder-link"));
    ASSERT_EQ(::link(dir.file("accounting.db").c_str(), dir.file("hard.db").c_str()), 0);
    const std::string own[] = {
        dir.file("accounting.db"),
        dir.file("accounting.db-wal"),
        dir.file("accounting.db-shm"),
        dir.file("link.db"),
        dir.file("hard.db"),
        dir.file("folder-link/accounting.db"),
        dir.file("./accounting.db-wal"),
        dir.file("attachments/x.pdf"),
        dir.file(".corvanta.lock"),
        dir.file("receipts/../accounting.db"),
    };
    for (const auto& w : kWriters)
        for (const auto& path : own) {
            Reply r = write_to(w, path);
            EXPECT_EQ(r.text, std::string(w.wording) + ": the file is one of the company file's own files")
                << w.command << " " << path;
        }
    EXPECT_FALSE(std::filesystem::exists(dir.file("attachments/x.pdf")));
    EXPECT_EQ(call_ok("check_database_integrity"), true);
    exec("UPDATE company_settings SET company_name = 'Still Kept'");
    restart();
    EXPECT_EQ(call_ok("get_company_settings")["company_name"], "Still Kept");
}

// A link flipped as fast as it goes between a harmless folder and the
// data folder while each writer writes "through" it: whichever folder the
// check saw, the write goes to that one, so the company file is never
// replaced. Bounded by calls and by time.
TEST_F(WriteTargets, ALinkFlippedDuringTheWriteNeverReachesTheCompanyFile) {
    const auto safe = dir.path() / "safe", link = dir.path() / "link";
    std::filesystem::create_directories(safe);
    std::filesystem::create_directory_symlink(safe, link);
    auto company_file = [&] {
        struct stat st{};
        EXPECT_EQ(::stat(dir.file("accounting.db").c_str(), &st), 0);
        return std::pair(st.st_dev, st.st_ino);
    };
    const auto before = company_file();
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        const auto next = dir.path() / "link.next";
        for (bool to_data = true; !stop; to_data = !to_data) {
            std::error_code ec;
            std::filesystem::remove(next, ec);
            std::filesystem::create_directory_symlink(to_data ? dir.path() : safe, next, ec);
            std::filesystem::rename(next, link, ec);
        }
    });
    for (const auto& w : kWriters) {
        int calls = 0, written = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (; calls < 3000 && std::chrono::steady_clock::now() < until; ++calls) {
            Reply r = write_to(w, (link / "accounting.db").string());
            written += r.ok;
            if (company_file() != before) {
                ADD_FAILURE() << w.command << " replaced the company file at call " << calls + 1;
                break;
            }
            // A backup is never written over one: each call starts afresh.
            std::error_code ec;
            std::filesystem::remove(safe / "accounting.db", ec);
        }
        EXPECT_GT(written, 0) << w.command << " never wrote in " << calls << " calls";
    }
    stop = true;
    flipper.join();
    EXPECT_EQ(slurp(dir.file("accounting.db")).substr(0, 15), "SQLite format 3");
    EXPECT_EQ(call_ok("check_database_integrity"), true);
    restart();
    call_ok("get_company_settings");
}

// A plain backup's files folder is made by the backup: a folder or a link
// already in its place is refused before anything is written, and what the
// link points at is left as it was.
TEST_F(WriteTargets, APlainBackupNeverFillsAFilesFolderItDidNotMake) {
    std::filesystem::create_directories(dir.path() / "receipts");
    {
        std::ofstream(dir.path() / "receipts" / "r1.png") << "receipt bytes";
    }
    exec("INSERT INTO receipts (file_name, original_name, file_path, file_size) VALUES ('r1.png', 'r1.png', '" +
         (dir.path() / "receipts" / "r1.png").string() + "', 13)");
    const auto elsewhere = dir.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::permissions(elsewhere, std::filesystem::perms::all);
    std::filesystem::create_directory_symlink(elsewhere, dir.file("linked.db.files"));
    std::filesystem::create_directories(dir.file("folder.db.files"));
    for (const char* name : {"linked.db", "folder.db"}) {
        EXPECT_EQ(call_error("create_database_backup", json::to_text({{"backupPath", dir.file(name)}})),
                  std::string("Backup failed: ") + name + ".files already exists");
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(std::filesystem::status(elsewhere).permissions(), std::filesystem::perms::all);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder.db.files")));
    call_ok("create_database_backup", json::to_text({{"backupPath", dir.file("fresh.db")}}));
    EXPECT_EQ(slurp(dir.file("fresh.db.files/receipts/r1.png")), "receipt bytes");
    struct stat st{};
    ASSERT_EQ(::stat(dir.file("fresh.db.files").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A FIFO would hold the writer (or the restore's open) forever; a device
// or a folder is no file to replace.
TEST_F(WriteTargets, WhatIsNotARegularFileIsRefusedBeforeItIsOpened) {
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("folder"));
    std::vector<std::string> odd = {dir.file("fifo"), dir.file("folder")};
    // A null device of the test's own (making one needs root).
    if (::mknod(dir.file("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) odd.push_back(dir.file("device"));
    for (const auto& path : odd) {
        for (const auto& w : kWriters)
            EXPECT_EQ(write_to(w, path).text, std::string(w.wording) + ": not a regular file") << w.command << path;
        EXPECT_EQ(call_error("restore_database_backup", json::to_text({{"backupPath", path}})), "Backup file not found")
            << path;
    }
    struct stat st{};
    ASSERT_EQ(::stat(dir.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
}

// No path at all is no file chosen, said so, and nothing is written.
TEST_F(WriteTargets, AnEmptyPathSaysNoFileWasChosen) {
    for (const auto& w : kWriters)
        EXPECT_EQ(write_to(w, "").text, std::string(w.wording) + ": no file was chosen") << w.command;
}

// Exports and invoices hold the books' figures: readable by their owner
// alone, as backups are, whatever the umask.
TEST_F(WriteTargets, WhatIsWrittenIsTheOwnersAlone) {
    mode_t old = ::umask(0);
    for (const auto& w : kWriters) {
        std::string path = dir.file(std::string("out-") + w.command);
        Reply r = write_to(w, path);
        EXPECT_TRUE(r.ok) << w.command << ": " << r.text;
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << w.command;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << w.command;
    }
    ::umask(old);
}

// A row's file is read and removed only inside the data folder's own
// folder for it, found there by its stored name, whatever the row says.
TEST_F(WriteTargets, StoredFilesOutsideTheirFolderAreNeitherReadNorRemoved) {
    std::filesystem::create_directories(dir.path() / "elsewhere");
    auto secret = dir.path() / "elsewhere" / "secret.txt";
    {
        std::ofstream(secret) << "not the books'";
    }
    for (const char* folder : {"attachments", "receipts"}) {
        std::filesystem::create_directories(dir.path() / folder);
        std::filesystem::create_symlink(secret, dir.path() / folder / "sneaky.txt");
    }
    const std::string outside = "the file is not in the data folder";
    struct Case {
        std::string file_name, file_path, why;
    };
    const Case cases[] = {
        // A link in the folder that leads out of it.
        {"sneaky.txt", secret.string(), outside},
        // A name with a folder in it.
        {"../elsewhere/secret.txt", secret.string(), outside},
        // A plain name: the kept path is never followed; no such file is there.
        {"a.txt", secret.string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM attachments; DELETE FROM receipts");
        {
            auto g = db->lock();
            ASSERT_TRUE(g->execute("INSERT INTO attachments (entity_type, entity_id, file_name, original_name, "
                                   "file_path, file_size) VALUES ('invoice', 1, ?1, 'a.txt', ?2, 3)",
                                   c.file_name, c.file_path));
            ASSERT_TRUE(g->execute("INSERT INTO receipts (file_name, original_name, file_path, file_size) "
                                   "VALUES (?1, 'r.txt', ?2, 3)",
                                   c.file_name, c.file_path));
        }
        std::string attachment = value("SELECT MAX(id) FROM attachments");
        std::string receipt = value("SELECT MAX(id) FROM receipts");
        EXPECT_EQ(call_error("download_attachment", "{\"attachmentId\":" + attachment + "}"),
                  "Failed to read attachment file: " + c.why)
            << c.file_name;
        EXPECT_EQ(call_error("get_receipt_image", "{\"id\":" + receipt + "}"), "Failed to read receipt file: " + c.why)
            << c.file_name;
        call_ok("delete_attachment", "{\"attachmentId\":" + attachment + "}");
        call_ok("delete_receipt", "{\"id\":" + receipt + "}");
        EXPECT_EQ(slurp(secret), "not the books'") << c.file_name;
    }
}

}  // namespace
