#pragma once
// What the catalog's services share: paging of list filters, search
// patterns, the audit texts and the one shape of an audited change.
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

// LIMIT and OFFSET of a list page. The offset is computed in 64 bits, so a
// huge page number asks for an empty page instead of wrapping round to
// some other one; a page of 0 or below is the first. A per-page of 0 gives
// no rows, a negative one every row (the engine's "no limit").
struct PageWindow {
    std::int64_t limit;
    std::int64_t offset;
};

inline PageWindow page_window(std::optional<std::int32_t> page, std::optional<std::int32_t> per_page) {
    std::int64_t limit = per_page.value_or(50);
    std::int64_t offset = page ? (static_cast<std::int64_t>(*page) - 1) * limit : 0;
    return {limit, offset < 0 ? 0 : offset};
}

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

// Writes one audit row inside the change's transaction. A failed write is
// dropped and never fails the change, unless the engine ended the whole
// transaction with it.
inline Status write_audit(db::Database& db, std::string_view table, std::int64_t id, std::string_view action,
                          std::optional<std::string> old_values, std::optional<std::string> new_values) {
    auto g = db.lock();
    return db::write_audit_log(g.connection(), table, id, action, old_values, new_values);
}

// Runs `change` (-> Result<T>) and then `audit` (given the change's value,
// if any; -> Status) in one transaction under the database lock.
template <typename Change, typename Audit>
auto audited_change(db::Database& db, Change&& change, Audit&& audit) -> std::invoke_result_t<Change&> {
    using R = std::invoke_result_t<Change&>;
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> R {
        if constexpr (std::is_void_v<typename R::value_type>) {
            TRY(change());
            TRY(audit());
            return {};
        } else {
            auto value = TRY(change());
            TRY(audit(value));
            return value;
        }
    });
}

}  // namespace corvanta::sales::detail
