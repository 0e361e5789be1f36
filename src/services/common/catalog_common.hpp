#pragma once
// What the catalog's services share: the audit texts and
// the refusal to delete a row still named.
#include "core/error.hpp"
#include "core/json_write.hpp"
#include "db/connection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::sales::detail {

inline std::optional<std::int64_t> flag_param(std::optional<bool> v) {
    if (!v) return std::nullopt;
    return *v ? 1 : 0;
}

inline json::Value text_or_null(const std::optional<std::string>& v) {
    return v ? json::Value(*v) : json::Value(nullptr);
}

// The compact audit text of a few identifying fields; the object's keys
// come out in alphabetical order.
inline std::string audit_text(const json::Value& fields) { return json::to_text(fields); }

// Deletes row `id` with `delete_sql`, unless `references_sql` (the id as
// ?1) counts rows that still name it: then `refusal`, a validation error.
// The count and the delete run under one lock hold, in the caller's
// transaction, so nothing can come to name the row in between.
inline Status delete_unless_referenced(db::Database& db, const char* references_sql, const char* delete_sql,
                                       std::int64_t id, std::string_view refusal) {
    auto g = db.lock();
    auto refs = TRY(g->query_value<std::int64_t>(references_sql, id));
    if (refs > 0) return fail(AppError::validation(std::string(refusal)));
    TRY(g->execute(delete_sql, id));
    return {};
}

}  // namespace corvanta::sales::detail
