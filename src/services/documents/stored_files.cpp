#include "services/documents/stored_files.hpp"

#include "services/common/files.hpp"
#include "services/company/data_folder.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace corvanta::documents {

Status check_stored_path(db::Database& db, std::string_view table, const std::filesystem::path& path,
                         std::string_view wording) {
    auto live = company::live_file(db);
    if (!live || !company::in_stored_folder(live->parent_path(), table, path))
        return fail(AppError::io(fmt::format("{}: the file is not in the data folder", wording)).as_bare());
    return {};
}

void remove_stored_or_warn(db::Database& db, std::string_view table, const std::filesystem::path& path,
                           std::string_view what) {
    if (auto inside = check_stored_path(db, table, path, fmt::format("Failed to delete {} file", what)); !inside)
        std::fprintf(stderr, "Warning: %s\n", inside.error().message.c_str());
    else files::remove_or_warn(path, what);
}

AppError file_failure(std::string_view what, const std::string& why) {
    return AppError::io(fmt::format("{}: {}", what, why)).as_bare();
}

}  // namespace corvanta::documents
