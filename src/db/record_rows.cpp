/*
 * Words the database errors that read_record returns when a row does not fit its record's
 * declaration.
 */
#include "db/record_rows.hpp"

namespace corvanta::db::detail {

AppError missing_column_error(std::string_view record, std::string_view column) {
    return AppError::database(fmt::format("Query for {} has no column `{}`", record, column));
}

// read_column comes here only for an enumeration with neither from_stored nor stored_fallback.
AppError stored_enum_error(std::string_view record, std::string_view column, std::string_view text) {
    return AppError::database(fmt::format("Invalid {} value in column `{}` of {}", text, column, record));
}

}  // namespace corvanta::db::detail
