#pragma once
// The entries of the backups folder: which files are verified backups, with
// their time and size.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvanta::company {

// A verified backup in the backups folder.
struct BackupEntry {
    std::string path;      // full path, ill-formed UTF-8 replaced by U+FFFD
    std::string modified;  // UTC, RFC 3339: "2026-01-05T14:03:09.250+00:00"
    std::uint64_t size;    // bytes
    bool operator==(const BackupEntry&) const = default;
};

// Nothing unless the name starts with "accounting_backup_" and ends with
// ".db" (case matters) and the entry can be read. Folders pass like files.
std::optional<BackupEntry> backup_entry_from_dir_entry(const std::filesystem::directory_entry& entry);

}  // namespace corvanta::company
