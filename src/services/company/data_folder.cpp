#include "services/company/data_folder.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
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

bool lies_within(const fs::path& file, const fs::path& folder) {
    fs::path f = resolved(file), d = resolved(folder);
    auto [fi, di] = std::mismatch(f.begin(), f.end(), d.begin(), d.end());
    // Every part of the folder matched, and something of the file is left.
    for (auto rest = di; rest != d.end(); ++rest)
        if (!rest->empty()) return false;
    return fi != f.end();
}

Status check_write_target(db::Database& db, const fs::path& target, std::string_view wording) {
    auto refuse = [&](std::string_view why) {
        return fail(AppError::io(fmt::format("{}: {}", wording, why)).as_bare());
    };
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse("not a regular file");
    auto live = live_file(db);
    if (!live) return refuse(live.error().message);
    if (live->empty()) return {};  // a database in memory has no files
    fs::path dir = live->parent_path();
    std::vector<fs::path> own;
    for (auto tail : kCompanions) {
        own.push_back(live->string() + std::string(tail));
        own.push_back(dir / (std::string(kStagingPrefix) + live->filename().string() + std::string(tail)));
    }
    own.push_back(dir / kLockName);
    fs::path t = resolved(target);
    for (const auto& p : own)
        if (t == resolved(p) || same_file(target, p)) return refuse("the file is one of the company file's own files");
    for (auto folder : kOwnFolders)
        if (lies_within(target, dir / folder)) return refuse("the file is one of the company file's own files");
    return {};
}

bool in_stored_folder(const fs::path& data_dir, std::string_view table, const fs::path& path) {
    return !path.empty() && lies_within(path, data_dir / std::string(table));
}

fs::path partial_copy_template(const fs::path& target) {
    // Appended in place: GCC 12 at -O2 takes `"." + string + ...` for an
    // overlapping copy (-Werror=restrict) where there is none.
    std::string name = ".";
    name.append(target.filename().string()).append(".part-XXXXXX");
    return target.parent_path() / name;
}

void clear_interrupted_copies(const fs::path& data_dir) {
    remove_with_companions(data_dir / (std::string(kStagingPrefix) + "accounting.db"));
    std::error_code ec;
    fs::directory_iterator it(data_dir / "backups", ec), end;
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
    fs::path file = data_dir / kLockName;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(AppError::io(fmt::format("Failed to lock the company file: {}", std::strerror(errno))).as_bare());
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
