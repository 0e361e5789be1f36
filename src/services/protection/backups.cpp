#include "services/protection/backups.hpp"

#include "core/utf8.hpp"
#include "db/migrations.hpp"
#include "db/transaction.hpp"
#include "services/common/files.hpp"
#include "services/company/company_file.hpp"
#include "services/company/data_folder.hpp"
#include "services/company/stored_file_names.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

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
    files::Fd fd(::open(p.c_str(), flags | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) return fail(backup_failure(std::strerror(errno)));
    return {};
}

// Copies `from` to a new file `name` in the folder `dir` (readable by its
// owner only, never through a link) and syncs it.
Status copy_synced_at(const std::filesystem::path& from, int dir, const char* name) {
    files::Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return fail(backup_failure(std::strerror(errno)));
    files::Fd out(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return fail(backup_failure(std::strerror(errno)));
    int err = 0;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out.get(), buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                err = errno;
                break;
            }
            done += w;
        }
        if (err) break;
    }
    if (!err && ::fsync(out.get()) != 0) err = errno;
    if (int closed = out.close(); closed && !err) err = closed;
    if (err) return fail(backup_failure(std::strerror(err)));
    return {};
}

Status copy_synced(const std::filesystem::path& from, const std::filesystem::path& to) {
    return copy_synced_at(from, AT_FDCWD, to.c_str());
}

// A folder made fresh in `dir` for its owner alone, and opened: never one
// that was there, nor a link planted in its place.
Result<files::Fd> fresh_folder(int dir, const std::string& name) {
    if (::mkdirat(dir, name.c_str(), 0700) != 0)
        return fail(backup_failure(fmt::format("{}: {}", name, std::strerror(errno))));
    files::Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail(backup_failure(fmt::format("{}: {}", name, std::strerror(errno))));
    return fd;
}

// Every page of the main database of `from` into that of `to`, in one
// step under one read of `from`: a consistent state of it, whatever
// another connection commits meanwhile.
Status copy_pages(sqlite3* from, sqlite3* to) {
    sqlite3_backup* copy = sqlite3_backup_init(to, "main", from, "main");
    if (!copy) return fail(backup_failure(sqlite3_errmsg(to)));
    int rc;
    while ((rc = sqlite3_backup_step(copy, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(10);
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE) return fail(backup_failure(sqlite3_errstr(rc)));
    if (sqlite3_errcode(to) != SQLITE_OK) return fail(backup_failure(sqlite3_errmsg(to)));
    return {};
}

// The backup as its log makes it, copied page by page by the engine from a
// connection that only reads it: commits another program still holds in
// the backup's log are in the copy too. The connection is opened as the
// engine's programs open it, so as the last one it folds the log in and
// leaves none beside the backup. The copy is the owner's alone before the
// engine writes a byte into it.
Status copy_database(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!files::Fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)))
        return fail(backup_failure(std::strerror(errno)));
    sqlite3* src = nullptr;
    int rc = sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    db::Connection source(src);
    if (rc != SQLITE_OK) return fail(backup_failure(sqlite3_errstr(rc)));
    sqlite3_busy_timeout(src, db::kBusyTimeoutMs);
    sqlite3* dst = nullptr;
    rc = sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    db::Connection target(dst);
    if (rc != SQLITE_OK) return fail(backup_failure(sqlite3_errstr(rc)));
    return copy_pages(src, dst);
}

// The cores this process may run on.
unsigned usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The engine's whole integrity check of a backup, split where there are
// cores to share it: "PRAGMA quick_check" of the whole file (every tree's
// pages, free and shared pages, every row's NOT NULL and CHECK rules), and
// "PRAGMA integrity_check(T)" for each table (its trees again, and each row
// against every index of the table: the check that costs), on connections
// of their own that only read, the largest tables first. The first text
// other than "ok", in that order, is the answer. On one core it is the
// one statement, as the engine splits nothing.
class BackupCheck {
public:
    explicit BackupCheck(std::filesystem::path file) : file_(std::move(file)) {
        unsigned workers = std::min(usable_cores(), 4u);
        if (workers < 2) {
            pieces_ = {"PRAGMA integrity_check"};
            workers = 1;
        } else if (!plan_pieces()) {
            pieces_ = {"PRAGMA integrity_check"};
        }
        answers_.resize(pieces_.size());
        for (unsigned i = 0; i < workers; ++i) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // no thread to be had: what the ones made leave, finish() does
            }
        }
    }
    BackupCheck(const BackupCheck&) = delete;
    BackupCheck& operator=(const BackupCheck&) = delete;
    ~BackupCheck() { (void)finish(); }

    // Takes what pieces are left, waits for the rest; the first problem, or "ok".
    Result<std::string> finish() {
        work();  // with the threads, or in their place
        for (auto& t : threads_)
            if (t.joinable()) t.join();
        for (auto& a : answers_) {
            if (!a) return fail(backup_failure(fmt::format("Integrity check failed: {}", a.error().message)));
            if (*a != "ok") return *a;
        }
        return std::string("ok");
    }

private:
    Result<db::Connection> reader() const {
        sqlite3* h = nullptr;
        int rc = sqlite3_open_v2(file_.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        db::Connection c(h);
        if (rc != SQLITE_OK) return fail(AppError::database(sqlite3_errstr(rc)));
        sqlite3_busy_timeout(h, db::kBusyTimeoutMs);
        TRY(c.execute_batch("PRAGMA query_only = ON;"));
        return c;
    }

    // The tables by their rows times their trees, the largest first, so no
    // large one is left to run alone at the end.
    bool plan_pieces() {
        auto c = reader();
        if (!c) return false;
        struct Table {
            std::string name;
            std::int64_t weight;
        };
        auto tables =
            c->query_all("SELECT t.name, (SELECT COUNT(*) FROM pragma_index_list(t.name)) FROM pragma_table_list t "
                         "WHERE t.schema = 'main' AND t.type IN ('table', 'shadow')",
                         [](const db::Row& r) -> Result<Table> {
                             return Table{TRY(r.get<std::string>(0)), TRY(r.get<std::int64_t>(1)) + 1};
                         });
        if (!tables) return false;
        for (auto& t : *tables) {
            // Rows as the largest rowid gives them; a table without one is small here.
            auto rows = c->query_value<std::optional<std::int64_t>>(
                fmt::format("SELECT MAX(rowid) FROM {}", db::quoted_name(t.name)));
            t.weight *= rows && *rows ? std::max<std::int64_t>(1, **rows) : 1;
        }
        std::stable_sort(tables->begin(), tables->end(),
                         [](const Table& a, const Table& b) { return a.weight > b.weight; });
        pieces_ = {"PRAGMA quick_check"};
        for (const auto& t : *tables)
            pieces_.push_back(fmt::format("PRAGMA integrity_check({})", db::quoted_name(t.name)));
        return true;
    }

    // Takes the next piece until none is left.
    void work() {
        std::optional<Result<db::Connection>> c;
        for (std::size_t i; (i = next_.fetch_add(1)) < pieces_.size();) {
            if (!c) c.emplace(reader());
            if (!*c) answers_[i] = fail(c->error());
            else answers_[i] = (*c)->query_value<std::string>(pieces_[i]);
        }
    }

    std::filesystem::path file_;
    std::vector<std::string> pieces_;
    std::vector<Result<std::string>> answers_;
    std::atomic<std::size_t> next_{0};
    std::vector<std::thread> threads_;
};

// Of the copy's schema only what this program makes stays: a trigger, view
// or table planted in the backup is dropped before the copy is opened for
// use (and its migrations run). The derived tables of a backup of this
// version stay as its triggers kept them where their scripts are this
// build's; any other is built afresh from the documents when it is opened.
Status drop_foreign_schema(const std::filesystem::path& file) {
    auto conn = TRY(db::open_plain_connection(file.string()));
    Status done = db::with_transaction(conn, [&]() -> Status { return db::drop_foreign_schema(conn); });
    db::close_connection(conn);
    return done;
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
// finds them there. The folders are made by the backup itself.
std::string files_folder_name(const company::TargetFolder& folder) { return folder.name() + ".files"; }

Status copy_stored_files_out(db::Database& db, const company::TargetFolder& folder) {
    std::vector<std::pair<std::string_view, std::vector<StoredFile>>> all;
    {
        auto g = db.lock();
        for (auto table : company::kStoredFileTables) all.emplace_back(table, TRY(stored_files(g.connection(), table)));
    }
    auto live = TRY(company::live_file(db));
    if (live.empty()) return {};  // a database in memory has no folder of files
    const std::filesystem::path data_dir = live.parent_path();
    files::Fd root;
    for (auto& [table, list] : all) {
        files::Fd into;
        for (const auto& f : list) {
            // Each file from its own place in this data folder, whatever the row kept.
            auto from = company::stored_file_home(data_dir, table, f.file_name);
            std::error_code ec;
            if (!from || !std::filesystem::is_regular_file(*from, ec)) continue;
            if (!root) root = TRY(fresh_folder(folder.fd(), files_folder_name(folder)));
            if (!into) into = TRY(fresh_folder(root.get(), std::string(table)));
            // Two rows of one name: the first file stays.
            if (::faccessat(into.get(), f.file_name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) continue;
            TRY(copy_synced_at(*from, into.get(), f.file_name.c_str()));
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

// The live file's pages copied by the engine into a new hidden partial
// file of `folder`, made readable by its owner alone before the engine
// writes a byte into it; a kill leaves no half-made file under the
// target's name. A page copy, not `VACUUM INTO`: rewriting every table and
// index took four times as long, for a file no smaller but by the free
// pages of the live one.
Status vacuum_to_partial(db::Database& db, company::TargetFolder& folder) {
    auto refuse = [](std::string_view why) { return fail(backup_failure(fmt::format("Backup failed: {}", why))); };
    std::filesystem::path source;
    {
        auto g = db.lock();
        auto p = live_path(g.connection());
        if (!p) return refuse(p.error().message);
        source = *p;
    }
    files::Fd fd(TRY(folder.make_partial()));
    auto copied = [&]() -> Status {
        auto from = db::open_plain_connection(source.string());
        if (!from) return fail(from.error());
        // The engine opens the partial by a path through the folder's handle.
        auto to = db::open_plain_connection(folder.partial_path());
        if (!to) return fail(to.error());
        Status done = copy_pages(from->handle(), to->handle());
        db::close_connection(*from);
        // The pages carry the live file's write-ahead mark: the copy is made
        // a file of its own, with no log beside it, as any tool expects.
        if (done) done = to->execute_batch("PRAGMA journal_mode = DELETE;");
        db::close_connection(*to);
        return done;
    }();
    struct stat st{};
    Status done = !copied ? Status(fail(copied.error()))
                  : ::fstat(fd.get(), &st) != 0 || st.st_size == 0
                      ? Status(fail(backup_failure("the folder changed while the backup was written")))
                  : ::fsync(fd.get()) != 0 ? Status(fail(backup_failure(std::strerror(errno))))
                                           : Status();
    fd.close();
    if (!done) return refuse(done.error().message);
    if (backup_hook()) backup_hook()();
    return {};
}

// The caller's target, refused when a file with content is there.
Result<company::TargetFolder> chosen_backup_target(db::Database& db, const std::filesystem::path& target) {
    auto folder = TRY(company::TargetFolder::chosen(db, target, "Backup failed"));
    struct stat st{};
    if (::fstatat(folder.fd(), folder.name().c_str(), &st, 0) == 0 && st.st_size > 0)
        return fail(backup_failure("Backup failed: output file already exists"));
    return folder;
}

Status place_backup(company::TargetFolder& folder) {
    if (!folder.place_as(folder.name())) {
        std::string why = errno == EEXIST ? "output file already exists" : std::strerror(errno);
        return fail(backup_failure(fmt::format("Backup failed: {}", why)));
    }
    return {};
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
    auto folder = TRY(chosen_backup_target(db, target));
    TRY(vacuum_to_partial(db, folder));
    return place_backup(folder);
}

Result<VerifiedBackupResult> create_verified_backup(db::Database& db, const std::filesystem::path& data_dir,
                                                    std::optional<std::time_t> at) {
    auto folder = data_dir / "backups";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(backup_failure(fmt::format("Failed to create backup directory: {}", ec.message())));
    // One at a time: what an earlier backup cut off left is cleared first,
    // never the partial of one still being written.
    static std::mutex one_at_a_time;
    std::lock_guard hold(one_at_a_time);
    company::clear_unfinished_backups(folder);
    std::time_t now = at.value_or(std::time(nullptr));
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::string stamp = fmt::format("accounting_backup_{:04}{:02}{:02}_{:02}{:02}{:02}", tm.tm_year + 1900,
                                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    auto into = TRY(company::TargetFolder::own(folder, stamp + ".db", "Backup failed"));
    TRY(vacuum_to_partial(db, into));
    // A second backup in the same second takes the next free name.
    std::filesystem::path path;
    for (int n = 1;; ++n) {
        std::string name = n == 1 ? stamp + ".db" : fmt::format("{}_{}.db", stamp, n);
        path = folder / name;
        if (into.place_as(name)) break;
        if (errno != EEXIST || n == 1000)
            return fail(backup_failure(fmt::format("Backup failed: {}", std::strerror(errno))));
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
    auto folder = TRY(chosen_backup_target(db, target));
    // The files' folder is the backup's own: one already there (or a link
    // in its place) would take the receipts where the backup never meant.
    struct stat st{};
    if (::fstatat(folder.fd(), files_folder_name(folder).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return fail(backup_failure(fmt::format("Backup failed: {} already exists", files_folder_name(folder))));
    TRY(vacuum_to_partial(db, folder));
    TRY(place_backup(folder));
    if (auto files = copy_stored_files_out(db, folder); !files)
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
    }
    // The backup is checked while its pages are copied: a damaged one is
    // refused before the live file is touched.
    BackupCheck check(backup);

    // The backup is copied beside the live file and made ready there, while
    // commands still use the live file; the live file is replaced only by a
    // rename of a whole, checked file, under the lock.
    auto staged = live.parent_path() / (".restore-" + live.filename().string());
    remove_quietly(staged);
    auto unstaged = [&](std::string why) -> Status {
        remove_quietly(staged);
        return fail(backup_failure(std::move(why)));
    };
    auto copied = copy_database(backup, staged);
    auto checked = check.finish();
    if (!checked || *checked != "ok")
        return unstaged(fmt::format("Invalid backup file: {}", checked ? *checked : checked.error().message));
    if (!copied) return unstaged(fmt::format("Failed to restore backup: {}", copied.error().message));
    restore_step(1);
    if (auto kept = drop_foreign_schema(staged); !kept)
        return unstaged(fmt::format("Invalid backup file: {}", kept.error().message));
    {
        // Migrated and given its derived tables on the copy, so a file the
        // program cannot open never takes the live file's place.
        auto opened = company::open_company_file(staged);
        if (!opened) return unstaged(fmt::format("Failed to open restored database: {}", opened.error().message));
    }
    if (auto synced = fsync_path(staged, O_RDONLY); !synced)
        return unstaged(fmt::format("Failed to restore backup: {}", synced.error().message));
    restore_step(2);
    auto g = db.lock();
    // Closing folds the log into the file, so nothing committed is left
    // outside it; a statement still open would keep the handle (and the
    // log) alive, and the close is refused.
    if (!db::close_connection_if_idle(g.connection()))
        return unstaged("Failed to restore backup: the company file is still in use");
    restore_step(3);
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
    restore_step(4);
    {
        files::Fd folder(::open(live.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A failed sync after the rename is done loses nothing now: the
        // restored books are in place either way.
        files::Renamed r{false, errno};
        if (folder) r = files::rename_synced(folder.get(), staged.filename().string(), live.filename().string());
        if (!r.done) return abandon(fmt::format("Failed to restore backup: {}", std::strerror(r.error)));
    }
    restore_step(5);
    restore_step(6);
    TRY(reopen_live());
    contain_stored_files(g.connection(), backup, live.parent_path());
    key.set(std::nullopt);
    return {};
}

}  // namespace corvanta::protection
