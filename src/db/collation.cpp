/*
 * Orders two texts for SQLite by walking them side by side until the first difference decides.
 * Where both stand at a digit, whole runs are compared; otherwise one character from each is
 * decoded and folded. Texts may compare equal with different bytes, through ASCII case or
 * ill-formed input.
 */
#include "db/collation.hpp"

#include "core/utf8.hpp"

#include <cstring>

namespace corvanta::db {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digit_run_end(std::string_view s, std::size_t i) {
    while (i < s.size() && is_digit(s[i])) ++i;
    return i;
}

char32_t fold_ascii(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Compares the digit runs a[ia, ea) and b[ib, eb) by value, then by their
// written length (fewer leading zeros first). Runs of any length: no
// conversion to a number, so nothing overflows.
int compare_runs(std::string_view a, std::size_t ia, std::size_t ea, std::string_view b, std::size_t ib,
                 std::size_t eb) {
    std::size_t za = ia, zb = ib;
    while (za < ea && a[za] == '0') ++za;
    while (zb < eb && b[zb] == '0') ++zb;
    std::size_t la = ea - za, lb = eb - zb;
    // With leading zeros skipped, the longer run is the larger number: "10" beats "9". An all-zero
    // run has length 0 here.
    if (la != lb) return la < lb ? -1 : 1;
    if (int c = std::memcmp(a.data() + za, b.data() + zb, la)) return c < 0 ? -1 : 1;
    // This settles ties before any later text is seen, so "a7c" sorts before "a007b".
    std::size_t ra = ea - ia, rb = eb - ib;
    if (ra != rb) return ra < rb ? -1 : 1;
    return 0;
}

}  // namespace

// An index using this collation is stored in this order, so changing any result means rebuilding
// it.
int naturalsort_compare(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    for (;;) {
        if (i == a.size()) return j == b.size() ? 0 : -1;
        if (j == b.size()) return 1;
        // A digit against a non-digit is compared by code point below.
        if (is_digit(a[i]) && is_digit(b[j])) {
            std::size_t ea = digit_run_end(a, i), eb = digit_run_end(b, j);
            if (int c = compare_runs(a, i, ea, b, j, eb)) return c;
            i = ea;
            j = eb;
            continue;
        }
        utf8::Decoded da = utf8::decode(a, i), db = utf8::decode(b, j);
        char32_t ca = fold_ascii(da.cp), cb = fold_ascii(db.cp);
        if (ca != cb) return ca < cb ? -1 : 1;
        i += da.len;
        j += db.len;
    }
}

int naturalsort_collation(void*, int len_a, const void* a, int len_b, const void* b) {
    return naturalsort_compare(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(len_a)),
                               std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(len_b)));
}

}  // namespace corvanta::db
