#pragma once

// The templates the derived scripts are written in, expanded at build time
// so that the program embeds plain SQL (cmake/sql_scripts.cmake). A body the
// invoices and the bills share, or that several triggers share, is written
// once. A script without "{{" comes back as it is.
//
// Directives are whole lines, left out of what the expansion gives:
//   -- {{kinds}}                 a table in comment lines, "|" between cells:
//   -- kind    | documents | ...  the first row names the columns (the first
//   -- invoice | invoices  | ...  is kind), each further row is a kind
//   -- {{/kinds}}
//   -- {{define NAME}}           the lines up to "-- {{/define}}" are NAME's
//   -- {{define NAME(PARAM)}}    text, without the last line's end; PARAM is
//                                the one thing a use gives it
//   -- {{each kind}}             the lines up to "-- {{/each}}" are written
//                                once per kind, in the table's order
// In the text:
//   {{NAME}}                     the kind's cell of column NAME, the PARAM of
//                                the define being written, or define NAME
//   {{NAME(ARG)}}                define NAME with ARG (itself expanded) as PARAM
//   {{?KIND}}...{{/KIND}}        the text only while writing kind KIND
// Every name must be known where it is used and every "{{" closed: what is
// not is refused, with the line, and the build stops.

#include <expected>
#include <string>
#include <string_view>

namespace corvanta::sql_template {

// The script written out, or why not ("line N: ...").
std::expected<std::string, std::string> expand(std::string_view text);

}  // namespace corvanta::sql_template
