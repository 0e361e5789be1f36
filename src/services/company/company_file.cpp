#include "services/company/company_file.hpp"

#include "db/derived_schema.hpp"
#include "db/money_sum.hpp"
#include "services/company/data_folder.hpp"
#include "services/company/stored_file_names.hpp"

#include <fcntl.h>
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

Result<std::shared_ptr<db::Database>> open_company_file(const std::filesystem::path& file) {
    // Made owner-only before the engine opens it: the engine gives its -wal
    // and -shm the file's own rights.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    auto db = TRY(db::open_database(file.string()));
    for (const char* suffix : {"", "-wal", "-shm"}) keep_private(file.string() + suffix);
    // A function of the connection, not of the file, so no script can make
    // it: the ledger's exact sums, which the reports' queries call.
    TRY(money_sum::register_function(*db));
    // The indexes and derived tables beside the schema; a file from before
    // them (or a restored backup) gets them built here.
    {
        auto g = db->lock();
        TRY(db::apply_derived_schema(g.connection()));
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

}  // namespace corvanta::company
