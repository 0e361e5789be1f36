#pragma once
// LIMIT and OFFSET of one page of a list, by the paging rule the list
// follows. A page counts from 1; without one the list gives its first page.
//
//     const db::PageWindow w = db::page_window(f.page, f.per_page, db::kListPages);
//     g->query_all("... LIMIT ?5 OFFSET ?6", read, ..., w.limit, w.offset);
#include <algorithm>
#include <cstdint>
#include <optional>

namespace corvanta::db {

struct PagePolicy {
    // What a negative per_page gives: every row from the offset on (the
    // engine's "no limit"), or an empty page.
    enum class NegativeSize { every_row, no_row };
    // How the offset, (page - 1) x per_page, is computed: in 64 bits, so a
    // far page lies past the end instead of wrapping round to another one;
    // or in 32-bit arithmetic that wraps, as the page computes it.
    enum class Offset { wide, wraps_32 };

    std::int32_t default_per_page;
    NegativeSize negative_size;
    Offset offset;
};

// Catalog, sales documents, local taxes.
inline constexpr PagePolicy kListPages{50, PagePolicy::NegativeSize::every_row, PagePolicy::Offset::wide};
// The bank register shows 100 transactions a page.
inline constexpr PagePolicy kBankTransactionPages{100, PagePolicy::NegativeSize::every_row, PagePolicy::Offset::wide};
// Employees, pay runs and tax payments.
inline constexpr PagePolicy kPayrollPages{50, PagePolicy::NegativeSize::every_row, PagePolicy::Offset::wraps_32};
// The journal: a page size below 1 gives an empty page.
inline constexpr PagePolicy kJournalPages{50, PagePolicy::NegativeSize::no_row, PagePolicy::Offset::wide};

struct PageWindow {
    std::int64_t limit;   // negative: no limit
    std::int64_t offset;  // never negative: a page of 0 or below is the first
};

inline PageWindow page_window(std::optional<std::int32_t> page, std::optional<std::int32_t> per_page,
                              const PagePolicy& policy) {
    std::int64_t limit = per_page.value_or(policy.default_per_page);
    if (limit < 0 && policy.negative_size == PagePolicy::NegativeSize::no_row) limit = 0;
    std::int64_t offset = 0;
    if (page) {
        if (policy.offset == PagePolicy::Offset::wide) offset = (std::int64_t{*page} - 1) * limit;
        else
            offset =
                static_cast<std::int32_t>((static_cast<std::uint32_t>(*page) - 1u) * static_cast<std::uint32_t>(limit));
    }
    return {limit, offset < 0 ? 0 : offset};
}

// How a page is read. The engine walks every row before an offset, so a page
// past the middle of its list is read from the list's far end instead: in
// the reverse order, from the smaller offset, and put back in order by the
// caller. The last page of a long list then costs what the first does.
struct PageRead {
    std::int64_t limit;   // negative: no limit
    std::int64_t offset;  // from the end when `from_end`
    bool from_end;
};

// The read of `w` over a list of `total` rows (as its filter counts them).
// The first page, and a page of every row, never need the count.
inline PageRead read_from_nearer_end(const PageWindow& w, std::int64_t total) {
    if (w.limit < 0 || w.offset == 0 || w.offset >= total) return {w.limit, w.offset, false};
    const std::int64_t rows = std::min(w.limit, total - w.offset);
    const std::int64_t from_end = total - w.offset - rows;
    if (from_end >= w.offset) return {w.limit, w.offset, false};
    return {rows, from_end, true};
}

// Whether a page needs its list's count to choose its end.
inline bool may_read_from_end(const PageWindow& w) { return w.limit >= 0 && w.offset > 0; }

}  // namespace corvanta::db
