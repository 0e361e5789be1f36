#pragma once
// The second pass: the scanned pieces built into the tree, with the
// expressions inside each tag (paths, literals, subexpressions, hash pairs)
// read as they come.
#include "services/email/template_tree.hpp"

#include <string_view>

namespace corvanta::email::template_language {

// The template's tree; fails when the template does not compile (a tag
// left open, a block closed by another name, nesting past the bound).
Program parse(std::string_view tpl);

}  // namespace corvanta::email::template_language
