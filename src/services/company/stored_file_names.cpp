/*
 * Builds the path of a stored file from the data folder, the table's name and the row's plain file
 * name, and rewrites the rows whose kept path differs. The lookup also checks where links lead;
 * the rewrite compares text in SQL alone and does not look at the files.
 */
#include "services/company/stored_file_names.hpp"

#include "services/company/data_folder.hpp"

#include <fmt/format.h>

namespace corvanta::company {

bool plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> stored_file_home(const std::filesystem::path& data_dir, std::string_view table,
                                                      std::string_view file_name) {
    if (!plain_file_name(file_name)) return std::nullopt;
    auto home = data_dir / std::string(table) / std::string(file_name);
    if (!in_stored_folder(data_dir, table, home)) return std::nullopt;
    return home;
}

Status rehome_stored_files(db::Connection& c, const std::filesystem::path& data_dir) {
    for (auto table : kStoredFileTables) {
        // The same test of a plain name as plain_file_name, in SQL.
        const std::string elsewhere =
            fmt::format("FROM {} WHERE file_path IS NOT ?1 || file_name AND file_name NOT IN ('', '.', '..') "
                        "AND instr(file_name, '/') = 0",
                        table);
        // The trailing slash lets ?1 || file_name give the whole path: "/data/receipts/" and
        // "a.pdf" make "/data/receipts/a.pdf". IS NOT counts a null file_path as differing, so it
        // is filled in; a row with a null file_name is left alone.
        const std::string folder = (data_dir / std::string(table)).string() + "/";
        // Asked first, so that a file opened read-only is written to only
        // when it has moved.
        if (!TRY(c.query_value<std::int64_t>("SELECT EXISTS (SELECT 1 " + elsewhere + ")", folder))) continue;
        TRY(c.execute(
            fmt::format("UPDATE {} SET file_path = ?1 || file_name WHERE rowid IN (SELECT rowid {})", table, elsewhere),
            folder));
    }
    return {};
}

}  // namespace corvanta::company
