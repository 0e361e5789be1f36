#pragma once
// The refusal to delete a row other rows still name.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta::references {

// Deletes row `id` with `delete_sql`, unless `references_sql` (the id as
// ?1) counts rows that still name it: then `refusal`, a validation error.
// The count and the delete run under one lock hold, in the caller's
// transaction, so nothing can come to name the row in between.
inline Status delete_unless_referenced(db::Database& db, const char* references_sql, const char* delete_sql,
                                       std::int64_t id, std::string_view refusal) {
    auto g = db.lock();
    auto refs = TRY(g->query_value<std::int64_t>(references_sql, id));
    if (refs > 0) return fail(AppError::business_rule(std::string(refusal)));
    TRY(g->execute(delete_sql, id));
    return {};
}

}  // namespace corvanta::references
