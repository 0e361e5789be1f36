#include "services/sales/document_search.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string_view>

namespace corvanta::sales::detail {

namespace {

// Past this many documents a search may match, walking the list's order is
// the quicker way: the page fills long before the walk ends.
constexpr std::int64_t kSearchCandidatesMax = 1000;

// Whether the search index can narrow `pattern`: trigrams need a run of
// three characters that are no wildcard.
bool narrows_by_trigrams(std::string_view pattern) {
    std::size_t run = 0;
    for (char c : pattern) {
        run = c == '%' || c == '_' ? 0 : run + 1;
        if (run >= 3) return true;
    }
    return false;
}

}  // namespace

Result<std::optional<std::string>> search_candidates(db::Connection& c, const DocumentSearch& where,
                                                     const std::optional<std::string>& pattern) {
    if (!pattern || !narrows_by_trigrams(*pattern)) return std::nullopt;
    std::string ids = "[";
    std::int64_t found = 0;
    auto add = [&](const db::Row& r) -> Status {
        if (++found > kSearchCandidatesMax) return {};
        if (found > 1) ids += ',';
        ids += std::to_string(TRY(r.get<std::int64_t>(0)));
        return {};
    };
    TRY(c.query_each(
        fmt::format("SELECT rowid FROM {} WHERE {} LIKE ?1 LIMIT ?2", where.number_search, where.number_column), add,
        *pattern, kSearchCandidatesMax + 1));
    if (found <= kSearchCandidatesMax)
        TRY(c.query_each(fmt::format("SELECT id FROM {} WHERE customer_id IN "
                                     "(SELECT id FROM customers WHERE company_name LIKE ?1) LIMIT ?2",
                                     where.documents),
                         add, *pattern, kSearchCandidatesMax + 1 - found));
    if (found > kSearchCandidatesMax) return std::nullopt;
    return ids + "]";
}

}  // namespace corvanta::sales::detail
