#include "support/company_template.hpp"

#include "app/startup.hpp"
#include "db/connection.hpp"
#include "db/derived_schema.hpp"
#include "db/migrations.hpp"
#include "services/company/company_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace corvanta::db {
std::string_view seed_state_tax_2026();  // generated from src/db/seed
std::string_view seed_federal_payroll();
}  // namespace corvanta::db

namespace corvanta::test {
// Where the templates are kept: the test program's build folder.
extern const char* const kCompanyTemplateDir;

namespace {

namespace fs = std::filesystem;

std::string_view kind_name(CompanyTemplate kind) { return kind == CompanyTemplate::opened ? "opened" : "started"; }

// FNV-1a: the same text gives the same key in every run, unlike std::hash.
std::uint64_t fnv1a(std::uint64_t h, std::string_view text) {
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return (h ^ 0xff) * 1099511628211ull;  // ends each text, so "ab"+"c" differs from "a"+"bc"
}

// The program's own file (its size and time: a rebuild is a new key, so
// code that fills the file differently cannot meet an old template) and
// everything it writes into a new file.
std::string template_stem(CompanyTemplate kind) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    struct stat st{};
    if (ec || ::stat(exe.c_str(), &st) != 0) throw std::runtime_error("cannot find the test program's own file");
    std::uint64_t h = 1469598103934665603ull;
    for (std::string_view s : db::migration_scripts()) h = fnv1a(h, s);
    for (std::string_view s : db::derived_scripts()) h = fnv1a(h, s);
    h = fnv1a(h, db::seed_state_tax_2026());
    h = fnv1a(h, db::seed_federal_payroll());
    h = fnv1a(h, fmt::format("{} {} {}", st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    return fmt::format("{}-{}-{:016x}", kind_name(kind), exe.filename().string(), h);
}

void checkpoint(db::Database& database) {
    auto g = database.lock();
    if (auto r = g->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"); !r)
        throw std::runtime_error("checkpoint of the new company file failed: " + r.error().message);
}

// An exclusive lock on a file, held for the object's life.
class FileLock {
public:
    explicit FileLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path.string());
    }
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// The template's path, made first if this build has none yet.
fs::path template_file(CompanyTemplate kind) {
    const fs::path dir = kCompanyTemplateDir;
    const std::string stem = template_stem(kind);
    const fs::path file = dir / (stem + ".db");
    std::error_code ec;
    if (fs::exists(file, ec)) return file;
    fs::create_directories(dir);
    // One process makes it while the others wait; they then find it made.
    const std::string program_prefix = stem.substr(0, stem.rfind('-') + 1);
    FileLock lock(dir / (program_prefix + "lock"));
    if (fs::exists(file, ec)) return file;
    std::string work = (dir / "making-XXXXXX").string();
    if (!::mkdtemp(work.data())) throw std::runtime_error("cannot make a folder in " + dir.string());
    make_fresh_company_file(kind, work);
    // Renamed into place whole: a reader never sees half a file.
    fs::rename(fs::path(work) / "accounting.db", file);
    fs::remove_all(work, ec);
    // An earlier build's template of this program is of no more use.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(program_prefix) && name.ends_with(".db") && entry.path() != file)
            fs::remove(entry.path(), ec);
    }
    return file;
}

}  // namespace

void make_fresh_company_file(CompanyTemplate kind, const std::filesystem::path& folder) {
    const fs::path file = folder / "accounting.db";
    if (kind == CompanyTemplate::opened) {
        auto d = company::open_company_file(file);
        if (!d) throw std::runtime_error("cannot make a company file: " + d.error().message);
        checkpoint(**d);
    } else {
        auto s = app::setup_app(folder);
        if (!s) throw std::runtime_error("cannot start on a new data folder: " + s.error().message);
        checkpoint(*(*s)->get<db::Database>());
    }
    // Closed with the last connection: the engine folds in and removes the
    // -wal and -shm files, so the one file holds everything.
}

void copy_company_template(CompanyTemplate kind, const std::filesystem::path& file) {
    fs::copy_file(template_file(kind), file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace corvanta::test
