#pragma once
// Copies of the company file: verified backups in the data folder's
// "backups" folder, plain backups where the user chooses, their listing and
// pruning, the integrity check, and the restore that puts a copy in place
// of the live file. Every error is shown bare.
#include "core/error.hpp"
#include "core/states.hpp"
#include "db/connection.hpp"
#include "models/protection.hpp"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::protection {

// A verified backup in the backups folder.
struct BackupEntry {
    std::string path;      // full path, ill-formed UTF-8 replaced by U+FFFD
    std::string modified;  // UTC, RFC 3339: "2026-01-05T14:03:09.250+00:00"
    std::uint64_t size;    // bytes
    bool operator==(const BackupEntry&) const = default;
};

// UTC as RFC 3339 with 3, 6 or 9 digits of fraction when not zero, "+00:00".
std::string format_rfc3339(std::time_t secs, long nanos);
// The current time in that form.
std::string now_rfc3339();

// Nothing unless the name starts with "accounting_backup_" and ends with
// ".db" (case matters) and the entry can be read. Folders pass like files.
std::optional<BackupEntry> backup_entry_from_dir_entry(const std::filesystem::directory_entry& entry);

// A consistent copy of the live file at `target`, made by the engine on a
// connection of its own, so other commands are not held up; the new file
// is readable by its owner only, as the company file is. "Backup failed: {}".
Status vacuum_into(db::Database& db, const std::filesystem::path& target);

// Named by the second `now` (the clock's when not given), in UTC.
Result<VerifiedBackupResult> create_verified_backup(db::Database& db, const std::filesystem::path& data_dir,
                                                    std::optional<std::time_t> now = std::nullopt);
Status create_database_backup(db::Database& db, const std::filesystem::path& target);
// Newest first; a missing folder lists nothing.
Result<std::vector<BackupFileEntry>> list_backup_files(const std::filesystem::path& folder);
Result<std::uint32_t> prune_backup_files(const std::filesystem::path& folder, std::uint64_t keep);
Result<bool> check_database_integrity(db::Database& db);

// Replaces the live file by a checked copy of `backup` and reopens it:
// the live file is at every moment the old one or the new one, whole.
// The session password is cleared (the restored file has its own salt).
Status restore_database_backup(db::Database& db, SessionKey& key, const std::filesystem::path& backup);

namespace testing {
// Called with each step number of a restore as it begins (tests stop the
// process there to show the live file survives).
void set_restore_step_hook(std::function<void(int)> hook);
// Called once a backup's copy is written, before it takes its name.
void set_backup_written_hook(std::function<void()> hook);
}  // namespace testing

}  // namespace corvanta::protection
