#pragma once
// How an invoice or estimate list's search finds the few documents it can
// match before it sorts them, instead of testing every document in the
// list's order.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <optional>
#include <string>

namespace corvanta::sales::detail {

// Where one kind of document is found by number and by customer.
struct DocumentSearch {
    const char* documents;      // the table, with `customer_id`
    const char* number_search;  // its numbers' FTS5 trigram table
    const char* number_column;  // the number's column there
};

// The documents a search can match, as a JSON array of ids, when they are
// few enough to sort; none when the list's order should be walked (a
// pattern without three characters in a row, or too many matches). Over
// the cap the lookups stop early.
Result<std::optional<std::string>> search_candidates(db::Connection& c, const DocumentSearch& where,
                                                     const std::optional<std::string>& pattern);

}  // namespace corvanta::sales::detail
