/*
 * Moves whole files between disk and byte vectors, and handles descriptors, renames and the text
 * of file names. Failures come back as values carrying the system's error text or an errno. The
 * reader with a size limit does the work for the plain-text variant, which only turns its two
 * kinds of error into one string. The name helpers return views into the caller's text, so that
 * text must outlive them.
 */
#include "services/common/files.hpp"

#include "core/utf8.hpp"

#include <uuid/uuid.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace corvanta::files {

namespace {

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

}  // namespace

std::string new_uuid() {
    uuid_t u;
    uuid_generate_random(u);
    // 36 characters and the terminating NUL that uuid_unparse_lower writes.
    char text[37];
    uuid_unparse_lower(u, text);
    return text;
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path) {
    std::error_code ec;
    // On Linux a directory can be opened for reading and fails only at the read, so it is refused
    // here by name.
    if (std::filesystem::is_directory(path, ec)) return std::unexpected(errno_text(EISDIR));
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(errno_text(errno ? errno : ENOENT));
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes;
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), size);
        if (in.gcount() != size) return std::unexpected(errno_text(errno ? errno : EIO));
    }
    return bytes;
}

std::expected<std::vector<std::uint8_t>, std::variant<std::string, FileTooLarge>> read_regular_file_within(
    const std::filesystem::path& path, std::uint64_t limit) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(errno_text(errno));
    // Closes the descriptor on every return below, the early failures included.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st{};
    // Asks the open descriptor, not the path, so the file checked is the one read even if the path
    // is replaced meanwhile.
    if (fstat(fd, &st) != 0) return std::unexpected(errno_text(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit) return std::unexpected(FileTooLarge{size});
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    // A file that grows while it is read is read up to the size it had.
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno_text(errno));
        // The file shrank since fstat: the loop ends early and the resize below drops the unread
        // tail of zeros.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> read_regular_file(const std::filesystem::path& path,
                                                                        std::uint64_t limit) {
    auto bytes = read_regular_file_within(path, limit);
    if (bytes) return std::move(*bytes);
    if (auto* text = std::get_if<std::string>(&bytes.error())) return std::unexpected(std::move(*text));
    return std::unexpected(std::string("the file is too large"));
}

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes) {
    // Stream operations need not set errno on failure, so a value left by an earlier call would
    // otherwise be reported as the cause.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(errno_text(errno ? errno : EIO));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a full disk may show only here; the stream is tested
    // after it for that reason.
    out.close();
    if (!out) return std::unexpected(errno_text(errno ? errno : EIO));
    return {};
}

std::expected<void, std::string> create_folder(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return std::unexpected(ec.message());
    return {};
}

std::expected<void, std::string> remove_file(const std::filesystem::path& path) {
    std::error_code ec;
    // remove returns false without an error code when nothing was there, which is reported as
    // ENOENT.
    if (!std::filesystem::remove(path, ec)) return std::unexpected(ec ? ec.message() : errno_text(ENOENT));
    return {};
}

Fd& Fd::operator=(Fd&& o) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &o) {
        close();
        fd_ = o.release();
    }
    return *this;
}

Fd::~Fd() { close(); }

int Fd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

int Fd::close() {
    if (fd_ < 0) return 0;
    // release sets fd_ to -1 before the close, so even a failed close is not tried again by the
    // destructor, when the number may already belong to another file.
    int rc = ::close(release());
    return rc == 0 ? 0 : errno;
}

Renamed rename_synced(int dir, const std::string& from, const std::string& to, unsigned flags) {
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), flags) != 0) return {false, errno};
    // From here the rename has happened, so a failed sync still reports done as true, with its
    // errno.
    while (::fsync(dir) != 0)
        if (errno != EINTR) return {true, errno};
    return {true, 0};
}

void remove_or_warn(const std::filesystem::path& path, std::string_view what) {
    if (auto removed = remove_file(path); !removed)
        std::fprintf(stderr, "Warning: Failed to delete %.*s file: %s\n", static_cast<int>(what.size()), what.data(),
                     removed.error().c_str());
}

std::string path_text(const std::filesystem::path& path) { return utf8::to_valid(path.native()); }

std::string_view last_name_part(std::string_view name) {
    auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::optional<std::string_view> name_extension(std::string_view name) {
    auto dot = name.rfind('.');
    // "scan.tar.gz" gives "gz", "scan." gives empty text, and ".profile" and "scan" give none. A
    // "/" is not looked for, so a name with folders goes through last_name_part first.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace corvanta::files
