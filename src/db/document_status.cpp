/*
 * Turns a status test into SQL condition text, statuses quoted as literals in list order.
 */
#include "db/document_status.hpp"

#include <fmt/format.h>

namespace corvanta::document_status {

std::string StatusTest::of(std::string_view column) const {
    std::string list;
    // An empty list marks the first status, which takes no comma.
    for (std::string_view s : statuses) list += fmt::format("{}'{}'", list.empty() ? "" : ", ", s);
    return fmt::format("{} {}IN ({})", column, negated ? "NOT " : "", list);
}

}  // namespace corvanta::document_status
