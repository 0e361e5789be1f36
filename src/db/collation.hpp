#pragma once
// The "NATURALSORT" collation: digit runs compare by value, ASCII letters
// without regard to case, everything else by code point.
#include <string_view>

namespace corvanta::db {

inline constexpr const char* kNaturalSortCollation = "NATURALSORT";

// -1, 0 or 1. Ill-formed UTF-8 compares as U+FFFD.
int naturalsort_compare(std::string_view a, std::string_view b);

// The engine's callback shape, for sqlite3_create_collation_v2.
int naturalsort_collation(void* unused, int len_a, const void* a, int len_b, const void* b);

}  // namespace corvanta::db
