#pragma once
// The data folder's own files (the company file and its companions, the
// program's lock, the stored receipt and attachment files) as the commands
// that write or read where a caller says must see them: never written over,
// never read from outside, and one program at a time on them.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "services/common/files.hpp"

#include <filesystem>
#include <string_view>
#include <utility>

namespace corvanta::company {

// The company file of the shared connection, as the engine names it.
Result<std::filesystem::path> live_file(db::Connection& c);
Result<std::filesystem::path> live_file(db::Database& db);

// Whether `a` and `b` name one file (through links too); false when
// either cannot be read.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `file`, links resolved, lies inside `folder`: the folders above
// it are compared with `folder` by what they are (device and inode), so a
// second path to the folder (a link, a bind mount) is inside it too.
bool lies_within(const std::filesystem::path& file, const std::filesystem::path& folder);

// The folder of a file to be written, opened once: every check and every
// write goes through this handle, never by the folder's name again, so a
// link flipped between the check and the write cannot send the file
// elsewhere. The file is written under a hidden partial name and renamed
// to its own when whole; a partial never placed is removed.
class TargetFolder {
public:
    // A target the caller chose: refused ("{wording}: {why}", bare) when it
    // exists and is not a regular file, or when it is one of the data
    // folder's own files or lies in one of its own folders.
    static Result<TargetFolder> chosen(db::Database& db, const std::filesystem::path& target, std::string_view wording);
    // A folder of the program's own (the verified backups'), unchecked.
    static Result<TargetFolder> own(const std::filesystem::path& folder, std::string name, std::string_view wording);

    TargetFolder(TargetFolder&& o) noexcept;
    TargetFolder& operator=(TargetFolder&&) = delete;
    ~TargetFolder();

    int fd() const { return dir_; }
    const std::string& name() const { return name_; }
    // "{wording}: {the system's error}", bare.
    AppError failure(int err) const;

    // A new, empty partial file beside the target, for its owner alone; its
    // descriptor, open for writing, is the caller's to close.
    Result<int> make_partial();
    // The partial as a path the engine can open: through the handle.
    std::string partial_path() const;
    // Renames the partial over the target. Both renames sync the folder
    // before they answer; false with errno set when either step failed.
    bool replace_target();
    // Renames the partial to `name` in the folder, never over a file there
    // unless it is empty; errno is EEXIST when the name is taken.
    bool place_as(const std::string& name);

private:
    TargetFolder(int dir, std::string name, std::string_view wording);
    bool renamed(const files::Renamed& r);
    int dir_ = -1;
    std::string name_;
    std::string wording_;
    std::string partial_;
    bool placed_ = false;
};

// A file written whole where the caller chose, through its TargetFolder:
// the target is never seen half-written, and is replaced only by a rename.
class StagedFile {
public:
    static Result<StagedFile> open(db::Database& db, const std::filesystem::path& target, std::string_view wording);
    // A file of the program's own folder (the window's state), unchecked.
    static Result<StagedFile> in_own_folder(const std::filesystem::path& folder, std::string name,
                                            std::string_view wording);
    StagedFile(StagedFile&& o) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    ~StagedFile();

    Status write(std::string_view bytes);
    // Owner-only, synced, then renamed over the target.
    Status finish();

private:
    StagedFile(TargetFolder folder, int fd) : folder_(std::move(folder)), fd_(fd) {}
    Status status() const;
    TargetFolder folder_;
    int fd_ = -1;
    int err_ = 0;
};

// Whether `path` lies in the data folder's own folder for `table`'s files
// ("receipts" or "attachments"), the only place such a file is read or
// removed from.
bool in_stored_folder(const std::filesystem::path& data_dir, std::string_view table, const std::filesystem::path& path);

// Removes what a backup or restore killed part-way left behind: the
// restore's staging copy beside the company file and the unfinished copies
// in the backups folder. Runs at start, under the program's lock.
void clear_interrupted_copies(const std::filesystem::path& data_dir);
// The unfinished copies alone, in the backups folder given; the verified
// backup clears them before it writes its own.
void clear_unfinished_backups(const std::filesystem::path& backups);

// The exclusive lock of one program on the data folder, held while the
// object lives (and by the system until the process ends).
class DataFolderLock {
public:
    DataFolderLock() = default;
    explicit DataFolderLock(int fd) : fd_(fd) {}
    DataFolderLock(DataFolderLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    DataFolderLock& operator=(DataFolderLock&& o) noexcept;
    ~DataFolderLock();

private:
    int fd_ = -1;
};

// The folder the data folder's "accounting.db" lies in once its links are
// resolved: where the engine keeps its log, and where the lock is taken.
std::filesystem::path company_folder(const std::filesystem::path& data_dir);

// "Corvanta is already running on this company file" while another
// program holds it; taken in the company file's own folder.
Result<DataFolderLock> lock_data_folder(const std::filesystem::path& data_dir);

}  // namespace corvanta::company
