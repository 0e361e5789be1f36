#pragma once
// The last pass: a template's tree written out over its values, within
// fixed bounds of output and work.
#include "services/email/email_template.hpp"
#include "services/email/template_tree.hpp"

#include <string>

namespace corvanta::email::template_language {

// The tree written over `root`, double braces escaped as `escaping` says.
// Fails on an unknown helper called with arguments, a missing partial, a
// wrong argument count, nesting past the bound, an output past 1 MiB, or
// work past a fixed number of steps.
std::string render(const Program& program, const Json& root, Escaping escaping);

}  // namespace corvanta::email::template_language
