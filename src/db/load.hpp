#pragma once
// Reading one record by its key. Only "no such row" is not-found: a read
// that fails (a damaged file, a table gone, a row that does not read)
// passes on as the database error it is, so a damaged company file never
// shows as a missing record.
//
//     return db::load_or_not_found<Vendor>(g.connection(), kSelectVendor, "Vendor", id);
#include "core/error.hpp"
#include "db/connection.hpp"
#include "db/record_rows.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace corvanta::db {

// "{what} {key} not found".
template <typename Key>
AppError not_found_error(std::string_view what, const Key& key) {
    return AppError::not_found(fmt::format("{} {} not found", what, key));
}

// The first row of `sql` (its one parameter `key`) through map(const Row&)
// -> Result<R>.
template <typename R, typename Key, typename Map>
Result<R> load_or_not_found(Connection& c, std::string_view sql, std::string_view what, const Key& key, Map&& map) {
    std::optional<R> row = TRY(c.query_optional(sql, std::forward<Map>(map), key));
    if (!row) return fail(not_found_error(what, key));
    return std::move(*row);
}

// The same, the row read as the record by its declared columns.
template <typename R, typename Key>
Result<R> load_or_not_found(Connection& c, std::string_view sql, std::string_view what, const Key& key) {
    return load_or_not_found<R>(c, sql, what, key, read_record<R>);
}

// How a refusal is shown: after its kind's prefix, or as its bare text.
enum class Shown { with_kind, bare };

// "{what} ID required" for a record that comes to be changed without its id.
inline Status require_id(const std::optional<std::int64_t>& id, std::string_view what, Shown shown = Shown::with_kind) {
    if (id) return {};
    std::string text = fmt::format("{} ID required", what);
    AppError e = AppError::validation(std::move(text));
    return fail(shown == Shown::bare ? std::move(e).as_bare() : std::move(e));
}

}  // namespace corvanta::db
