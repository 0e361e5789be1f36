#include "services/company/data_folder.hpp"

#include "services/common/files.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace corvanta::company {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLockName = ".corvanta.lock";
constexpr std::string_view kStagingPrefix = ".restore-";
constexpr std::array<std::string_view, 4> kCompanions = {"", "-wal", "-shm", "-journal"};
// The folders whose files only the program itself writes.
constexpr std::array<std::string_view, 3> kOwnFolders = {"receipts", "attachments", "backups"};

fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) abs = p;
    fs::path out = fs::weakly_canonical(abs, ec);
    return ec ? abs.lexically_normal() : out;
}

void remove_with_companions(const fs::path& p) {
    std::error_code ec;
    for (auto tail : kCompanions) fs::remove(p.string() + std::string(tail), ec);
}

}  // namespace

Result<fs::path> live_file(db::Connection& c) {
    auto path = c.query_row("PRAGMA database_list", [](const db::Row& r) { return r.get<std::string>(2); });
    if (!path) return fail(path.error());
    return fs::path(*path);
}

Result<fs::path> live_file(db::Database& db) {
    auto g = db.lock();
    return live_file(g.connection());
}

bool same_file(const fs::path& a, const fs::path& b) {
    struct stat sa{}, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId&) const = default;
};

FileId id_of(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

// What `name` in the folder `dir` is, links followed; nothing when it is not there.
std::optional<FileId> id_at(int dir, const std::string& name) {
    struct stat st{};
    if (::fstatat(dir, name.c_str(), &st, 0) != 0) return std::nullopt;
    return id_of(st);
}

using files::Fd;

int open_folder(const fs::path& folder) {
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Whether the folder `dir` is one of `folders` or lies below one: its
// parents are walked up to the root by handle, so no name is read twice.
bool folder_within(int dir, const std::vector<FileId>& folders) {
    if (folders.empty()) return false;
    int cur = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    // Deeper than any real tree: a loop of bind mounts never ends the walk otherwise.
    for (int depth = 0; cur >= 0 && depth < 4096; ++depth) {
        Fd here(cur);
        struct stat st{};
        if (::fstat(here.get(), &st) != 0) return false;
        if (std::find(folders.begin(), folders.end(), id_of(st)) != folders.end()) return true;
        cur = ::openat(here.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat up{};
        if (cur >= 0 && (::fstat(cur, &up) != 0 || id_of(up) == id_of(st))) {  // the root
            ::close(cur);
            return false;
        }
    }
    if (cur >= 0) ::close(cur);
    return false;
}

std::string random_suffix() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 gen{std::random_device{}()};
    std::string out(6, 'X');
    for (auto& c : out) c = kChars[gen() % (sizeof kChars - 1)];
    return out;
}

// The refusal of a target in `dir` named `name`, or nothing.
std::optional<std::string_view> refusal(db::Database& db, int dir, const std::string& name) {
    struct stat st{};
    if (::fstatat(dir, name.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode)) return "not a regular file";
    constexpr std::string_view kOwn = "the file is one of the company file's own files";
    auto live = live_file(db);
    if (!live) return kOwn;  // the data folder cannot be named: nothing is written
    if (live->empty()) return std::nullopt;  // a database in memory has no files
    Fd data(open_folder(live->parent_path()));
    if (data.get() < 0) return kOwn;
    std::vector<std::string> own;
    const std::string base = live->filename().string();
    for (auto tail : kCompanions) {
        own.push_back(base + std::string(tail));
        own.push_back(std::string(kStagingPrefix) + base + std::string(tail));
    }
    own.emplace_back(kLockName);
    auto target = id_at(dir, name);
    const bool in_data_folder = id_at(dir, ".") == id_at(data.get(), ".");
    for (const auto& o : own) {
        if (in_data_folder && o == name) return kOwn;
        if (target && target == id_at(data.get(), o)) return kOwn;
    }
    std::vector<FileId> folders;
    for (auto f : kOwnFolders)
        if (auto id = id_at(data.get(), std::string(f))) folders.push_back(*id);
    if (folder_within(dir, folders)) return kOwn;
    return std::nullopt;
}

}  // namespace

bool lies_within(const fs::path& file, const fs::path& folder) {
    // Links in the file's own name are followed first: a link in the folder
    // to a file elsewhere is not inside it.
    fs::path f = resolved(file);
    struct stat st{};
    if (f.filename().empty() || ::stat(folder.c_str(), &st) != 0) return false;
    Fd dir(open_folder(f.parent_path()));
    return dir.get() >= 0 && folder_within(dir.get(), {id_of(st)});
}

TargetFolder::TargetFolder(int dir, std::string name, std::string_view wording)
    : dir_(dir), name_(std::move(name)), wording_(wording) {}

TargetFolder::TargetFolder(TargetFolder&& o) noexcept
    : dir_(std::exchange(o.dir_, -1)),
      name_(std::move(o.name_)),
      wording_(std::move(o.wording_)),
      partial_(std::exchange(o.partial_, {})),
      placed_(o.placed_) {}

TargetFolder::~TargetFolder() {
    if (dir_ < 0) return;
    if (!partial_.empty() && !placed_)
        for (auto tail : kCompanions) ::unlinkat(dir_, (partial_ + std::string(tail)).c_str(), 0);
    ::close(dir_);
}

AppError TargetFolder::failure(int err) const {
    return AppError::io(fmt::format("{}: {}", wording_, std::strerror(err))).as_bare();
}

Result<TargetFolder> TargetFolder::chosen(db::Database& db, const fs::path& target, std::string_view wording) {
    auto refuse = [&](std::string_view why) {
        return fail(AppError::io(fmt::format("{}: {}", wording, why)).as_bare());
    };
    // The folder is named once, links in it resolved; from here on only the
    // handle is used, and it is checked by what it is, not by its name.
    if (target.empty()) return refuse("no file was chosen");
    fs::path t = resolved(target);
    std::string name = t.filename().string();
    if (name.empty() || name == "." || name == "..") return refuse("not a regular file");
    int dir = open_folder(t.parent_path());
    if (dir < 0) return refuse(std::strerror(errno));
    TargetFolder folder(dir, std::move(name), wording);
    if (auto why = refusal(db, folder.fd(), folder.name())) return refuse(*why);
    return folder;
}

Result<TargetFolder> TargetFolder::own(const fs::path& folder, std::string name, std::string_view wording) {
    int dir = open_folder(folder);
    if (dir < 0) return fail(AppError::io(fmt::format("{}: {}", wording, std::strerror(errno))).as_bare());
    return TargetFolder(dir, std::move(name), wording);
}

Result<int> TargetFolder::make_partial() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Hidden, never taken for a verified backup; start-up clears one a kill left.
        std::string candidate = "." + name_ + ".part-" + random_suffix();
        int fd = ::openat(dir_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return fail(failure(errno));
        partial_ = std::move(candidate);
        placed_ = false;
        // Whatever the umask: the books' figures are the owner's alone.
        if (::fchmod(fd, 0600) != 0) {
            int err = errno;
            ::close(fd);
            return fail(failure(err));
        }
        return fd;
    }
    return fail(failure(EEXIST));
}

std::string TargetFolder::partial_path() const { return fmt::format("/proc/self/fd/{}/{}", dir_, partial_); }

bool TargetFolder::renamed(const files::Renamed& r) {
    placed_ = r.done;
    errno = r.error;
    return r.error == 0;
}

bool TargetFolder::replace_target() { return renamed(files::rename_synced(dir_, partial_, name_)); }

bool TargetFolder::place_as(const std::string& name) {
    auto r = files::rename_synced(dir_, partial_, name, RENAME_NOREPLACE);
    if (r.done || (r.error != EEXIST && r.error != EINVAL && r.error != ENOSYS && r.error != ENOTSUP))
        return renamed(r);
    // An empty file of that name is taken over (the engine writes into one as well).
    struct stat st{};
    if (::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_size > 0 || !S_ISREG(st.st_mode))) {
        errno = EEXIST;
        return false;
    }
    return renamed(files::rename_synced(dir_, partial_, name));
}

Result<StagedFile> StagedFile::open(db::Database& db, const fs::path& target, std::string_view wording) {
    TargetFolder folder = TRY(TargetFolder::chosen(db, target, wording));
    int fd = TRY(folder.make_partial());
    return StagedFile(std::move(folder), fd);
}

Result<StagedFile> StagedFile::in_own_folder(const fs::path& folder, std::string name, std::string_view wording) {
    TargetFolder target = TRY(TargetFolder::own(folder, std::move(name), wording));
    int fd = TRY(target.make_partial());
    return StagedFile(std::move(target), fd);
}

StagedFile::StagedFile(StagedFile&& o) noexcept
    : folder_(std::move(o.folder_)), fd_(std::exchange(o.fd_, -1)), err_(o.err_) {}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
}

Status StagedFile::write(std::string_view bytes) {
    for (std::size_t at = 0; !err_ && at < bytes.size();) {
        ssize_t n = ::write(fd_, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno != EINTR) err_ = errno;
        if (n > 0) at += static_cast<std::size_t>(n);
    }
    return status();
}

Status StagedFile::finish() {
    if (!err_ && ::fsync(fd_) != 0) err_ = errno;
    if (fd_ >= 0 && ::close(fd_) != 0 && !err_) err_ = errno;
    fd_ = -1;
    if (!err_ && !folder_.replace_target()) err_ = errno;
    return status();
}

Status StagedFile::status() const {
    if (err_) return fail(folder_.failure(err_));
    return {};
}

bool in_stored_folder(const fs::path& data_dir, std::string_view table, const fs::path& path) {
    return !path.empty() && lies_within(path, data_dir / std::string(table));
}

fs::path company_folder(const fs::path& data_dir) { return resolved(data_dir / "accounting.db").parent_path(); }

void clear_interrupted_copies(const fs::path& data_dir) {
    // The restore stages its copy beside the company file itself.
    remove_with_companions(company_folder(data_dir) / (std::string(kStagingPrefix) + "accounting.db"));
    clear_unfinished_backups(data_dir / "backups");
}

void clear_unfinished_backups(const fs::path& backups) {
    std::error_code ec;
    fs::directory_iterator it(backups, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with(".accounting_backup_") && name.find(".part-") != std::string::npos)
            remove_with_companions(it->path());
    }
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

Result<DataFolderLock> lock_data_folder(const fs::path& data_dir) {
    // Beside the company file as its links resolve: a second folder whose
    // "accounting.db" is a link to this one's meets the same lock.
    fs::path file = company_folder(data_dir) / kLockName;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(AppError::io(fmt::format("Failed to lock the company file in {}: {}",
                                             company_folder(data_dir).string(), std::strerror(errno)))
                        .as_bare());
    DataFolderLock lock(fd);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK)
            return fail(AppError::io("Corvanta is already running on this company file").as_bare());
        // A file system without locks: the program runs unguarded, as it
        // would have before the lock existed.
        break;
    }
    return lock;
}

}  // namespace corvanta::company
