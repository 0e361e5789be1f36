#pragma once
// What a value means to the helpers: its truth, its text where a tag
// writes it, and the comparisons of gt, gte, lt and lte.
#include "services/email/template_tree.hpp"

#include <optional>
#include <string>

namespace corvanta::email::template_language {

// Absent, false, zero (and what is not a normal number), empty texts,
// lists and objects are false; with `include_zero`, zero is true.
bool truthy(const Json& v, bool include_zero = false);

// Nothing for an absent value, a list's texts between brackets,
// "[object]" for an object, a number as JSON writes it.
std::string as_text(const Json& v);

// -1, 0, 1, or nothing when the two cannot be compared. A text compared
// with a number counts only when it is a number as a whole.
std::optional<int> compare(const Json& a, const Json& b);

}  // namespace corvanta::email::template_language
