#pragma once
// The template language of the stored e-mail templates: double braces
// substitute a value HTML-escaped, triple braces (or "&") unescaped; blocks
// with else parts; partials, inline partials and subexpressions; and the
// standard helpers if, unless, each, with, lookup, raw, log, eq, ne, gt,
// gte, lt, lte, and, or, not and len. A missing key reads as nothing.
//
// A template that does not compile, or whose rendering fails (an unknown
// helper called with arguments, a missing partial, a wrong argument count,
// nesting past 100 levels, an output past 1 MiB, work past a fixed number
// of steps), comes back unchanged: the caller sends it as it is.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::email {

using TemplateData = std::map<std::string, std::string>;

enum class Escaping {
    html,  // double braces escape & < > " ' ` =
    none,  // plain texts (subject, plain body) take values as they are
};

// The rendered text, or the template itself when it cannot be used.
std::string render_email_template(std::string_view tpl, const TemplateData& data, Escaping escaping = Escaping::html);

// The rendered text, or nothing when the template cannot be used.
std::optional<std::string> try_render_email_template(std::string_view tpl, const TemplateData& data,
                                                     Escaping escaping = Escaping::html);

// The seven characters the double braces replace.
std::string html_escape(std::string_view text);

}  // namespace corvanta::email
