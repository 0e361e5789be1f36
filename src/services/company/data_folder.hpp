#pragma once
// The data folder's own files (the company file and its companions, the
// program's lock, the stored receipt and attachment files) as the commands
// that write or read where a caller says must see them: never written over,
// never read from outside, and one program at a time on them.
#include "core/error.hpp"
#include "db/connection.hpp"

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

// Whether `file`, links resolved, lies inside `folder`.
bool lies_within(const std::filesystem::path& file, const std::filesystem::path& folder);

// Refuses a target the caller chose to write to when it exists and is not
// a regular file, or when it is one of the data folder's own files;
// "{wording}: {why}" with the reason, bare.
Status check_write_target(db::Database& db, const std::filesystem::path& target, std::string_view wording);

// Whether `path` lies in the data folder's own folder for `table`'s files
// ("receipts" or "attachments"), the only place such a file is read or
// removed from.
bool in_stored_folder(const std::filesystem::path& data_dir, std::string_view table, const std::filesystem::path& path);

// Removes what a backup or restore killed part-way left behind: the
// restore's staging copy beside the company file and the unfinished copies
// in the backups folder. Runs at start, under the program's lock.
void clear_interrupted_copies(const std::filesystem::path& data_dir);

// An unfinished copy's name beside `target`: hidden, never taken for a
// verified backup; "XXXXXX" is for mkstemp.
std::filesystem::path partial_copy_template(const std::filesystem::path& target);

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

// "Corvanta is already running on this company file" while another
// program holds it.
Result<DataFolderLock> lock_data_folder(const std::filesystem::path& data_dir);

}  // namespace corvanta::company
