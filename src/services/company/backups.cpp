#include "services/company/backups.hpp"

#include "core/utf8.hpp"

#include <fmt/format.h>

#include <sys/stat.h>

#include <ctime>

namespace corvanta::company {

namespace {

constexpr std::string_view kBackupPrefix = "accounting_backup_";
constexpr std::string_view kBackupSuffix = ".db";

std::string rfc3339_utc(std::time_t secs, long nanos) {
    std::tm tm{};
    gmtime_r(&secs, &tm);
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    // As few digits of 3, 6 or 9 as show every non-zero sub-second digit.
    if (nanos != 0) {
        if (nanos % 1000000 == 0)
            out += fmt::format(".{:03}", nanos / 1000000);
        else if (nanos % 1000 == 0)
            out += fmt::format(".{:06}", nanos / 1000);
        else
            out += fmt::format(".{:09}", nanos);
    }
    out += "+00:00";
    return out;
}

}  // namespace

std::optional<BackupEntry> backup_entry_from_dir_entry(const std::filesystem::directory_entry& entry) {
    std::string name = utf8::to_valid(entry.path().filename().native());
    if (name.size() < kBackupPrefix.size() || !name.starts_with(kBackupPrefix) || !name.ends_with(kBackupSuffix))
        return std::nullopt;
    struct stat st{};
    if (::stat(entry.path().c_str(), &st) != 0) return std::nullopt;
    return BackupEntry{utf8::to_valid(entry.path().native()), rfc3339_utc(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
                       static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace corvanta::company
