#include "services/protection/backups.hpp"

#include "core/utf8.hpp"
#include "services/company/company_file.hpp"
#include "services/company/data_folder.hpp"
#include "services/company/stored_file_names.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace corvanta::protection {

namespace {

constexpr std::string_view kBackupPrefix = "accounting_backup_";
constexpr std::string_view kBackupSuffix = ".db";
constexpr std::uint64_t kVerifiedBackupsKept = 10;

AppError backup_failure(std::string text) { return AppError::io(std::move(text)).as_bare(); }

std::function<void(int)>& restore_hook() {
    static std::function<void(int)> hook;
    return hook;
}
std::function<void()>& backup_hook() {
    static std::function<void()> hook;
    return hook;
}
void restore_step(int n) {
    if (restore_hook()) restore_hook()(n);
}

// The first column of the first row of "PRAGMA integrity_check".
Result<std::string> integrity_text(db::Connection& c) {
    auto text = c.query_value<std::string>("PRAGMA integrity_check");
    if (!text) return fail(backup_failure(fmt::format("Integrity check failed: {}", text.error().message)));
    return text;
}

// Whether that text is exactly "ok".
Result<bool> integrity_ok(db::Connection& c) {
    auto text = integrity_text(c);
    if (!text) return fail(text.error());
    return std::string_view(*text) == std::string_view("ok");
}

Result<std::filesystem::path> live_path(db::Connection& c) {
    auto path = company::live_file(c);
    if (!path) return fail(backup_failure(fmt::format("Failed to get database path: {}", path.error().message)));
    return path;
}

Status fsync_path(const std::filesystem::path& p, int flags) {
    int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return fail(backup_failure(std::strerror(errno)));
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (rc != 0) return fail(backup_failure(std::strerror(err)));
    return {};
}

// Copies `from` to a new file `to` (readable by its owner only) and syncs it.
Status copy_synced(const std::filesystem::path& from, const std::filesystem::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(backup_failure(std::strerror(errno)));
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return fail(backup_failure(std::strerror(err)));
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
    if (err) return fail(backup_failure(std::strerror(err)));
    return {};
}

void remove_quietly(const std::filesystem::path& p) {
    std::error_code ec;
    for (const char* tail : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(p.string() + tail, ec);
}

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

// The receipt and attachment files beside a plain backup, in
// "<backup>.files/<table>/<file name>": a restore on another machine
// finds them there.
Status copy_stored_files_out(db::Database& db, const std::filesystem::path& target) {
    std::vector<std::pair<std::string_view, std::vector<StoredFile>>> all;
    {
        auto g = db.lock();
        for (auto table : company::kStoredFileTables) all.emplace_back(table, TRY(stored_files(g.connection(), table)));
    }
    auto live = TRY(company::live_file(db));
    if (live.empty()) return {};  // a database in memory has no folder of files
    const std::filesystem::path data_dir = live.parent_path();
    std::filesystem::path root = target.string() + ".files";
    for (auto& [table, list] : all) {
        for (const auto& f : list) {
            // Each file from its own place in this data folder, whatever the row kept.
            auto from = company::stored_file_home(data_dir, table, f.file_name);
            std::error_code ec;
            if (!from || !company::in_stored_folder(data_dir, table, *from) ||
                !std::filesystem::is_regular_file(*from, ec))
                continue;
            auto folder = root / std::string(table);
            if (!std::filesystem::exists(folder, ec)) {
                std::filesystem::create_directories(folder, ec);
                std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
                std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
            }
            auto to = folder / f.file_name;
            if (std::filesystem::exists(to, ec)) continue;
            TRY(copy_synced(*from, to));
        }
    }
    return {};
}

// After a restore every row's file must lie in the data folder's own
// folder for its table: a file named elsewhere (a backup from another
// machine, or a row made to point at any file of the system) is never read
// or removed through the row. The files that came with the backup are put
// back where none is (never over one); a row whose file is in none of these
// places names its place in the folder, where no file is (missing).
void contain_stored_files(db::Connection& c, const std::filesystem::path& backup,
                          const std::filesystem::path& data_dir) {
    std::filesystem::path root = backup.string() + ".files";
    for (auto table : company::kStoredFileTables) {
        auto list = stored_files(c, table);
        if (!list) continue;
        for (const auto& f : *list) {
            std::error_code ec;
            if (company::in_stored_folder(data_dir, table, f.file_path) &&
                std::filesystem::is_regular_file(f.file_path, ec))
                continue;
            std::string home_text;
            if (company::plain_file_name(f.file_name)) {
                auto home = data_dir / std::string(table) / f.file_name;
                auto kept = root / std::string(table) / f.file_name;
                if (!std::filesystem::exists(home, ec) && std::filesystem::is_regular_file(kept, ec)) {
                    std::filesystem::create_directories(home.parent_path(), ec);
                    (void)copy_synced(kept, home);  // not copied: the row's file is missing
                }
                home_text = home.string();
            }
            // A row left unchanged by a failed write is refused again when read.
            (void)c.execute(fmt::format("UPDATE {} SET file_path = ?1 WHERE id = ?2", table), home_text, f.id);
        }
    }
}

// Moves a finished copy to its name, never over a file that is there,
// unless it is empty (the engine writes into an empty file as well).
// errno is EEXIST when the name is taken.
bool place_copy(const std::filesystem::path& tmp, const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0 && st.st_size > 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(tmp.c_str(), target.c_str()) == 0;
}

// `VACUUM INTO` a hidden unfinished file beside `target`, made readable by
// its owner alone before the engine writes a byte into it; a kill leaves
// no half-made file under the target's name.
// A target the caller chose is checked first; the verified backups' own
// names in the backups folder are the program's.
Result<std::filesystem::path> vacuum_to_partial(db::Database& db, const std::filesystem::path& target,
                                                bool chosen_by_caller) {
    auto refuse = [](std::string_view why) { return fail(backup_failure(fmt::format("Backup failed: {}", why))); };
    if (chosen_by_caller) TRY(company::check_write_target(db, target, "Backup failed"));
    std::filesystem::path source;
    {
        auto g = db.lock();
        auto p = live_path(g.connection());
        if (!p) return refuse(p.error().message);
        source = *p;
    }
    struct stat st{};
    if (chosen_by_caller && ::stat(target.c_str(), &st) == 0 && st.st_size > 0)
        return refuse("output file already exists");
    std::string tmp = company::partial_copy_template(target).string();
    int fd = mkstemp(tmp.data());
    if (fd < 0) return refuse(std::strerror(errno));
    ::fchmod(fd, 0600);
    ::close(fd);
    auto conn = db::open_plain_connection(source.string());
    if (!conn) {
        remove_quietly(tmp);
        return refuse(conn.error().message);
    }
    auto vacuumed = conn->execute("VACUUM INTO ?1", tmp);
    db::close_connection(*conn);
    Status done = vacuumed ? fsync_path(tmp, O_RDONLY) : Status(fail(vacuumed.error()));
    if (!done) {
        remove_quietly(tmp);
        return refuse(done.error().message);
    }
    if (backup_hook()) backup_hook()();
    return std::filesystem::path(tmp);
}

}  // namespace

void testing::set_restore_step_hook(std::function<void(int)> hook) { restore_hook() = std::move(hook); }
void testing::set_backup_written_hook(std::function<void()> hook) { backup_hook() = std::move(hook); }

std::string format_rfc3339(std::time_t secs, long nanos) {
    std::tm tm{};
    gmtime_r(&secs, &tm);
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    // As few digits of 3, 6 or 9 as show every non-zero sub-second digit.
    if (nanos != 0) {
        if (nanos % 1000000 == 0) out += fmt::format(".{:03}", nanos / 1000000);
        else if (nanos % 1000 == 0) out += fmt::format(".{:06}", nanos / 1000);
        else out += fmt::format(".{:09}", nanos);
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
    auto tmp = TRY(vacuum_to_partial(db, target, true));
    if (!place_copy(tmp, target)) {
        std::string why = errno == EEXIST ? "output file already exists" : std::strerror(errno);
        remove_quietly(tmp);
        return fail(backup_failure(fmt::format("Backup failed: {}", why)));
    }
    std::filesystem::path dir = target.parent_path();
    (void)fsync_path(dir.empty() ? std::filesystem::path(".") : dir, O_RDONLY | O_DIRECTORY);
    return {};
}

Result<VerifiedBackupResult> create_verified_backup(db::Database& db, const std::filesystem::path& data_dir,
                                                    std::optional<std::time_t> at) {
    auto folder = data_dir / "backups";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(backup_failure(fmt::format("Failed to create backup directory: {}", ec.message())));
    std::time_t now = at.value_or(std::time(nullptr));
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::string stamp = fmt::format("accounting_backup_{:04}{:02}{:02}_{:02}{:02}{:02}", tm.tm_year + 1900,
                                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    auto tmp = TRY(vacuum_to_partial(db, folder / (stamp + ".db"), false));
    // A second backup in the same second takes the next free name.
    std::filesystem::path path;
    for (int n = 1;; ++n) {
        path = folder / (n == 1 ? stamp + ".db" : fmt::format("{}_{}.db", stamp, n));
        if (place_copy(tmp, path)) break;
        if (errno != EEXIST || n == 1000) {
            std::string why = std::strerror(errno);
            remove_quietly(tmp);
            return fail(backup_failure(fmt::format("Backup failed: {}", why)));
        }
    }

    VerifiedBackupResult r;
    {
        auto check = db::open_plain_connection(path.string());
        if (!check)
            return fail(
                backup_failure(fmt::format("Failed to open backup for verification: {}", check.error().message)));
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
        return fail(backup_failure(fmt::format("Backup failed: {}", files.error().message)));
    return {};
}

Result<std::vector<BackupFileEntry>> list_backup_files(const std::filesystem::path& folder) {
    std::vector<BackupFileEntry> out;
    std::error_code ec;
    auto st = std::filesystem::status(folder, ec);
    if (ec || !std::filesystem::exists(st)) return out;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec) return fail(backup_failure(ec.message()));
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
    // Only a regular file is opened: the engine's open of a FIFO or a
    // device would never return.
    struct stat st{};
    if (::stat(backup.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(backup_failure("Backup file not found"));
    std::filesystem::path live;
    {
        auto g = db.lock();
        live = TRY(live_path(g.connection()));
    }
    if (company::same_file(backup, live)) return fail(backup_failure("The selected file is the open company file"));
    {
        // Read-write, as any program of the engine opens it: commits still in
        // the file's own log are read, and folded into it when this, its last
        // connection, closes, so the plain copy below holds them too.
        sqlite3* h = nullptr;
        int rc = sqlite3_open_v2(backup.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        db::Connection probe(h);
        if (rc != SQLITE_OK) return fail(backup_failure(fmt::format("Invalid backup file: {}", sqlite3_errstr(rc))));
        sqlite3_busy_timeout(h, db::kBusyTimeoutMs);
        auto found = probe.query_value<std::string>(
            "SELECT name FROM sqlite_master WHERE type='table' AND name='company_settings' LIMIT 1");
        if (!found) return fail(backup_failure("Not a valid Corvanta backup (missing company_settings table)"));
        auto text = integrity_text(probe);
        if (!text || *text != "ok")
            return fail(backup_failure(fmt::format("Invalid backup file: {}", text ? *text : text.error().message)));
    }

    // The backup is copied beside the live file and made ready there; the
    // live file is replaced only by a rename of a whole, checked file.
    auto staged = live.parent_path() / (".restore-" + live.filename().string());
    remove_quietly(staged);
    auto g = db.lock();
    restore_step(1);
    // Closing folds the log into the file, so nothing committed is left
    // outside it; a statement still open would keep the handle (and the
    // log) alive, and the close is refused.
    if (!db::close_connection_if_idle(g.connection())) {
        remove_quietly(staged);
        return fail(backup_failure("Failed to restore backup: the company file is still in use"));
    }
    restore_step(2);
    auto reopen_live = [&]() -> Status {
        auto again = company::open_company_file(live);
        if (!again) {
            // Never a closed connection: later commands get a database error.
            g.connection() = std::move(db::open_plain_connection(":memory:").value());
            return fail(AppError::database(again.error().message));
        }
        auto fg = (*again)->lock();
        g.connection() = std::move(fg.connection());
        return {};
    };
    auto abandon = [&](std::string why) -> Status {
        remove_quietly(staged);
        TRY(reopen_live());
        return fail(backup_failure(std::move(why)));
    };
    std::error_code ec;
    // Our connection was the last: its log is folded in and gone. A log
    // still there belongs to another program using the file.
    if (std::filesystem::exists(live.string() + "-wal", ec))
        return abandon("Failed to restore backup: another program has the company file open");
    if (auto copied = copy_synced(backup, staged); !copied)
        return abandon(fmt::format("Failed to restore backup: {}", copied.error().message));
    restore_step(3);
    {
        // Migrated and given its derived tables on the copy, so a file the
        // program cannot open never takes the live file's place.
        auto opened = company::open_company_file(staged);
        if (!opened) return abandon(fmt::format("Failed to open restored database: {}", opened.error().message));
    }
    if (auto synced = fsync_path(staged, O_RDONLY); !synced)
        return abandon(fmt::format("Failed to restore backup: {}", synced.error().message));
    restore_step(4);
    if (std::rename(staged.c_str(), live.c_str()) != 0)
        return abandon(fmt::format("Failed to restore backup: {}", std::strerror(errno)));
    restore_step(5);
    (void)fsync_path(live.parent_path(),
                     O_RDONLY | O_DIRECTORY);  // the rename is done; a failed sync loses nothing now
    restore_step(6);
    TRY(reopen_live());
    contain_stored_files(g.connection(), backup, live.parent_path());
    key.set(std::nullopt);
    return {};
}

}  // namespace corvanta::protection
