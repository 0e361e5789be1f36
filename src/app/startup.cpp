#include "app/startup.hpp"

#include "core/utf8.hpp"
#include "db/connection.hpp"
#include "services/company/company_file.hpp"
#include "services/company/data_folder.hpp"
#include "services/payroll_tax/state_tax_seed.hpp"

#include <fmt/format.h>

#include <sys/statvfs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace corvanta::app {

std::filesystem::path data_folder(const char* appdata, const char* xdg_data_home, const char* home) {
    namespace fs = std::filesystem;
    // Set but empty counts as unset: the books never land in whatever
    // folder the program was started from.
    if (appdata && *appdata && utf8::is_valid(appdata)) {
        // Joining keeps exactly one separator.
        return fs::path(appdata) / "Corvanta";
    }
    if (xdg_data_home && *xdg_data_home && utf8::is_valid(xdg_data_home)) return fs::path(xdg_data_home) / "Corvanta";
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "Corvanta";
}

std::filesystem::path data_folder_from_env() {
    return data_folder(std::getenv("APPDATA"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::filesystem::path config_folder_from_env() {
    namespace fs = std::filesystem;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fs::path base =
        (xdg && *xdg) ? fs::path(xdg) : fs::path(std::getenv("HOME") ? std::getenv("HOME") : ".") / ".config";
    return base / std::string(kIdentifier);
}

Status create_data_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        return fail(
            AppError::io(fmt::format("Failed to create app data dir {}: {}", dir.string(), ec.message())).as_bare());
    return {};
}

company::DataFolderLock hold_data_folder(const std::filesystem::path& dir) {
    auto lock = company::lock_data_folder(dir);
    if (!lock) fatal(lock.error().display());
    return std::move(*lock);
}

namespace {

// A file that is there but does not begin as every database does (a text
// file named accounting.db): said as such, not as the engine's failure to
// read a version from it. An empty file the open refuses as damaged.
Status refuse_what_is_no_database(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) == 0 || ec) return {};
    constexpr std::string_view kHeader{"SQLite format 3\0", 16};
    std::string head(kHeader.size(), '\0');
    std::ifstream in(file, std::ios::binary);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (!in && !in.eof()) return {};  // unreadable: the engine says why
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head == kHeader) return {};
    return fail(AppError::database(fmt::format("{} is not a company file: move it aside, or put a company file in its "
                                               "place, and start {} again",
                                               file.string(), kProductName)));
}

}  // namespace

Result<std::shared_ptr<States>> setup_app(const std::filesystem::path& data_dir, const db::StepProgress& progress) {
    // The books and the bank feed's credentials are the user's alone.
    company::keep_private(data_dir);
    company::clear_interrupted_copies(data_dir);
    TRY(refuse_what_is_no_database(data_dir / "accounting.db"));
    auto db = TRY(company::open_company_file(data_dir / "accounting.db", progress));
    // A failed seed leaves the file as it was; the program runs without the
    // built-in tables and the next start tries again.
    if (auto seeded = payroll_tax::seed_default_tax_data(*db); !seeded) {
        std::string line = fmt::format("Warning: Failed to seed default data: {}\n", seeded.error().display());
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    auto states = std::make_shared<States>();
    states->manage<db::Database>(std::move(db));
    states->manage(std::make_shared<SessionKey>());
    states->manage(std::make_shared<AuthSession>());
    states->manage(std::make_shared<AppDataDir>(AppDataDir{data_dir}));
    return states;
}

bool disk_is_full(const std::filesystem::path& folder) {
    struct statvfs st{};
    // Less room than a few of the engine's pages: nothing can be written.
    return ::statvfs(folder.c_str(), &st) == 0 && st.f_bavail * st.f_frsize < std::uint64_t{64} * 1024;
}

std::string database_failure_text(const AppError& error, const std::filesystem::path& data_dir, bool disk_full) {
    // The engine reports a full disk as whatever write it was making.
    const bool io = error.message.find("I/O") != std::string::npos ||
                    error.message.find("disk is full") != std::string::npos ||
                    error.message.find("unable to open") != std::string::npos;
    if (disk_full && io)
        return fmt::format("Failed to initialize database: the disk holding {} is full; free some space and start "
                           "{} again",
                           data_dir.string(), kProductName);
    return "Failed to initialize database: " + error.message;
}

namespace {

std::function<void(std::string_view)>& fatal_notice() {
    static std::function<void(std::string_view)> notice;
    return notice;
}

}  // namespace

void set_fatal_notice(std::function<void(std::string_view)> notice) { fatal_notice() = std::move(notice); }

void fatal(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (fatal_notice()) fatal_notice()(message);
    std::_Exit(1);
}

}  // namespace corvanta::app
