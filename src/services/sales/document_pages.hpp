#pragma once
// One page of an invoice or estimate list. The engine walks every row
// before an offset, so a page past the middle of its list is read from the
// list's other end, in the reverse order, and put back in order.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "db/filtered_query.hpp"
#include "db/paging.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::sales::detail {

// A list's statements, before its filters' conditions: the rows' SELECT,
// ending in "WHERE 1=1", and the count's, with no WHERE (without a
// condition the engine counts the index's pages, not its rows); the
// documents' alias in both, and the columns of their date (the list's
// order, newest first) and number (searched).
struct DocumentList {
    std::string rows_head;
    std::string count_head;
    std::string alias;
    std::string date_column;
    std::string number_column;
};

// What a document list is filtered by: the page's filters, the search as
// its LIKE pattern, and the ids the search can match when they were found
// first (a JSON array the program wrote).
struct DocumentFilter {
    std::optional<std::string> status;
    std::optional<std::int64_t> customer_id;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    bool overdue_only = false;
    std::optional<std::string> pattern;
    std::optional<std::string> candidates;

    bool any() const { return status || customer_id || date_from || date_to || overdue_only || pattern || candidates; }
};

// Each filter given adds its fixed condition on the list's alias. A
// company-name search looks the customers up once instead of testing each
// document's customer row; the search's test runs on every row a path
// brings, the candidates included, so LIKE's own rule decides.
inline void add_document_conditions(sql::FilteredQuery& q, const DocumentList& list, const DocumentFilter& f) {
    const std::string& a = list.alias;
    if (f.status) q.add(fmt::format(" AND {}.status = ?", a), *f.status);
    if (f.customer_id) q.add(fmt::format(" AND {}.customer_id = ?", a), *f.customer_id);
    if (f.date_from) q.add(fmt::format(" AND {}.{} >= ?", a, list.date_column), *f.date_from);
    if (f.date_to) q.add(fmt::format(" AND {}.{} <= ?", a, list.date_column), *f.date_to);
    if (f.overdue_only) q.append(fmt::format(" AND {}.status = 'overdue'", a));
    if (f.candidates) q.add(fmt::format(" AND {}.id IN (SELECT value FROM json_each(?))", a), *f.candidates);
    if (f.pattern)
        q.add(fmt::format(" AND ({0}.{1} LIKE ? OR {0}.customer_id IN "
                          "(SELECT id FROM customers WHERE company_name LIKE ?))",
                          a, list.number_column),
              *f.pattern);
}

template <typename Read>
auto document_page(db::Connection& c, const DocumentList& list, const DocumentFilter& filter,
                   const db::PageWindow& window, Read&& read)
    -> Result<std::vector<typename std::invoke_result_t<Read&, const db::Row&>::value_type>> {
    db::PageRead page{window.limit, window.offset, false};
    if (db::may_read_from_end(window)) {
        sql::FilteredQuery count(filter.any() ? list.count_head + " WHERE 1=1" : list.count_head);
        add_document_conditions(count, list, filter);
        page = db::read_from_nearer_end(window, TRY(count.value<std::int64_t>(c)));
    }
    const char* order = page.from_end ? " ASC" : " DESC";
    sql::FilteredQuery rows(list.rows_head);
    add_document_conditions(rows, list, filter);
    rows.append(fmt::format(" ORDER BY {0}.{1}{2}, {0}.id{2}", list.alias, list.date_column, order));
    rows.add_page(page.limit, page.offset);
    auto out = TRY(rows.all(c, read));
    if (page.from_end) std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace corvanta::sales::detail
