/*
 * Expands a SQL text in one pass from top to bottom. Whole-line directives split it into blocks: a
 * kinds table and defines are stored in a Script and write nothing, while plain lines and "each
 * kind" blocks are parsed into Node trees and written out at once. Text can therefore use only
 * what stands above it. Parser handles the placeholders within lines, and written() and
 * written_ref() call each other to replace them, with Scope carrying the current row and argument.
 * The first failure ends the expansion with a message that names its line, and no partial output
 * is returned.
 */
#include "sql_template.hpp"

#include <cctype>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace corvanta::sql_template {

namespace {

using Failure = std::unexpected<std::string>;

Failure failure(std::size_t line, std::string_view what) {
    return Failure("line " + std::to_string(line) + ": " + std::string(what));
}

// The cast to unsigned char is needed because isdigit and isalnum are undefined for negative
// values, which bytes above 127 can be.
bool is_name(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// ---- the text's placeholders, parsed ------------------------------------------

struct Node {
    enum class Type { text, ref, section } type;
    std::string value;  // the text, or the name
    std::size_t line;
    // Tells "{{f()}}", an argument that is empty, from "{{f}}", no argument at all; the children
    // are empty in both.
    bool has_arg = false;
    std::vector<Node> children;  // the argument, or the section's text
};

// Recursive descent over one block. The text is only viewed, so it must live until parse()
// returns; the nodes own copies of what they need. first_line is the block's place in the whole
// script, which keeps the line numbers in messages right.
class Parser {
public:
    Parser(std::string_view text, std::size_t first_line) : text_(text), line_(first_line) {}

    std::expected<std::vector<Node>, std::string> parse() { return nodes(End{}); }

private:
    struct End {};
    struct ArgClose {};
    struct SectionClose {
        std::string name;
    };
    using Until = std::variant<End, ArgClose, SectionClose>;

    bool at(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

    // Moving on goes through here so that line_ counts each newline passed. It stops at the end of
    // the text, which also keeps the substr in at() within range.
    void step(std::size_t n) {
        for (std::size_t i = 0; i < n && pos_ < text_.size(); ++i)
            if (text_[pos_++] == '\n') ++line_;
    }

    // Moves past the word even when it is no name, such as "1a", and returns an empty string for
    // it, as it does when there is no word.
    std::string name_here() {
        std::size_t end = pos_;
        while (end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_')) ++end;
        std::string name(text_.substr(pos_, end - pos_));
        step(end - pos_);
        return is_name(name) ? name : std::string();
    }

    // Reads up to the closer that `until` describes, consumes it and returns the nodes before it.
    // Each section or argument is read by a nested call with its own closer, so closers must match
    // innermost first. In "{{f({{g(x)}})}}" the first ")}}" ends the call for g's argument and the
    // second the one for f's.
    std::expected<std::vector<Node>, std::string> nodes(const Until& until) {
        std::vector<Node> out;
        auto add_text = [&](char c) {
            if (out.empty() || out.back().type != Node::Type::text) out.push_back({Node::Type::text, {}, line_});
            out.back().value += c;
        };
        while (pos_ < text_.size()) {
            // Must come before the check for a bare "}}". Only the three characters together end
            // an argument, so a lone ")" inside it, as in "count(*)", stays text.
            if (std::holds_alternative<ArgClose>(until) && at(")}}")) {
                step(3);
                return out;
            }
            if (at("}}")) return failure(line_, "\"}}\" closes nothing");
            if (!at("{{")) {
                add_text(text_[pos_]);
                step(1);
                continue;
            }
            // Kept because line_ may have moved on by the time a failure is found; messages name
            // the line where the placeholder starts.
            const std::size_t line = line_;
            step(2);
            const bool opens = at("?");
            const bool closes = at("/");
            if (opens || closes) step(1);
            const std::string name = name_here();
            if (name.empty()) return failure(line, "\"{{\" starts no placeholder");
            if (closes) {
                if (!at("}}")) return failure(line, "\"{{/" + name + "\" is not closed by \"}}\"");
                step(2);
                const auto* open = std::get_if<SectionClose>(&until);
                // A closer is accepted only from the call reading that very section, so
                // "{{?a}}{{?b}}{{/a}}" fails, as does a section's closer inside an argument.
                if (!open || open->name != name) return failure(line, "\"{{/" + name + "}}\" closes nothing open");
                return out;
            }
            if (opens) {
                if (!at("}}")) return failure(line, "\"{{?" + name + "\" is not closed by \"}}\"");
                step(2);
                auto children = nodes(SectionClose{name});
                if (!children) return std::unexpected(children.error());
                out.push_back({Node::Type::section, name, line, false, std::move(*children)});
                continue;
            }
            if (at("}}")) {
                step(2);
                out.push_back({Node::Type::ref, name, line});
                continue;
            }
            if (!at("(")) return failure(line, "\"{{" + name + "\" is not closed by \"}}\"");
            step(1);
            auto arg = nodes(ArgClose{});
            if (!arg) return std::unexpected(arg.error());
            out.push_back({Node::Type::ref, name, line, true, std::move(*arg)});
        }
        // The text ran out. That is the proper end only for the outermost call; a section or
        // argument still open is a failure.
        if (const auto* open = std::get_if<SectionClose>(&until))
            return failure(line_, "\"{{?" + open->name + "}}\" is never closed");
        if (std::holds_alternative<ArgClose>(until)) return failure(line_, "an argument is never closed by \")}}\"");
        return out;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_;
};

// ---- the script's definitions and their expansion ---------------------------

struct Define {
    std::string param;  // empty: none
    std::vector<Node> body;
};

struct Script {
    std::vector<std::string> columns;          // the first is "kind"
    std::vector<std::vector<std::string>> kinds;  // a row of cells each
    std::map<std::string, Define, std::less<>> defines;
};

// What a placeholder can refer to while nodes are written. It borrows everything, so the row and
// the strings must outlive the call; param and value are either both set or both null.
struct Scope {
    const std::vector<std::string>* kind = nullptr;  // the row being written
    const std::string* param = nullptr;
    const std::string* value = nullptr;
    int depth = 0;
};

// Defines are looked up when used, so one may name itself directly or through others; this limit
// is what stops that. 32 bodies may be open inside one another, and a reference in the innermost
// to one more define fails, even in a chain without a loop.
constexpr int kMaxDepth = 32;

std::expected<std::string, std::string> written(const Script& s, const std::vector<Node>& nodes, const Scope& scope);

// Looks a name up as the parameter, then as a column, then as a define. A define or column added
// later may share a parameter's name, and inside that define's body the parameter still wins.
std::expected<std::string, std::string> written_ref(const Script& s, const Node& n, const Scope& scope) {
    if (scope.param && n.value == *scope.param) {
        if (n.has_arg) return failure(n.line, "\"" + n.value + "\" takes no argument");
        return *scope.value;
    }
    for (std::size_t c = 0; c < s.columns.size(); ++c) {
        if (s.columns[c] != n.value) continue;
        if (n.has_arg) return failure(n.line, "\"" + n.value + "\" takes no argument");
        if (!scope.kind) return failure(n.line, "\"{{" + n.value + "}}\" is a kind's, used outside \"{{each kind}}\"");
        return (*scope.kind)[c];
    }
    const auto d = s.defines.find(n.value);
    if (d == s.defines.end()) return failure(n.line, "\"{{" + n.value + "}}\" names nothing defined");
    // True for both mismatches: no parameter but an argument given, or a parameter and no
    // argument.
    if (d->second.param.empty() == n.has_arg)
        return failure(n.line, "\"" + n.value + "\" is defined " +
                                   (n.has_arg ? "without an argument" : "with an argument, and used without"));
    if (scope.depth >= kMaxDepth) return failure(n.line, "\"" + n.value + "\" uses itself");
    // The body keeps the caller's row, so a define can use columns inside "each kind", but not the
    // caller's parameter.
    Scope inner{scope.kind, nullptr, nullptr, scope.depth + 1};
    std::string arg;
    if (n.has_arg) {
        // The argument is written in the caller's scope, where its own placeholders have their
        // meaning, and before the body. The result is inserted as finished text and not expanded
        // again.
        auto a = written(s, n.children, scope);
        if (!a) return a;
        arg = std::move(*a);
        inner.param = &d->second.param;
        inner.value = &arg;
    }
    return written(s, d->second.body, inner);
}

std::expected<std::string, std::string> written(const Script& s, const std::vector<Node>& nodes, const Scope& scope) {
    std::string out;
    for (const Node& n : nodes) {
        switch (n.type) {
            case Node::Type::text:
                out += n.value;
                break;
            case Node::Type::ref: {
                auto r = written_ref(s, n, scope);
                if (!r) return r;
                out += *r;
                break;
            }
            case Node::Type::section: {
                bool known = false;
                // The name is checked against the whole table first, so a misspelt kind is an
                // error and not a section that silently never appears.
                for (const auto& k : s.kinds) known = known || k[0] == n.value;
                if (!known) return failure(n.line, "\"{{?" + n.value + "}}\" names no kind");
                if (!scope.kind) return failure(n.line, "\"{{?" + n.value + "}}\" is used outside \"{{each kind}}\"");
                // Cell 0 is the kind's name, since the table's first column has to be "kind". The
                // break leaves only the switch: the section is skipped and writing goes on with
                // the next node.
                if ((*scope.kind)[0] != n.value) break;
                auto r = written(s, n.children, scope);
                if (!r) return r;
                out += *r;
                break;
            }
        }
    }
    return out;
}

struct Line {
    std::string_view text;  // without its end
    bool ended;             // by "\n"
};

// "a\nb" gives a line that is ended and one that isn't; "a\n" gives one line, with no empty line
// after it. The lines are views into the given text.
std::vector<Line> lines_of(std::string_view text) {
    std::vector<Line> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            out.push_back({text.substr(at), false});
            break;
        }
        out.push_back({text.substr(at, end - at), true});
        at = end + 1;
    }
    return out;
}

// The directive a line is, "kinds" for "-- {{kinds}}", or none.
std::optional<std::string_view> directive(std::string_view line) {
    // The directive must fill the line exactly: with an indent or a trailing blank it is plain
    // text.
    if (!line.starts_with("-- {{") || !line.ends_with("}}")) return std::nullopt;
    // Drops the 5 characters of "-- {{" and the 2 of "}}": "-- {{kinds}}" has 12, which leaves the
    // 5 of "kinds".
    return line.substr(5, line.size() - 7);
}

// Joins the lines from `from` up to but not including `to`. With last_end the last line keeps its
// newline if it had one; without it, lines "a" and "b" give "a\nb", with nothing after the b.
std::string joined(const std::vector<Line>& lines, std::size_t from, std::size_t to, bool last_end) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        out += lines[i].text;
        if (i + 1 < to || (last_end && lines[i].ended)) out += '\n';
    }
    return out;
}

}  // namespace

std::expected<std::string, std::string> expand(std::string_view text) {
    const std::vector<Line> lines = lines_of(text);
    Script script;
    std::string out;
    // Up to the line that closes the block opened on line `open`.
    auto block_end = [&](std::size_t open, std::string_view closer) -> std::expected<std::size_t, std::string> {
        // Blocks don't nest: the first directive after the opening must be the closer. Indexes
        // count from 0 and messages from 1, hence the + 1.
        for (std::size_t i = open + 1; i < lines.size(); ++i) {
            const auto d = directive(lines[i].text);
            if (!d) continue;
            if (*d == closer) return i;
            return failure(i + 1, "\"-- {{" + std::string(*d) + "}}\" inside a block that \"-- {{" +
                                      std::string(closer) + "}}\" should close first");
        }
        return failure(open + 1, "the block is never closed by \"-- {{" + std::string(closer) + "}}\"");
    };
    // Columns and defines share one set of names, because a "{{name}}" could mean either. Kinds
    // are not checked here, as only "{{?name}}" refers to them.
    auto check_new_name = [&](std::size_t line, const std::string& name) -> std::expected<void, std::string> {
        if (!is_name(name)) return failure(line, "\"" + name + "\" is no name");
        for (const auto& c : script.columns)
            if (c == name) return failure(line, "\"" + name + "\" is a column already");
        if (script.defines.contains(name)) return failure(line, "\"" + name + "\" is defined already");
        return {};
    };
    std::size_t i = 0;
    while (i < lines.size()) {
        const auto d = directive(lines[i].text);
        if (!d) {
            // A run of plain lines, written with no kind.
            std::size_t end = i;
            while (end < lines.size() && !directive(lines[end].text)) ++end;
            // A run is parsed as one text so that an argument may span lines. The joined string is
            // a temporary that Parser only views, so both must stay within this one expression.
            auto nodes = Parser(joined(lines, i, end, true), i + 1).parse();
            if (!nodes) return std::unexpected(nodes.error());
            auto w = written(script, *nodes, Scope{});
            if (!w) return w;
            out += *w;
            i = end;
            continue;
        }
        if (*d == "kinds") {
            // A table that was read has left its columns behind, so these also serve as the mark
            // that there was one.
            if (!script.columns.empty()) return failure(i + 1, "a second kinds table");
            const auto end = block_end(i, "/kinds");
            if (!end) return std::unexpected(end.error());
            for (std::size_t r = i + 1; r < *end; ++r) {
                std::string_view row = lines[r].text;
                if (!row.starts_with("--")) return failure(r + 1, "a kinds table's row is a comment line");
                row.remove_prefix(2);
                std::vector<std::string> cells;
                for (std::size_t at = 0;;) {
                    const std::size_t bar = row.find('|', at);
                    // Splits at each bar: "-- kind | label" gives "kind" and "label". A bar at the
                    // end adds an empty cell, which then fails as a column name or by the count.
                    // Other cells of a row may be empty and expand to nothing.
                    cells.emplace_back(trimmed(row.substr(at, bar == std::string_view::npos ? row.npos : bar - at)));
                    if (bar == std::string_view::npos) break;
                    at = bar + 1;
                }
                // The first row is the header. Its names are added one at a time, so
                // check_new_name also catches a column repeated within the row.
                if (script.columns.empty()) {
                    if (cells[0] != "kind") return failure(r + 1, "a kinds table's first column is \"kind\"");
                    for (const auto& c : cells) {
                        auto ok = check_new_name(r + 1, c);
                        if (!ok) return std::unexpected(ok.error());
                        script.columns.push_back(c);
                    }
                    continue;
                }
                if (cells.size() != script.columns.size())
                    return failure(r + 1, "the row has " + std::to_string(cells.size()) + " cells for " +
                                              std::to_string(script.columns.size()) + " columns");
                if (!is_name(cells[0])) return failure(r + 1, "\"" + cells[0] + "\" is no name for a kind");
                for (const auto& k : script.kinds)
                    if (k[0] == cells[0]) return failure(r + 1, "\"" + cells[0] + "\" is a kind already");
                script.kinds.push_back(std::move(cells));
            }
            if (script.kinds.empty()) return failure(i + 1, "a kinds table without a kind");
            i = *end + 1;
        } else if (d->starts_with("define ")) {
            // For "define greet(who)" the head is "greet(who)", 10 long with the bracket at 5, so
            // the name is the first 5 characters and the parameter the 10 - 5 - 2 = 3 from 6 on.
            // Blanks around the parameter or before the bracket aren't trimmed and make the name
            // invalid.
            std::string_view head = trimmed(d->substr(7));
            std::string name(head), param;
            if (const auto open = head.find('('); open != std::string_view::npos) {
                if (!head.ends_with(")")) return failure(i + 1, "a define's parameter is closed by \")\"");
                name = std::string(head.substr(0, open));
                param = std::string(head.substr(open + 1, head.size() - open - 2));
                // Also refuses "greet()", so an empty param in Define can only mean that none was
                // declared.
                auto ok = check_new_name(i + 1, param);
                if (!ok) return std::unexpected(ok.error());
                // Neither name is in the script yet, so check_new_name can't see that the two are
                // equal.
                if (param == name) return failure(i + 1, "\"" + name + "\" names both the define and its parameter");
            }
            auto ok = check_new_name(i + 1, name);
            if (!ok) return std::unexpected(ok.error());
            const auto end = block_end(i, "/define");
            if (!end) return std::unexpected(end.error());
            // The body loses its last newline so that it can be used in the middle of a line. Its
            // syntax is checked now, but the names in it only when it is used, so it may mention
            // defines that come later. Its first line has index i + 1, which is line i + 2 in
            // messages.
            auto body = Parser(joined(lines, i + 1, *end, false), i + 2).parse();
            if (!body) return std::unexpected(body.error());
            script.defines.emplace(std::move(name), Define{std::move(param), std::move(*body)});
            i = *end + 1;
        } else if (*d == "each kind") {
            if (script.kinds.empty()) return failure(i + 1, "\"{{each kind}}\" before the kinds table");
            const auto end = block_end(i, "/each");
            if (!end) return std::unexpected(end.error());
            auto nodes = Parser(joined(lines, i + 1, *end, true), i + 2).parse();
            if (!nodes) return std::unexpected(nodes.error());
            // Parsed once and written once for each row, in the table's order. The last newline
            // was kept, so for kinds a and b the line "x_{{kind}}" gives "x_a" and "x_b" on lines
            // of their own.
            for (const auto& kind : script.kinds) {
                auto w = written(script, *nodes, Scope{&kind});
                if (!w) return w;
                out += *w;
            }
            i = *end + 1;
        } else {
            // A closer without its opening, such as "-- {{/each}}", ends up here as well.
            return failure(i + 1, "\"-- {{" + std::string(*d) + "}}\" is no directive here");
        }
    }
    return out;
}

}  // namespace corvanta::sql_template
