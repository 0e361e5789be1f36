#pragma once
// Opening the company file for use: the database with its migrations, then
// the derived data the services keep beside the schema. Start-up (and any
// later reopening, such as a restore) goes through here.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <filesystem>
#include <memory>

namespace corvanta::company {

Result<std::shared_ptr<db::Database>> open_company_file(const std::filesystem::path& file);

}  // namespace corvanta::company
