/*
 * Checks how a directory entry becomes a backup entry: which names are accepted, how the
 * modification time is written out and how an unreadable name is shown. A helper makes a real file
 * of chosen size and time in a temporary folder, and the result is compared with path, time text
 * and size. A refused entry comes back empty.
 */
#include "services/protection/backups.hpp"
#include "unit/db_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

using namespace corvanta;
using namespace corvanta::protection;

namespace {

TEST(Backups, BackupEntryFromDirEntry) {
    test::TempDir dir;
    auto make = [&](const std::string& name, long long secs, long nanos, std::size_t bytes) {
        std::string p = dir.file(name);
        // The stream is a temporary, so it is closed by the end of this statement. The time is set
        // afterwards because a later write would move it again.
        std::ofstream(p) << std::string(bytes, 'x');
        timespec times[2] = {{secs, nanos}, {secs, nanos}};
        EXPECT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        return std::filesystem::directory_entry(p);
    };
    const long long t = 1767621789;  // 2026-01-05T14:03:09Z
    struct Case {
        std::string name;
        long nanos;
        std::optional<std::string> modified;  // nothing: the entry is dropped
    };
    // The fraction takes zero, three, six or nine digits, the fewest that lose nothing: 250500000
    // + 1000 nanoseconds is 250501000, written .250501, while 7 needs all nine. The last three
    // names fail on the ending, the letter case and the prefix.
    const Case cases[] = {
        {"accounting_backup_20260105_140309.db", 0, "2026-01-05T14:03:09+00:00"},
        {"accounting_backup_ms.db", 250000000, "2026-01-05T14:03:09.250+00:00"},
        {"accounting_backup_us.db", 250500000 + 1000, "2026-01-05T14:03:09.250501+00:00"},
        {"accounting_backup_ns.db", 7, "2026-01-05T14:03:09.000000007+00:00"},
        {"accounting_backup_1.db.tmp", 0, std::nullopt},
        {"Accounting_backup_1.db", 0, std::nullopt},
        {"backup.db", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = backup_entry_from_dir_entry(make(c.name, t, c.nanos, 17));
        if (!c.modified) {
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, (BackupEntry{dir.file(c.name), *c.modified, 17}));
    }
    // A folder with such a name passes; an entry that vanished does not.
    std::filesystem::create_directory(dir.file("accounting_backup_dir.db"));
    EXPECT_TRUE(backup_entry_from_dir_entry(std::filesystem::directory_entry(dir.file("accounting_backup_dir.db"))));
    EXPECT_FALSE(backup_entry_from_dir_entry(std::filesystem::directory_entry(dir.file("accounting_backup_gone.db"))));
    // A name that is not UTF-8 is shown with U+FFFD.
    auto odd = backup_entry_from_dir_entry(make("accounting_backup_\xff.db", t, 0, 1));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->path, dir.file("accounting_backup_\xef\xbf\xbd.db"));
}

}  // namespace
