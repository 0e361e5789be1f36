/*
 * Finds the file behind a stored row by the row's file name and the folder of the live file as it
 * is now, then hands back its path or removes it. Removal goes through the same lookup, so a name
 * the lookup refuses ends in a warning on stderr and nothing is deleted.
 */
#include "services/documents/stored_files.hpp"

#include "services/common/files.hpp"
#include "services/company/data_folder.hpp"
#include "services/company/stored_file_names.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace corvanta::documents {

Result<std::filesystem::path> stored_file(db::Database& db, std::string_view table, std::string_view file_name,
                                          std::string_view wording) {
    // A failed lookup of the live file and an empty path end in the same error as a refused name.
    auto live = company::live_file(db);
    if (live && !live->empty()) {
        auto folder = live->parent_path();
        auto home = company::stored_file_home(folder, table, file_name);
        if (home) return std::move(*home);
    }
    return fail(AppError::io(fmt::format("{}: the file is not in the data folder", wording)).as_bare());
}

void remove_stored_or_warn(db::Database& db, std::string_view table, std::string_view file_name,
                           std::string_view what) {
    auto home = stored_file(db, table, file_name, fmt::format("Failed to delete {} file", what));
    if (!home) std::fprintf(stderr, "Warning: %s\n", home.error().message.c_str());
    else files::remove_or_warn(*home, what);
}

AppError file_failure(std::string_view what, const std::string& why) {
    return AppError::io(fmt::format("{}: {}", what, why)).as_bare();
}

}  // namespace corvanta::documents
