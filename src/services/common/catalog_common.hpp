#pragma once
// What the catalog's services share: search patterns, the audit texts and the one shape of an audited change.
#include "core/error.hpp"
#include "core/json_write.hpp"
#include "db/audit.hpp"
#include "db/connection.hpp"
#include "db/transaction.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace corvanta::sales::detail {

// "%text%": the text's own % and _ stay wildcards; absent stays absent.
inline std::optional<std::string> contains_pattern(const std::optional<std::string>& search) {
    if (!search) return std::nullopt;
    return "%" + *search + "%";
}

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

// Runs `write` (-> Status) on row `id` of `table` and writes its audit row,
// in one transaction under the database lock. A failed audit write is
// dropped and never fails the change, unless the engine ended the whole
// transaction with it.
template <typename Write>
Status audited_write(db::Database& db, std::string_view table, std::int64_t id, std::string_view action,
                     const std::optional<std::string>& old_values, const std::optional<std::string>& new_values,
                     Write&& write) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        TRY(write());
        return db::write_audit_log(g.connection(), table, id, action, old_values, new_values);
    });
}

// Stores a new row with `insert` (-> Result<id>) and writes its INSERT audit
// row, in one transaction; gives the new id.
template <typename Insert>
Result<std::int64_t> audited_insert(db::Database& db, std::string_view table, const std::string& new_values,
                                    Insert&& insert) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        std::int64_t id = TRY(insert());
        TRY(db::write_audit_log(g.connection(), table, id, "INSERT", std::nullopt, new_values));
        return id;
    });
}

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
