#pragma once
// Files on disk, from outside or kept beside the company file: whole-file
// reads (a file from outside only up to a limit) and writes, generated
// names, and the name parts that decide a stored name's extension and a
// file's media type. Failures are the system's own error text; the callers
// word the message around it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvanta::files {

// A new random version-4 UUID, lower-case and hyphenated (36 characters).
std::string new_uuid();

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path);

struct FileTooLarge {
    std::uint64_t size;
};
// A file from outside: opened without blocking (a FIFO never holds the
// call), refused unless it is a regular file ("not a regular file"), and
// read only when it holds at most `limit` bytes (FileTooLarge otherwise).
std::expected<std::vector<std::uint8_t>, std::variant<std::string, FileTooLarge>> read_regular_file_within(
    const std::filesystem::path& path, std::uint64_t limit);
// The same with a file past the limit as plain failure text.
std::expected<std::vector<std::uint8_t>, std::string> read_regular_file(const std::filesystem::path& path,
                                                                        std::uint64_t limit);
// Creates or replaces the file with exactly these bytes.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes);
// Creates the folder with any missing parents; an existing one is fine.
std::expected<void, std::string> create_folder(const std::filesystem::path& path);
std::expected<void, std::string> remove_file(const std::filesystem::path& path);

// The one owner of an open descriptor: closed when it goes (-1: none).
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up, unclosed.
    int release();
    // Closes it now; the errno of a failed close, else 0.
    int close();

private:
    int fd_ = -1;
};

// Renames `from` to `to`, both names in the folder `dir`, then syncs the
// folder: a file renamed into place is on the disk under its new name when
// this returns (a power cut before the folder's sync can leave the old name
// alone). `flags` are renameat2's (RENAME_NOREPLACE: never over a file
// there). `error` is the errno of the rename, or of the sync after a rename
// that was `done`.
struct Renamed {
    bool done = false;
    int error = 0;
};
Renamed rename_synced(int dir, const std::string& from, const std::string& to, unsigned flags = 0);
// Removes a file whose row is already gone; a failure (a file already
// removed by hand among others) only writes "Warning: Failed to delete
// {what} file: {why}" to standard error.
void remove_or_warn(const std::filesystem::path& path, std::string_view what);

// The path as UTF-8 text, a byte that text cannot hold read as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The part of an uploaded name after its last "/": the page's name never
// brings a folder into a stored name.
std::string_view last_name_part(std::string_view name);

// The text after the last "." of a name, when the name has a "." that is
// not its first character (a name ending in "." has the empty extension).
std::optional<std::string_view> name_extension(std::string_view name);

std::string ascii_lower(std::string_view text);

}  // namespace corvanta::files
