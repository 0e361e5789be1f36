/*
 * Turns the text of a template into a tree of nodes. The scanner first cuts it into pieces of text
 * and tags; TreeBuilder then walks these with one shared cursor and recurses for blocks, while an
 * ExprParser reads the inside of a tag with a cursor of its own. A nested program stops on the
 * close or else tag without passing it and names it to its caller, which decides whether it fits.
 * Errors go through failed(), and the code after such a call relies on it not returning. The depth
 * handed down the recursion bounds nesting in both classes.
 */
#include "services/email/template_parser.hpp"

#include "services/email/template_scanner.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace corvanta::email::template_language {

namespace {

// ---- the expressions inside a tag -------------------------------------

class ExprParser {
public:
    // Holds only a view, so the tag body has to outlive the parser.
    explicit ExprParser(std::string_view s) : s_(s) {}

    // name params... hash...
    CallExpr call(std::optional<PathExpr>& head_path, std::optional<Json>& head_literal, int depth) {
        // The head fills up to two places. A plain one-part word such as "title" sets both c.name
        // and head_path, as it may be a helper or a key; "user.name", "../title" and "@index" set
        // head_path alone. A literal comes back in head_literal with the name empty.
        CallExpr c;
        skip();
        if (at_end()) failed();
        ExprPtr head = primary(depth);
        if (auto* p = std::get_if<PathExpr>(&head->v)) {
            if (!p->up && !p->data && p->parts.size() == 1) c.name = p->parts[0];
            head_path = *p;
        } else if (auto* l = std::get_if<Json>(&head->v)) {
            head_literal = *l;
        } else {
            failed();  // a subexpression cannot head a tag
        }
        args(c, depth);
        skip();
        if (!at_end()) failed();
        return c;
    }

    // An unquoted name runs to the next space, so "layouts/main.html" stays whole and is not split
    // as a path. A name with spaces has to be quoted.
    std::string partial_name() {
        skip();
        if (at_end()) failed();
        if (s_[i_] == '"' || s_[i_] == '\'') return string_literal();
        std::size_t start = i_;
        while (!at_end() && !is_space(s_[i_])) ++i_;
        return std::string(s_.substr(start, i_ - start));
    }

    // Continues where partial_name left the cursor, so it has to be called second. One positional
    // argument at most is allowed and becomes the context.
    void partial_rest(PartialNode& p, int depth) {
        CallExpr c;
        args(c, depth);
        skip();
        if (!at_end()) failed();
        if (c.params.size() > 1) failed();
        if (!c.params.empty()) p.context = c.params[0];
        p.hash = std::move(c.hash);
    }

private:
    bool at_end() const { return i_ >= s_.size(); }
    void skip() {
        while (!at_end() && is_space(s_[i_])) ++i_;
    }
    // Dots, slashes and square brackets count as part of a word, so a whole path is read as one
    // word and split later by path().
    static bool ident_char(char c) {
        return !is_space(c) && c != '(' && c != ')' && c != '=' && c != '"' && c != '\'' && c != '|' && c != '}' &&
               c != '{';
    }

    // Stops in front of a ")" or at the end without consuming either; the caller checks which of
    // the two it needs.
    void args(CallExpr& c, int depth) {
        for (;;) {
            skip();
            if (at_end() || s_[i_] == ')') return;
            // A hash pair: key=value.
            std::size_t save = i_;
            // Looks ahead for key= without moving the cursor. A key holds no dot or slash: in
            // "a.b=1" the a.b is read as a parameter, and the "=" left over begins no expression
            // and fails.
            std::size_t k = i_;
            while (k < s_.size() && ident_char(s_[k]) && s_[k] != '.' && s_[k] != '/') ++k;
            if (k > i_ && k < s_.size() && s_[k] == '=') {
                std::string key(s_.substr(i_, k - i_));
                i_ = k + 1;
                skip();
                c.hash.emplace_back(std::move(key), primary(depth));
                continue;
            }
            i_ = save;
            if (!c.hash.empty()) failed();  // positional after a hash pair
            c.params.push_back(primary(depth));
        }
    }

    // Starts on the opening quote and ends past the closing one. A backslash is dropped only
    // before that same quote: 'it\'s' gives it's, while \n stays two characters.
    std::string string_literal() {
        char q = s_[i_++];
        std::string out;
        while (!at_end() && s_[i_] != q) {
            if (s_[i_] == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == q) ++i_;
            out.push_back(s_[i_++]);
        }
        if (at_end()) failed();
        ++i_;
        return out;
    }

    // Reads one value: a subexpression, a string, a keyword, a number or a path, tried in that
    // order. Only parentheses add to the depth, and the check comes first, so deep nesting fails
    // before it can exhaust the stack.
    ExprPtr primary(int depth) {
        if (depth > kMaxDepth) failed();
        skip();
        if (at_end()) failed();
        char c = s_[i_];
        auto e = std::make_shared<Expr>();
        if (c == '(') {
            ++i_;
            CallExpr sub;
            skip();
            ExprPtr head = primary(depth + 1);
            auto* p = std::get_if<PathExpr>(&head->v);
            // The head of a subexpression must be a plain helper name; (user.name x), (../eq a b)
            // and ("eq" a b) are all refused.
            if (!p || p->up || p->data || p->parts.size() != 1) failed();
            sub.name = p->parts[0];
            args(sub, depth + 1);
            skip();
            if (at_end() || s_[i_] != ')') failed();
            ++i_;
            e->v = std::move(sub);
            return e;
        }
        if (c == '"' || c == '\'') {
            e->v = Json(string_literal());
            return e;
        }
        std::size_t start = i_;
        while (!at_end() && ident_char(s_[i_])) {
            if (s_[i_] == '[') {
                // Jumps to the closing bracket, so a key in brackets may hold spaces, quotes or
                // "=", as in items.[first name].
                std::size_t close = s_.find(']', i_);
                if (close == std::string_view::npos) failed();
                i_ = close + 1;
            } else {
                ++i_;
            }
        }
        std::string_view word = s_.substr(start, i_ - start);
        if (word.empty()) failed();
        // Keywords and numbers are tested before paths, so a key called true or 5 is reached only
        // in another form, such as [true] or [5].
        if (word == "true" || word == "false") {
            e->v = Json(word == "true");
            return e;
        }
        if (word == "null" || word == "undefined") {
            e->v = Json(nullptr);
            return e;
        }
        if (auto n = number(word)) {
            e->v = std::move(*n);
            return e;
        }
        e->v = path(word);
        return e;
    }

    // Accepts an optional minus, then a digit, then digits with one point at most. "1.2.3" is no
    // number because of its second point and goes on as a path of three parts.
    static std::optional<Json> number(std::string_view w) {
        std::size_t k = 0;
        if (k < w.size() && w[k] == '-') ++k;
        if (k >= w.size() || w[k] < '0' || w[k] > '9') return std::nullopt;
        bool frac = false;
        for (std::size_t m = k; m < w.size(); ++m) {
            if (w[m] == '.' && !frac) {
                frac = true;
                continue;
            }
            if (w[m] < '0' || w[m] > '9') return std::nullopt;
        }
        // Read without the process locale: under de_DE.UTF-8 (the desktop
        // runs under the user's) strtod stops at the point, 1.5 reading as 1.
        const char* first = w.data();
        const char* last = w.data() + w.size();
        if (!frac) {
            std::int64_t v = 0;
            // A whole number beyond 64 bits, such as 9223372036854775808, does not return here and
            // is read as a double below.
            if (auto [end, ec] = std::from_chars(first, last, v); ec == std::errc() && end == last) return Json(v);
        }
        double d = 0;
        if (std::from_chars(first, last, d, std::chars_format::fixed).ec == std::errc::result_out_of_range) {
            // As strtod: beyond a double is infinite, below the least is 0.
            const std::string_view whole = w.substr(k, w.find('.') - k);  // the point never comes before k
            // A digit other than 0 before the point means the value was too large: 1 followed by
            // 400 zeros becomes infinite, while 0. followed by 400 zeros and a 1 becomes 0.
            const bool huge = whole.find_first_not_of('0') != std::string_view::npos;
            d = huge ? HUGE_VAL : 0.0;
            if (w.front() == '-') d = -d;
        }
        return Json(d);
    }

    // Expects a word that is not empty, as primary ensures. "../../user.name" gives up = 2 and the
    // parts user and name; "this", "." and ".." give no parts, which stands for the context
    // itself.
    static PathExpr path(std::string_view w) {
        PathExpr p;
        if (w.front() == '@') {
            p.data = true;
            w.remove_prefix(1);
        }
        while (w.starts_with("../")) {
            ++p.up;
            w.remove_prefix(3);
        }
        if (w == "..") {
            ++p.up;
            return p;
        }
        if (w.starts_with("./")) w.remove_prefix(2);
        if (w.starts_with("this.") || w.starts_with("this/")) w.remove_prefix(5);
        if (w == "this" || w == "." || w.empty()) return p;
        std::size_t k = 0;
        std::string part;
        while (k < w.size()) {
            char c = w[k];
            if (c == '[') {
                // The bracket is sure to be found, because primary has already refused a word with
                // an open one. What is inside is taken as it stands, so [a.b] is one part.
                std::size_t close = w.find(']', k);
                part.append(w.substr(k + 1, close - k - 1));
                k = close + 1;
                continue;
            }
            if (c == '.' || c == '/') {
                // An empty part is refused, so "a..b" fails here and "a." fails after the loop.
                if (part.empty()) failed();
                p.parts.push_back(std::move(part));
                part.clear();
                ++k;
                continue;
            }
            part.push_back(c);
            ++k;
        }
        if (part.empty()) failed();
        p.parts.push_back(std::move(part));
        return p;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// The helper call heading a tag that only a helper may head (raw, inline):
// a path or literal head leaves the name empty.
CallExpr named_call(std::string_view body, int depth) {
    ExprParser ep(body);
    std::optional<PathExpr> head_path;
    std::optional<Json> head_literal;
    return ep.call(head_path, head_literal, depth);
}

// ---- the tree from the pieces -----------------------------------------

class TreeBuilder {
public:
    explicit TreeBuilder(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

    Program build() {
        std::string end;
        Program p = program(0, end);
        // A stop left over at the top level is a close or else tag with no open block.
        if (!end.empty() || k_ != pieces_.size()) failed();
        return p;
    }

private:
    // Reads nodes until a close or else tag (left for the caller, named in
    // `stop`), or the end.
    Program program(int depth, std::string& stop) {
        if (depth > kMaxDepth) failed();
        // Running out of pieces leaves no stop: a caller's earlier "else"
        // must not read as this program's end.
        stop.clear();
        Program out;
        while (k_ < pieces_.size()) {
            // Not const, because texts are moved out of the piece; the cursor only goes forward,
            // so a piece is not read again.
            Piece& pc = pieces_[k_];
            if (!pc.is_tag) {
                if (!pc.text.empty()) out.push_back({TextNode{std::move(pc.text)}});
                ++k_;
                continue;
            }
            Tag& t = pc.tag;
            switch (t.kind) {
                case Tag::Kind::comment:
                    ++k_;
                    break;
                case Tag::Kind::raw_open: {
                    // The raw helper copies its content as it stands.
                    if (named_call(t.body, depth).name != "raw") failed();
                    // The content of a raw block travels in the text of its tag piece and becomes
                    // plain text, so braces in it are not parsed.
                    out.push_back({TextNode{std::move(pc.text)}});
                    ++k_;
                    break;
                }
                case Tag::Kind::mustache:
                case Tag::Kind::triple:
                case Tag::Kind::ampersand: {
                    MustacheNode m;
                    ExprParser ep(t.body);
                    m.call = ep.call(m.path, m.literal, depth);
                    m.escape = t.kind == Tag::Kind::mustache;
                    out.push_back({std::move(m)});
                    ++k_;
                    break;
                }
                case Tag::Kind::partial: {
                    PartialNode p;
                    ExprParser ep(t.body);
                    p.name = ep.partial_name();
                    ep.partial_rest(p, depth);
                    out.push_back({std::move(p)});
                    ++k_;
                    break;
                }
                case Tag::Kind::open_inline: {
                    CallExpr c = named_call(t.body, depth);
                    // An inline partial takes one string literal as its name and no hash pairs. An
                    // else tag in its body leaves end as "else" and is refused below.
                    if (c.name != "inline" || c.params.size() != 1 || !c.hash.empty()) failed();
                    auto* name = std::get_if<Json>(&c.params[0]->v);
                    if (!name || !name->is_string()) failed();
                    ++k_;
                    std::string end;
                    auto body = std::make_shared<Program>(program(depth + 1, end));
                    if (end != "/inline") failed();
                    ++k_;
                    out.push_back({InlineNode{name->get<std::string>(), std::move(body)}});
                    break;
                }
                case Tag::Kind::open:
                case Tag::Kind::open_inverse:
                    // The cursor is not moved here, as block() has already gone past the close
                    // tag.
                    out.push_back({block(t.body, t.kind == Tag::Kind::open_inverse, depth)});
                    break;
                case Tag::Kind::close:
                    // The cursor stays on the close tag, so that the caller can compare it and
                    // step over it.
                    stop = "/" + t.body;
                    return out;
                case Tag::Kind::else_:
                    stop = "else";
                    return out;
            }
        }
        return out;
    }

    // The block whose open tag is at k_; ends past its close tag.
    BlockNode block(const std::string& body, bool inverted, int depth) {
        std::string end;
        BlockNode b = block_body(body, depth, end, false);
        b.inverted = inverted;
        // A path as the block's head: its close tag names the same path.
        std::string name = b.call.name;
        if (name.empty()) name = std::string(trim_view(body.substr(0, body.find_first_of(" \t\r\n"))));
        // Also catches a block that is never closed, whose end is empty, and a second plain else,
        // whose end is "else".
        if (end != "/" + name) failed();
        ++k_;
        return b;
    }

    // A block's head, program and else parts, up to (not past) the close
    // tag, named in `end`. {{else if x}} makes the rest one nested block
    // that the same close tag ends.
    BlockNode block_body(const std::string& body, int depth, std::string& end, bool chained) {
        if (depth > kMaxDepth) failed();
        BlockNode b;
        ExprParser ep(body);
        std::optional<Json> literal;
        b.call = ep.call(b.path, literal, depth);
        // A literal cannot head a block, and after else only a plain name can: {{else user.x}} is
        // refused.
        if (literal || (chained && b.call.name.empty())) failed();
        ++k_;
        b.program = std::make_shared<Program>(program(depth + 1, end));
        if (end == "else") {
            // Read before the cursor moves: k_ still points at the else tag, and its body holds
            // whatever follows the word else.
            const std::string chained_head = pieces_[k_].tag.body;
            if (chained_head.empty()) {
                ++k_;
                b.inverse = std::make_shared<Program>(program(depth + 1, end));
            } else {
                b.inverse = std::make_shared<Program>();
                // In {{#if a}}A{{else if b}}B{{else}}C{{/if}} the inverse of the first if is one
                // block with program B and inverse C. That block hands "/if" up through end
                // without passing it, and block() matches it against the outer name alone. Each
                // link of the chain adds a level to the depth.
                b.inverse->push_back({block_body(chained_head, depth + 1, end, true)});
            }
        }
        return b;
    }

    std::vector<Piece> pieces_;
    std::size_t k_ = 0;
};

}  // namespace

Program parse(std::string_view tpl) { return TreeBuilder(scan(tpl)).build(); }

}  // namespace corvanta::email::template_language
