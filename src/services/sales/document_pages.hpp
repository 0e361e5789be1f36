#pragma once
// One page of an invoice or estimate list. The engine walks every row
// before an offset, so a page past the middle of its list is read from the
// list's other end, in the reverse order, and put back in order.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "db/paging.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::sales::detail {

// A list's statements, before its filters' conditions: the rows' SELECT,
// ending in "WHERE 1=1", and the count's, with no WHERE (without a
// condition the engine counts the index's pages, not its rows), and the
// columns it is ordered by, newest first.
struct DocumentList {
    std::string rows_head;
    std::string count_head;
    std::string date_column;
    std::string id_column;
};

// `conditions` use ?1 to ?5 (the filters, bound in that order) and ?8 (the
// search's candidate ids, when there are some); ?6 and ?7 are LIMIT and
// OFFSET.
template <typename Read, typename... Filters>
auto document_page(db::Connection& c, const DocumentList& list, const std::string& conditions,
                   const db::PageWindow& window, const std::optional<std::string>& candidates, Read&& read,
                   const Filters&... filters)
    -> Result<std::vector<typename std::invoke_result_t<Read&, const db::Row&>::value_type>> {
    auto run = [&](const std::string& sql, auto&& map, std::int64_t limit, std::int64_t offset) {
        return candidates ? c.query_all(sql, map, filters..., limit, offset, *candidates)
                          : c.query_all(sql, map, filters..., limit, offset);
    };
    db::PageRead page{window.limit, window.offset, false};
    if (db::may_read_from_end(window)) {
        // The count's one row is limited by ?6 and ?7 too, so it takes the
        // list's parameters.
        const auto counted = TRY(run(
            list.count_head + (conditions.empty() ? "" : " WHERE 1=1" + conditions) + " LIMIT ?6 OFFSET ?7",
            [](const db::Row& r) -> Result<std::int64_t> { return r.get<std::int64_t>(0); }, -1, 0));
        page = db::read_from_nearer_end(window, counted.empty() ? 0 : counted.front());
    }
    const char* order = page.from_end ? " ASC" : " DESC";
    auto rows = TRY(run(list.rows_head + conditions + " ORDER BY " + list.date_column + order + ", " + list.id_column +
                            order + " LIMIT ?6 OFFSET ?7",
                        read, page.limit, page.offset));
    if (page.from_end) std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace corvanta::sales::detail
