// The e-mail template language, parsed into a small tree and rendered over
// a JSON context. Written here rather than taken from a library: the
// language is small, and what binds is exact (the escaping set, truth of a
// value, the helpers' comparisons, an unusable template sent unchanged).
#include "services/email/email_template.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace corvanta::email {

namespace {

using Json = nlohmann::json;

// Deeper nesting (blocks, partials, subexpressions) fails the template, so
// neither the parser nor the renderer can run the stack out.
constexpr int kMaxDepth = 100;
// A template that would write more than this fails, so a few nested
// partials cannot multiply into gigabytes.
constexpr std::size_t kMaxOutput = 1u << 20;
// Nor may it take more than this many steps (a node rendered, a value
// looked up or built, counted by its members, an element iterated): nested
// loops multiply the work without writing a byte, and a handful of them
// would hold a send for minutes. The stored templates take a few hundred.
constexpr std::size_t kMaxSteps = 200'000;

struct Failure {};  // thrown inside this file only; the entry points catch it

[[noreturn]] void failed() { throw Failure{}; }

// ---- the tree ---------------------------------------------------------

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

struct PathExpr {
    int up = 0;              // how many "../"
    bool data = false;       // "@index", "@root", ...
    std::vector<std::string> parts;  // empty: the context itself ("this", ".")
};
struct CallExpr {
    std::string name;
    std::vector<ExprPtr> params;
    std::vector<std::pair<std::string, ExprPtr>> hash;
};
struct Expr {
    std::variant<Json, PathExpr, CallExpr> v;  // a literal, a path or a subexpression
};

struct Node;
using Program = std::vector<Node>;

struct TextNode {
    std::string text;
};
struct MustacheNode {
    CallExpr call;  // name with no params may be a path (kept in `path`)
    std::optional<PathExpr> path;  // set when the head is a path rather than a plain name
    std::optional<Json> literal;
    bool escape = true;
};
struct BlockNode {
    CallExpr call;
    std::optional<PathExpr> path;
    bool inverted = false;  // {{^name}}
    std::shared_ptr<Program> program;
    std::shared_ptr<Program> inverse;
};
struct PartialNode {
    std::string name;
    ExprPtr context;  // optional
    std::vector<std::pair<std::string, ExprPtr>> hash;
};
struct InlineNode {
    std::string name;
    std::shared_ptr<Program> program;
};
struct Node {
    std::variant<TextNode, MustacheNode, BlockNode, PartialNode, InlineNode> v;
};

// ---- scanning the tags ------------------------------------------------

struct Tag {
    enum class Kind {
        mustache,
        triple,
        ampersand,
        open,
        open_inverse,
        open_inline,
        close,
        else_,
        partial,
        comment,
        raw_open
    };
    Kind kind;
    std::string body;  // what stands between the tag's markers
    bool strip_left = false;
    bool strip_right = false;
};

struct Piece {
    bool is_tag = false;
    std::string text;
    Tag tag;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_view(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Splits the template into texts and tags; a raw block's content comes as
// one text.
std::vector<Piece> scan(std::string_view s) {
    std::vector<Piece> out;
    std::string text;
    std::size_t i = 0;
    auto flush = [&] {
        if (!text.empty()) out.push_back({false, std::move(text), {}});
        text.clear();
    };
    while (i < s.size()) {
        if (s.compare(i, 3, "\\{{") == 0) {
            // An escaped tag is text up to its closing braces.
            std::size_t end = s.find("}}", i + 3);
            if (end == std::string_view::npos) failed();
            text.append(s.substr(i + 1, end + 2 - (i + 1)));
            i = end + 2;
            continue;
        }
        if (s.compare(i, 2, "{{") != 0) {
            text.push_back(s[i++]);
            continue;
        }
        flush();
        if (s.compare(i, 4, "{{{{") == 0) {
            // {{{{raw}}}} ... {{{{/raw}}}}
            std::size_t end = s.find("}}}}", i + 4);
            if (end == std::string_view::npos) failed();
            std::string name(trim_view(s.substr(i + 4, end - (i + 4))));
            std::string close =
                "{{{{/" + std::string(trim_view(std::string_view(name).substr(0, name.find(' ')))) + "}}}}";
            std::size_t body_start = end + 4;
            std::size_t close_at = s.find(close, body_start);
            if (close_at == std::string_view::npos) failed();
            Piece p;
            p.is_tag = true;
            p.tag.kind = Tag::Kind::raw_open;
            p.tag.body = name;
            p.text = std::string(s.substr(body_start, close_at - body_start));
            out.push_back(std::move(p));
            i = close_at + close.size();
            continue;
        }
        std::size_t j = i + 2;
        Tag tag;
        if (j < s.size() && s[j] == '~') {
            tag.strip_left = true;
            ++j;
        }
        // Comments end at "--}}" or "}}" and may hold braces.
        if (s.compare(j, 3, "!--") == 0) {
            std::size_t end = s.find("--", j + 3);
            while (end != std::string_view::npos &&
                   !(s.compare(end + 2, 2, "}}") == 0 || s.compare(end + 2, 3, "~}}") == 0))
                end = s.find("--", end + 1);
            if (end == std::string_view::npos) failed();
            std::size_t after = end + 2;
            if (s[after] == '~') {
                tag.strip_right = true;
                ++after;
            }
            tag.kind = Tag::Kind::comment;
            out.push_back({true, {}, tag});
            i = after + 2;
            continue;
        }
        bool triple = j < s.size() && s[j] == '{';
        if (triple) ++j;
        std::string_view closer = triple ? "}}}" : "}}";
        std::size_t end = s.find(closer, j);
        if (end == std::string_view::npos) failed();
        std::string_view body = s.substr(j, end - j);
        if (!body.empty() && body.back() == '~') {
            tag.strip_right = true;
            body.remove_suffix(1);
        }
        i = end + closer.size();
        if (triple) {
            tag.kind = Tag::Kind::triple;
            tag.body = std::string(body);
            out.push_back({true, {}, tag});
            continue;
        }
        if (body.find("{{") != std::string_view::npos) failed();  // a tag opened inside a tag
        char c = body.empty() ? '\0' : body.front();
        auto rest = [&](std::size_t n) { return std::string(body.substr(n)); };
        switch (c) {
            case '!':
                tag.kind = Tag::Kind::comment;
                break;
            case '&':
                tag.kind = Tag::Kind::ampersand;
                tag.body = rest(1);
                break;
            case '#':
                if (body.size() > 1 && body[1] == '*') {
                    tag.kind = Tag::Kind::open_inline;
                    tag.body = rest(2);
                } else {
                    tag.kind = Tag::Kind::open;
                    tag.body = rest(1);
                }
                break;
            case '^': {
                std::string_view r = trim_view(body.substr(1));
                if (r.empty()) {
                    tag.kind = Tag::Kind::else_;
                } else {
                    tag.kind = Tag::Kind::open_inverse;
                    tag.body = std::string(r);
                }
                break;
            }
            case '/':
                tag.kind = Tag::Kind::close;
                tag.body = std::string(trim_view(body.substr(1)));
                break;
            case '>':
                tag.kind = Tag::Kind::partial;
                tag.body = rest(1);
                break;
            default: {
                std::string_view t = trim_view(body);
                if (t == "else" || (t.starts_with("else") && t.size() > 4 && is_space(t[4]))) {
                    tag.kind = Tag::Kind::else_;
                    tag.body = std::string(trim_view(t.substr(4)));
                } else {
                    tag.kind = Tag::Kind::mustache;
                    tag.body = std::string(body);
                }
            }
        }
        out.push_back({true, {}, tag});
    }
    flush();
    // Whitespace control: "~" eats the white space on its side.
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (!out[k].is_tag) continue;
        if (out[k].tag.strip_left && k > 0 && !out[k - 1].is_tag) {
            auto& t = out[k - 1].text;
            while (!t.empty() && is_space(t.back())) t.pop_back();
        }
        if (out[k].tag.strip_right && k + 1 < out.size() && !out[k + 1].is_tag) {
            auto& t = out[k + 1].text;
            std::size_t n = 0;
            while (n < t.size() && is_space(t[n])) ++n;
            t.erase(0, n);
        }
    }
    return out;
}

// ---- the expressions inside a tag -------------------------------------

class ExprParser {
public:
    explicit ExprParser(std::string_view s) : s_(s) {}

    // name params... hash...
    CallExpr call(std::optional<PathExpr>& head_path, std::optional<Json>& head_literal, int depth) {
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

    std::string partial_name() {
        skip();
        if (at_end()) failed();
        if (s_[i_] == '"' || s_[i_] == '\'') return string_literal();
        std::size_t start = i_;
        while (!at_end() && !is_space(s_[i_])) ++i_;
        return std::string(s_.substr(start, i_ - start));
    }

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
    static bool ident_char(char c) {
        return !is_space(c) && c != '(' && c != ')' && c != '=' && c != '"' && c != '\'' && c != '|' && c != '}' &&
               c != '{';
    }

    void args(CallExpr& c, int depth) {
        for (;;) {
            skip();
            if (at_end() || s_[i_] == ')') return;
            // A hash pair: key=value.
            std::size_t save = i_;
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
                std::size_t close = s_.find(']', i_);
                if (close == std::string_view::npos) failed();
                i_ = close + 1;
            } else {
                ++i_;
            }
        }
        std::string_view word = s_.substr(start, i_ - start);
        if (word.empty()) failed();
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
        std::string t(w);
        if (!frac) {
            errno = 0;
            long long v = std::strtoll(t.c_str(), nullptr, 10);
            if (errno == 0) return Json(static_cast<std::int64_t>(v));
        }
        return Json(std::strtod(t.c_str(), nullptr));
    }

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
                std::size_t close = w.find(']', k);
                part.append(w.substr(k + 1, close - k - 1));
                k = close + 1;
                continue;
            }
            if (c == '.' || c == '/') {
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

// ---- the tree from the pieces -----------------------------------------

class TreeBuilder {
public:
    explicit TreeBuilder(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

    Program build() {
        std::string end;
        Program p = program(0, end);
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
                    ExprParser ep(t.body);
                    std::optional<PathExpr> hp;
                    std::optional<Json> hl;
                    CallExpr c = ep.call(hp, hl, depth);
                    if (c.name != "raw") failed();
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
                    ExprParser ep(t.body);
                    std::optional<PathExpr> hp;
                    std::optional<Json> hl;
                    CallExpr c = ep.call(hp, hl, depth);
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
                    out.push_back({block(t.body, t.kind == Tag::Kind::open_inverse, depth)});
                    break;
                case Tag::Kind::close:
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
        if (literal || (chained && b.call.name.empty())) failed();
        ++k_;
        b.program = std::make_shared<Program>(program(depth + 1, end));
        if (end == "else") {
            const std::string chained_head = pieces_[k_].tag.body;
            if (chained_head.empty()) {
                ++k_;
                b.inverse = std::make_shared<Program>(program(depth + 1, end));
            } else {
                b.inverse = std::make_shared<Program>();
                b.inverse->push_back({block_body(chained_head, depth + 1, end, true)});
            }
        }
        return b;
    }

    std::vector<Piece> pieces_;
    std::size_t k_ = 0;
};

// ---- rendering --------------------------------------------------------

// Absent, false, zero (and what is not a normal number), empty texts,
// lists and objects are false.
bool truthy(const Json& v, bool include_zero = false) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return v.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: {
            double d = v.get<double>();
            if (include_zero) return !std::isnan(d);
            return std::isnormal(d);
        }
        case Json::value_t::string:
            return !v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !v.empty();
        default:
            return false;
    }
}

std::string as_text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return {};
        case Json::value_t::string:
            return v.get<std::string>();
        case Json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        case Json::value_t::array: {
            std::string out = "[";
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) out += ", ";
                out += as_text(v[i]);
            }
            return out + "]";
        }
        case Json::value_t::object:
            return "[object]";
        default:
            return v.dump();
    }
}

std::optional<double> parse_number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || is_space(s.front())) return std::nullopt;
    return d;
}

// -1, 0, 1, or nothing when the two cannot be compared.
std::optional<int> compare(const Json& a, const Json& b) {
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.is_number() && b.is_number()) return cmp(a.get<double>(), b.get<double>());
    if (a.is_string() && b.is_string()) return cmp(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
    if (a.is_boolean() && b.is_boolean()) return cmp(int(a.get<bool>()), int(b.get<bool>()));
    if (a.is_number() && b.is_string()) {
        auto n = parse_number(b.get<std::string>());
        if (!n) return std::nullopt;
        return cmp(a.get<double>(), *n);
    }
    if (a.is_string() && b.is_number()) {
        auto n = parse_number(a.get<std::string>());
        if (!n) return std::nullopt;
        return cmp(*n, b.get<double>());
    }
    return std::nullopt;
}

struct Frame {
    const Json* value;
    Json data;  // @index, @key, @first, @last
};

class Renderer {
public:
    Renderer(const Json& root, bool escape) : root_(root), escape_(escape) {}

    std::string run(const Program& p) {
        std::vector<Frame> stack{{&root_, Json::object()}};
        std::string out;
        render(p, stack, out, 0);
        return out;
    }

private:
    using Partials = std::unordered_map<std::string, std::shared_ptr<Program>>;

    void render(const Program& p, std::vector<Frame>& stack, std::string& out, int depth) {
        if (depth > kMaxDepth) failed();
        // Inline partials are known throughout the block that defines them.
        for (const auto& n : p)
            if (auto* in = std::get_if<InlineNode>(&n.v)) partials_[in->name] = in->program;
        for (const auto& n : p) {
            step(1);
            if (auto* t = std::get_if<TextNode>(&n.v)) {
                emit(out, t->text);
            } else if (auto* m = std::get_if<MustacheNode>(&n.v)) {
                Json v = mustache_value(*m, stack, depth);
                std::string text = as_text(v);
                emit(out, m->escape && escape_ ? html_escape(text) : text);
            } else if (auto* b = std::get_if<BlockNode>(&n.v)) {
                block(*b, stack, out, depth + 1);
            } else if (auto* pa = std::get_if<PartialNode>(&n.v)) {
                partial(*pa, stack, out, depth + 1);
            }
        }
    }

    void step(std::size_t n) {
        steps_ += n;
        if (steps_ > kMaxSteps) failed();
    }

    // A value's members, counted only as far as the budget still reaches.
    std::size_t weight(const Json& v) const {
        std::size_t n = 0;
        const std::size_t cap = kMaxSteps - std::min(steps_, kMaxSteps) + 1;
        std::vector<const Json*> todo{&v};
        while (!todo.empty() && n < cap) {
            const Json* j = todo.back();
            todo.pop_back();
            ++n;
            if (j->is_structured())
                for (const auto& e : *j) todo.push_back(&e);
        }
        return n;
    }

    // The value at a path, a copy: charged by its size.
    Json fetch(const PathExpr& p, const std::vector<Frame>& stack) {
        Json v = lookup_path(p, stack);
        step(weight(v));
        return v;
    }

    void emit(std::string& out, const std::string& text) {
        written_ += text.size();
        if (written_ > kMaxOutput) failed();
        out += text;
    }

    static bool is_helper(const std::string& name) {
        static const char* const names[] = {"if", "unless", "each", "with", "lookup", "raw", "log", "eq", "ne",
                                            "gt", "gte",    "lt",   "lte",  "and",    "or",  "not", "len"};
        for (const char* n : names)
            if (name == n) return true;
        return false;
    }

    Json lookup_path(const PathExpr& p, const std::vector<Frame>& stack) const {
        if (p.data) {
            if (p.parts.empty()) return nullptr;
            const Json* v = nullptr;
            if (p.parts[0] == "root") {
                v = &root_;
            } else {
                std::size_t level = stack.size() - 1 - std::min<std::size_t>(p.up, stack.size() - 1);
                const Json& d = stack[level].data;
                auto it = d.find(p.parts[0]);
                if (it == d.end()) return nullptr;
                v = &*it;
            }
            for (std::size_t i = 1; i < p.parts.size(); ++i) {
                v = member(*v, p.parts[i]);
                if (!v) return nullptr;
            }
            return *v;
        }
        if (static_cast<std::size_t>(p.up) >= stack.size()) return nullptr;
        const Json* v = stack[stack.size() - 1 - p.up].value;
        for (const auto& part : p.parts) {
            v = member(*v, part);
            if (!v) return nullptr;
        }
        return *v;
    }

    static const Json* member(const Json& v, const std::string& key) {
        if (v.is_object()) {
            auto it = v.find(key);
            return it == v.end() ? nullptr : &*it;
        }
        if (v.is_array()) {
            if (key.empty() || key.find_first_not_of("0123456789") != std::string::npos || key.size() > 9)
                return nullptr;
            std::size_t i = std::stoul(key);
            return i < v.size() ? &v[i] : nullptr;
        }
        return nullptr;
    }

    Json eval(const Expr& e, const std::vector<Frame>& stack, int depth) {
        step(1);
        if (auto* l = std::get_if<Json>(&e.v)) return *l;
        if (auto* p = std::get_if<PathExpr>(&e.v)) {
            // A bare helper name as an argument is its call without arguments.
            if (!p->up && !p->data && p->parts.size() == 1 && is_helper(p->parts[0]))
                return call_helper(CallExpr{p->parts[0], {}, {}}, stack, depth + 1);
            return fetch(*p, stack);
        }
        return call_helper(std::get<CallExpr>(e.v), stack, depth + 1);
    }

    std::vector<Json> eval_params(const CallExpr& c, const std::vector<Frame>& stack, int depth) {
        std::vector<Json> out;
        out.reserve(c.params.size());
        for (const auto& p : c.params) out.push_back(eval(*p, stack, depth));
        return out;
    }

    static void need(const std::vector<Json>& params, std::size_t n) {
        if (params.size() < n) failed();
    }

    // A helper used as a value (a mustache or a subexpression).
    Json call_helper(const CallExpr& c, const std::vector<Frame>& stack, int depth) {
        if (depth > kMaxDepth) failed();
        if (!is_helper(c.name)) failed();
        std::vector<Json> a = eval_params(c, stack, depth);
        const std::string& n = c.name;
        if (n == "eq" || n == "ne") {
            need(a, 2);
            bool same = a[0] == a[1] && a[0].type() == a[1].type();
            if (a[0].is_number() && a[1].is_number()) same = a[0].get<double>() == a[1].get<double>();
            return n == "eq" ? same : !same;
        }
        if (n == "gt" || n == "gte" || n == "lt" || n == "lte") {
            need(a, 2);
            auto r = compare(a[0], a[1]);
            if (!r) return false;
            if (n == "gt") return *r > 0;
            if (n == "gte") return *r >= 0;
            if (n == "lt") return *r < 0;
            return *r <= 0;
        }
        if (n == "and") {
            for (const auto& v : a)
                if (!truthy(v)) return false;
            return true;
        }
        if (n == "or") {
            for (const auto& v : a)
                if (truthy(v)) return true;
            return false;
        }
        if (n == "not") {
            need(a, 1);
            return !truthy(a[0]);
        }
        if (n == "len") {
            need(a, 1);
            if (a[0].is_string()) return static_cast<std::int64_t>(a[0].get_ref<const std::string&>().size());
            if (a[0].is_array() || a[0].is_object()) return static_cast<std::int64_t>(a[0].size());
            return 0;
        }
        if (n == "lookup") {
            need(a, 2);
            const Json* v = nullptr;
            if (a[1].is_string()) v = member(a[0], a[1].get<std::string>());
            else if (a[1].is_number_integer() && a[0].is_array() && a[1].get<std::int64_t>() >= 0)
                v = member(a[0], std::to_string(a[1].get<std::int64_t>()));
            return v ? *v : Json(nullptr);
        }
        if (n == "log") return Json("");
        // Block helpers used without a block.
        failed();
    }

    Json mustache_value(const MustacheNode& m, const std::vector<Frame>& stack, int depth) {
        if (m.literal) {
            if (!m.call.params.empty() || !m.call.hash.empty()) failed();
            return *m.literal;
        }
        if (!m.call.name.empty() && is_helper(m.call.name)) return call_helper(m.call, stack, depth);
        if (!m.call.params.empty() || !m.call.hash.empty()) failed();  // an unknown helper
        return fetch(*m.path, stack);
    }

    std::optional<Json> hash_value(const CallExpr& c, const std::string& key, const std::vector<Frame>& stack,
                                   int depth) {
        for (const auto& [k, v] : c.hash)
            if (k == key) return eval(*v, stack, depth);
        return std::nullopt;
    }

    void maybe(const std::shared_ptr<Program>& p, std::vector<Frame>& stack, std::string& out, int depth) {
        if (p) render(*p, stack, out, depth);
    }

    void with_context(const std::shared_ptr<Program>& p, const Json& v, Json data, std::vector<Frame>& stack,
                      std::string& out, int depth) {
        if (!p) return;
        stack.push_back({&v, std::move(data)});
        render(*p, stack, out, depth);
        stack.pop_back();
    }

    void block(const BlockNode& b, std::vector<Frame>& stack, std::string& out, int depth) {
        if (depth > kMaxDepth) failed();
        const std::string& n = b.call.name;
        if (n == "if" || n == "unless") {
            std::vector<Json> a = eval_params(b.call, stack, depth);
            need(a, 1);
            auto zero = hash_value(b.call, "includeZero", stack, depth);
            bool t = truthy(a[0], zero && truthy(*zero));
            if (n == "unless") t = !t;
            if (b.inverted) t = !t;
            maybe(t ? b.program : b.inverse, stack, out, depth);
            return;
        }
        if (n == "with") {
            std::vector<Json> a = eval_params(b.call, stack, depth);
            need(a, 1);
            if (truthy(a[0]) != b.inverted) {
                const Json& v = a[0];
                with_context(b.program, v, Json::object(), stack, out, depth);
            } else {
                maybe(b.inverse, stack, out, depth);
            }
            return;
        }
        if (n == "each") {
            std::vector<Json> a = eval_params(b.call, stack, depth);
            need(a, 1);
            each(b, a[0], stack, out, depth);
            return;
        }
        if (n == "log") return;
        if (n == "raw") {
            maybe(b.program, stack, out, depth);
            return;
        }
        if (!n.empty() && is_helper(n)) {
            // A value helper as a block: its result decides like a section.
            Json v = call_helper(b.call, stack, depth);
            maybe(truthy(v) != b.inverted ? b.program : b.inverse, stack, out, depth);
            return;
        }
        if (!b.call.params.empty() || !b.call.hash.empty()) failed();  // an unknown block helper
        // A section over a value: a list repeats, an object or other true
        // value becomes the context, a false one shows the else part.
        Json v = fetch(*b.path, stack);
        if (b.inverted) {
            maybe(truthy(v) ? b.inverse : b.program, stack, out, depth);
            return;
        }
        if (v.is_array()) {
            each(b, v, stack, out, depth);
        } else if (truthy(v)) {
            with_context(b.program, v, Json::object(), stack, out, depth);
        } else {
            maybe(b.inverse, stack, out, depth);
        }
    }

    void each(const BlockNode& b, const Json& v, std::vector<Frame>& stack, std::string& out, int depth) {
        if (!(v.is_array() || v.is_object()) || v.empty()) {
            maybe(b.inverse, stack, out, depth);
            return;
        }
        const Json& items = v;
        std::size_t i = 0, count = items.size();
        for (auto it = items.begin(); it != items.end(); ++it, ++i) {
            Json data = Json::object();
            data["index"] = static_cast<std::int64_t>(i);
            data["first"] = i == 0;
            data["last"] = i + 1 == count;
            if (items.is_object()) data["key"] = it.key();
            step(1);
            with_context(b.program, *it, std::move(data), stack, out, depth);
        }
    }

    void partial(const PartialNode& p, std::vector<Frame>& stack, std::string& out, int depth) {
        if (depth > kMaxDepth) failed();
        auto it = partials_.find(p.name);
        if (it == partials_.end()) failed();  // no partials are registered beyond the inline ones
        std::shared_ptr<Program> body = it->second;
        if (p.context || !p.hash.empty()) {
            Json ctx = p.context ? eval(*p.context, stack, depth) : *stack.back().value;
            if (!p.hash.empty()) {
                if (!ctx.is_object()) ctx = Json::object();
                for (const auto& [k, v] : p.hash) ctx[k] = eval(*v, stack, depth);
            }
            step(weight(ctx));
            with_context(body, ctx, Json::object(), stack, out, depth);
            return;
        }
        render(*body, stack, out, depth);
    }

    const Json& root_;
    bool escape_;
    Partials partials_;
    std::size_t written_ = 0;
    std::size_t steps_ = 0;
};

}  // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&#x27;";
                break;
            case '=':
                out += "&#x3D;";
                break;
            case '`':
                out += "&#x60;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> try_render_email_template(std::string_view tpl, const TemplateData& data,
                                                     Escaping escaping) {
    try {
        Program program = TreeBuilder(scan(tpl)).build();
        Json root = Json::object();
        for (const auto& [k, v] : data) root[k] = v;
        return Renderer(root, escaping == Escaping::html).run(program);
    } catch (const Failure&) {
        return std::nullopt;
    } catch (const std::exception&) {
        // The JSON library's own refusals (a text that is not UTF-8 dumped
        // as a number's neighbour) make the template unusable too.
        return std::nullopt;
    }
}

std::string render_email_template(std::string_view tpl, const TemplateData& data, Escaping escaping) {
    auto out = try_render_email_template(tpl, data, escaping);
    return out ? std::move(*out) : std::string(tpl);
}

}  // namespace corvanta::email
