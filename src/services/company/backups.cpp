#include "services/company/backups.hpp"

#include "core/utf8.hpp"
#include "services/company/company_file.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace corvanta::company {

namespace {

constexpr std::string_view kBackupPrefix = "accounting_backup_";
constexpr std::string_view kBackupSuffix = ".db";
constexpr std::uint64_t kVerifiedBackupsKept = 10;

AppError bare(std::string text) { return AppError::io(std::move(text)).as_bare(); }

std::function<void(int)>& restore_hook() {
    static std::function<void(int)> hook;
    return hook;
}
void restore_step(int n) {
    if (restore_hook()) restore_hook()(n);
}

// The first column of the first row of "PRAGMA integrity_check".
Result<std::string> integrity_text(db::Connection& c) {
    auto text = c.query_value<std::string>("PRAGMA integrity_check");
    if (!text) return fail(bare(fmt::format("Integrity check failed: {}", text.error().message)));
    return text;
}

// Whether that text is exactly "ok".
Result<bool> integrity_ok(db::Connection& c) {
    auto text = integrity_text(c);
    if (!text) return fail(text.error());
    return std::string_view(*text) == std::string_view("ok");
}

Result<std::string> live_path(db::Connection& c) {
    auto path = c.query_row("PRAGMA database_list", [](const db::Row& r) { return r.get<std::string>(2); });
    if (!path) return fail(bare(fmt::format("Failed to get database path: {}", path.error().message)));
    return path;
}

Status fsync_path(const std::filesystem::path& p, int flags) {
    int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return fail(bare(std::strerror(errno)));
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (rc != 0) return fail(bare(std::strerror(err)));
    return {};
}

// Copies `from` to a new file `to` (readable by its owner only) and syncs it.
Status copy_synced(const std::filesystem::path& from, const std::filesystem::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(bare(std::strerror(errno)));
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return fail(bare(std::strerror(err)));
    }
    int err = 0;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                err = errno;
                break;
            }
            done += w;
        }
        if (err) break;
    }
    if (!err && ::fsync(out) != 0) err = errno;
    ::close(in);
    if (::close(out) != 0 && !err) err = errno;
    if (err) return fail(bare(std::strerror(err)));
    return {};
}

void remove_quietly(const std::filesystem::path& p) {
    std::error_code ec;
    for (const char* tail : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(p.string() + tail, ec);
}

// The tables whose rows name files kept in a folder of the same name in
// the data folder.
constexpr std::string_view kStoredFileTables[] = {"receipts", "attachments"};

struct StoredFile {
    std::int64_t id;
    std::string file_path;
    std::string file_name;
};

Result<std::vector<StoredFile>> stored_files(db::Connection& c, std::string_view table) {
    return c.query_all(
        fmt::format("SELECT id, file_path, file_name FROM {}", table), [](const db::Row& r) -> Result<StoredFile> {
            return StoredFile{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::string>(1)), TRY(r.get<std::string>(2))};
        });
}

// A stored name is a generated one; anything with a folder in it is not
// taken as a name to write under.
bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The receipt and attachment files beside a plain backup, in
// "<backup>.files/<table>/<file name>": a restore on another machine
// finds them there.
Status copy_stored_files_out(db::Database& db, const std::filesystem::path& target) {
    std::vector<std::pair<std::string_view, std::vector<StoredFile>>> all;
    {
        auto g = db.lock();
        for (auto table : kStoredFileTables) all.emplace_back(table, TRY(stored_files(g.connection(), table)));
    }
    std::filesystem::path root = target.string() + ".files";
    for (auto& [table, list] : all) {
        for (const auto& f : list) {
            std::error_code ec;
            if (!plain_name(f.file_name) || !std::filesystem::is_regular_file(f.file_path, ec)) continue;
            auto folder = root / std::string(table);
            if (!std::filesystem::exists(folder, ec)) {
                std::filesystem::create_directories(folder, ec);
                std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
                std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
            }
            auto to = folder / f.file_name;
            if (std::filesystem::exists(to, ec)) continue;
            TRY(copy_synced(f.file_path, to));
        }
    }
    return {};
}

// After a restore: the files that came with the backup are put back where
// none is (never over one), and a row whose file is gone is pointed at its
// name in the data folder when that file is there.
void bring_back_stored_files(db::Connection& c, const std::filesystem::path& backup,
                             const std::filesystem::path& data_dir) {
    std::filesystem::path root = backup.string() + ".files";
    for (auto table : kStoredFileTables) {
        auto list = stored_files(c, table);
        if (!list) continue;
        for (const auto& f : *list) {
            std::error_code ec;
            if (!plain_name(f.file_name) || std::filesystem::is_regular_file(f.file_path, ec)) continue;
            auto home = data_dir / std::string(table) / f.file_name;
            auto kept = root / std::string(table) / f.file_name;
            if (!std::filesystem::exists(home, ec) && std::filesystem::is_regular_file(kept, ec)) {
                std::filesystem::create_directories(home.parent_path(), ec);
                if (!copy_synced(kept, home)) continue;
            }
            if (std::filesystem::is_regular_file(home, ec))
                (void)c.execute(fmt::format("UPDATE {} SET file_path = ?1 WHERE id = ?2", table), home.string(),
                                f.id);  // a row left unpointed still names its old path
        }
    }
}

}  // namespace

void testing::set_restore_step_hook(std::function<void(int)> hook) { restore_hook() = std::move(hook); }

std::string format_rfc3339(std::time_t secs, long nanos) {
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

std::string now_rfc3339() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(now);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - secs);
    return format_rfc3339(static_cast<std::time_t>(secs.count()), static_cast<long>(nanos.count()));
}

std::optional<BackupEntry> backup_entry_from_dir_entry(const std::filesystem::directory_entry& entry) {
    std::string name = utf8::to_valid(entry.path().filename().native());
    if (name.size() < kBackupPrefix.size() || !name.starts_with(kBackupPrefix) || !name.ends_with(kBackupSuffix))
        return std::nullopt;
    struct stat st{};
    if (::stat(entry.path().c_str(), &st) != 0) return std::nullopt;
    return BackupEntry{utf8::to_valid(entry.path().native()), format_rfc3339(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
                       static_cast<std::uint64_t>(st.st_size)};
}

Status vacuum_into(db::Database& db, const std::filesystem::path& target) {
    auto refuse = [](std::string_view why) { return fail(bare(fmt::format("Backup failed: {}", why))); };
    std::string source;
    {
        auto g = db.lock();
        auto p = live_path(g.connection());
        if (!p) return refuse(p.error().message);
        source = *p;
    }
    // The copy holds the credentials: made readable by its owner alone
    // before the engine writes a byte into it. An existing file is left to
    // the engine, which refuses one that is not empty.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool created = fd >= 0;
    if (created) ::close(fd);
    auto conn = db::open_plain_connection(source);
    if (!conn) {
        if (created) remove_quietly(target);
        return refuse(conn.error().message);
    }
    auto done = conn->execute("VACUUM INTO ?1", target.string());
    if (!done) {
        if (created) remove_quietly(target);
        return refuse(done.error().message);
    }
    ::chmod(target.c_str(), 0600);
    return {};
}

Result<VerifiedBackupResult> create_verified_backup(db::Database& db, const std::filesystem::path& data_dir) {
    auto folder = data_dir / "backups";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(bare(fmt::format("Failed to create backup directory: {}", ec.message())));
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    auto path = folder / fmt::format("accounting_backup_{:04}{:02}{:02}_{:02}{:02}{:02}.db", tm.tm_year + 1900,
                                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    TRY(vacuum_into(db, path));

    VerifiedBackupResult r;
    {
        auto check = db::open_plain_connection(path.string());
        if (!check) return fail(bare(fmt::format("Failed to open backup for verification: {}", check.error().message)));
        r.integrity_ok = TRY(integrity_ok(*check));
    }
    auto size = std::filesystem::file_size(path, ec);
    r.size_bytes = ec ? 0 : size;
    r.path = utf8::to_valid(path.native());
    r.timestamp = now_rfc3339();
    // Only a good copy may push older ones out: copies of a damaged file
    // must never prune the good backups before them.
    if (r.integrity_ok) (void)prune_backup_files(folder, kVerifiedBackupsKept);  // a failed prune loses nothing
    return r;
}

Status create_database_backup(db::Database& db, const std::filesystem::path& target) {
    TRY(vacuum_into(db, target));
    if (auto files = copy_stored_files_out(db, target); !files)
        return fail(bare(fmt::format("Backup failed: {}", files.error().message)));
    return {};
}

Result<std::vector<BackupFileEntry>> list_backup_files(const std::filesystem::path& folder) {
    std::vector<BackupFileEntry> out;
    std::error_code ec;
    auto st = std::filesystem::status(folder, ec);
    if (ec || !std::filesystem::exists(st)) return out;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec) return fail(bare(ec.message()));
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        if (auto e = backup_entry_from_dir_entry(*it)) out.push_back({e->path, e->size, e->modified});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const BackupFileEntry& a, const BackupFileEntry& b) { return a.created_at > b.created_at; });
    return out;
}

Result<std::uint32_t> prune_backup_files(const std::filesystem::path& folder, std::uint64_t keep) {
    auto list = TRY(list_backup_files(folder));
    std::uint32_t removed = 0;
    for (std::size_t i = keep < list.size() ? static_cast<std::size_t>(keep) : list.size(); i < list.size(); ++i)
        if (::unlink(list[i].path.c_str()) == 0) ++removed;
    return removed;
}

Result<bool> check_database_integrity(db::Database& db) {
    auto g = db.lock();
    return integrity_ok(g.connection());
}

Status restore_database_backup(db::Database& db, SessionKey& key, const std::filesystem::path& backup) {
    std::error_code ec;
    if (!std::filesystem::exists(backup, ec)) return fail(bare("Backup file not found"));
    {
        // Read-only: testing a file must not change it.
        sqlite3* h = nullptr;
        int rc = sqlite3_open_v2(backup.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        db::Connection probe(h);
        if (rc != SQLITE_OK) return fail(bare(fmt::format("Invalid backup file: {}", sqlite3_errstr(rc))));
        auto found = probe.query_value<std::string>(
            "SELECT name FROM sqlite_master WHERE type='table' AND name='company_settings' LIMIT 1");
        if (!found) return fail(bare("Not a valid Corvanta backup (missing company_settings table)"));
    }

    std::filesystem::path live;
    {
        auto g = db.lock();
        live = TRY(live_path(g.connection()));
    }
    // The backup is copied beside the live file and made ready there; the
    // live file is replaced only by a rename of a whole, checked file.
    auto staged = live.parent_path() / (".restore-" + live.filename().string());
    remove_quietly(staged);
    restore_step(1);
    if (auto copied = copy_synced(backup, staged); !copied) {
        remove_quietly(staged);
        return fail(bare(fmt::format("Failed to restore backup: {}", copied.error().message)));
    }
    restore_step(2);
    {
        auto check = db::open_plain_connection(staged.string());
        auto text = check ? integrity_text(*check) : Result<std::string>(fail(check.error()));
        if (!text || *text != "ok") {
            std::string why = text ? *text : text.error().message;
            if (check) db::close_connection(*check);
            remove_quietly(staged);
            return fail(bare(fmt::format("Invalid backup file: {}", why)));
        }
    }
    {
        // Migrated and given its derived tables on the copy, so a file the
        // program cannot open never takes the live file's place.
        auto opened = open_company_file(staged);
        if (!opened) {
            remove_quietly(staged);
            return fail(bare(fmt::format("Failed to open restored database: {}", opened.error().message)));
        }
    }
    if (auto synced = fsync_path(staged, O_RDONLY); !synced) {
        remove_quietly(staged);
        return fail(bare(fmt::format("Failed to restore backup: {}", synced.error().message)));
    }
    restore_step(3);

    auto g = db.lock();
    // Closing folds the log into the file; a statement still open would
    // keep the handle (and the log) alive, and the close is refused.
    if (!db::close_connection_if_idle(g.connection())) {
        remove_quietly(staged);
        return fail(bare("Failed to restore backup: the company file is still in use"));
    }
    restore_step(4);
    auto reopen_live = [&]() -> Status {
        auto again = open_company_file(live);
        if (!again) {
            // Never a closed connection: later commands get a database error.
            g.connection() = std::move(db::open_plain_connection(":memory:").value());
            return fail(AppError::database(again.error().message));
        }
        auto fg = (*again)->lock();
        g.connection() = std::move(fg.connection());
        return {};
    };
    // Our connection was the last: its log is folded in and gone. A log
    // still there belongs to another program using the file.
    if (std::filesystem::exists(live.string() + "-wal", ec)) {
        remove_quietly(staged);
        TRY(reopen_live());
        return fail(bare("Failed to restore backup: another program has the company file open"));
    }
    if (std::rename(staged.c_str(), live.c_str()) != 0) {
        std::string why = std::strerror(errno);
        remove_quietly(staged);
        TRY(reopen_live());
        return fail(bare(fmt::format("Failed to restore backup: {}", why)));
    }
    restore_step(5);
    (void)fsync_path(live.parent_path(),
                     O_RDONLY | O_DIRECTORY);  // the rename is done; a failed sync loses nothing now
    restore_step(6);
    TRY(reopen_live());
    bring_back_stored_files(g.connection(), backup, live.parent_path());
    key.set(std::nullopt);
    return {};
}

}  // namespace corvanta::company
