#include "services/company/company_file.hpp"

#include "db/derived_schema.hpp"
#include "db/money_sum.hpp"
#include "services/company/data_folder.hpp"
#include "services/company/stored_file_names.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace corvanta::company {

void keep_private(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    fs::permissions(path, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, ec);
    if (ec) {
        std::string line =
            fmt::format("Warning: Failed to restrict permissions of {}: {}\n", path.string(), ec.message());
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

namespace {

// A file its owner has made read-only stays so, whoever runs the program:
// it is opened for reading alone and its mode is left as it is.
bool made_read_only(const std::filesystem::path& file) {
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 && ((st.st_mode & S_IWUSR) == 0 || ::access(file.c_str(), W_OK) != 0);
}

// The engine's name for the file opened for reading alone.
std::string read_only_name(const std::filesystem::path& file) {
    std::string out = "file:";
    for (char c : std::filesystem::absolute(file).string()) {
        if (c == '%' || c == '?' || c == '#') out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        else out += c;
    }
    return out + "?mode=ro";
}

}  // namespace

Result<std::shared_ptr<db::Database>> open_company_file(const std::filesystem::path& file,
                                                        const db::StepProgress& progress) {
    // The engine takes an empty file for a new database and would make a
    // new company in it: a company file that is there holds the books, so
    // an empty one lost them, as a cut-off one did.
    struct stat st{};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        return fail(AppError::database("the company file is empty, so it is damaged; restore it from a backup",
                                       SQLITE_CORRUPT));
    const bool read_only = made_read_only(file);
    // Made owner-only before the engine opens it: the engine gives its -wal
    // and -shm the file's own rights.
    int fd = read_only ? -1 : ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    auto db = TRY(db::open_database(read_only ? read_only_name(file) : file.string()));
    if (!read_only)
        for (const char* suffix : {"", "-wal", "-shm"}) keep_private(file.string() + suffix);
    // A function of the connection, not of the file, so no script can make
    // it: the ledger's exact sums, which the reports' queries call.
    TRY(money_sum::register_function(*db));
    // The indexes and derived tables beside the schema; a file from before
    // them (or a restored backup) gets them built here.
    {
        auto g = db->lock();
        TRY(db::apply_derived_schema(g.connection(), progress));
        // A data folder moved or copied elsewhere: its rows name their files here again.
        auto live = TRY(live_file(g.connection()));
        // The files are found by their names whatever the rows say, so a
        // file that cannot be written to (read-only) only warns.
        if (!live.empty())
            if (auto home = rehome_stored_files(g.connection(), live.parent_path()); !home) {
                std::string line =
                    fmt::format("Warning: Failed to update the stored files' paths: {}\n", home.error().message);
                std::fwrite(line.data(), 1, line.size(), stderr);
            }
    }
    return db;
}

bool is_read_only(db::Database& db) {
    auto g = db.lock();
    return sqlite3_db_readonly(g.connection().handle(), "main") == 1;
}

}  // namespace corvanta::company
