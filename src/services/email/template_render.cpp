/*
 * Walks a parsed template tree and writes its text, resolving paths and helper calls against a
 * stack of context frames. The free function at the end builds one renderer for one call, which
 * starts from the root value at depth 0. Blocks and partials recurse into the same walk, pushing a
 * frame where the context changes, while expressions come back as JSON values of their own. Output
 * bytes, steps and depth are checked along the way and a breach throws, so the caller gets the
 * whole text or none of it.
 */
#include "services/email/template_render.hpp"

#include "services/email/template_values.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvanta::email::template_language {

namespace {

// A template that would write more than this fails, so a few nested
// partials cannot multiply into gigabytes.
constexpr std::size_t kMaxOutput = 1u << 20;
// Nor may it take more than this many steps (a node rendered, a value
// looked up or built, counted by its members, an element iterated): nested
// loops multiply the work without writing a byte, and a handful of them
// would hold a send for minutes. The stored templates take a few hundred.
constexpr std::size_t kMaxSteps = 200'000;

// The value is borrowed, so whoever pushes a frame must keep the JSON alive until it is popped.
// The data belongs to the frame: a with block inside an each pushes an empty object, so @index
// there is null unless the path climbs one level.
struct Frame {
    const Json* value;
    Json data;  // @index, @key, @first, @last
};

// Good for one run: the partials and both counters carry over from node to node and are not reset.
class Renderer {
public:
    Renderer(const Json& root, bool escape) : root_(root), escape_(escape) {}

    std::string run(const Program& p) {
        // The root frame stays at the bottom for the whole run, so stack.back() and stack.size() -
        // 1 are valid everywhere below.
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
        // An inline definition matches no branch here: it costs a step and writes nothing, as the
        // loop above has already stored it.
        for (const auto& n : p) {
            step(1);
            if (auto* t = std::get_if<TextNode>(&n.v)) {
                emit(out, t->text);
            } else if (auto* m = std::get_if<MustacheNode>(&n.v)) {
                Json v = mustache_value(*m, stack, depth);
                std::string text = as_text(v);
                // Escaping needs both the tag's own flag and the renderer's. The length charged is
                // that of the escaped text.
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
        // One more than the steps left is enough to make step() fail, so counting further is
        // wasted. With 199,990 steps used the cap is 11, and 199,990 + 11 passes the limit. The
        // min keeps the unsigned subtraction from wrapping.
        const std::size_t cap = kMaxSteps - std::min(steps_, kMaxSteps) + 1;
        // An explicit list instead of recursion, so a deeply nested value cannot use up the call
        // stack. {"a":[1,2]} weighs 4: the object, the array and two numbers.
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
        // Counted before the append, so the output never grows past the limit; exactly 1 MiB still
        // passes.
        written_ += text.size();
        if (written_ > kMaxOutput) failed();
        out += text;
    }

    // These names win over the data: a mustache whose call name is listed goes to call_helper
    // before a path is looked up, so a field of the same name is hidden.
    static bool is_helper(const std::string& name) {
        static const char* const names[] = {"if", "unless", "each", "with", "lookup", "raw", "log", "eq", "ne",
                                            "gt", "gte",    "lt",   "lte",  "and",    "or",  "not", "len"};
        for (const char* n : names)
            if (name == n) return true;
        return false;
    }

    // A path that leads nowhere gives null rather than a failure, so a missing value prints as
    // nothing and counts as false.
    Json lookup_path(const PathExpr& p, const std::vector<Frame>& stack) const {
        if (p.data) {
            if (p.parts.empty()) return nullptr;
            const Json* v = nullptr;
            if (p.parts[0] == "root") {
                v = &root_;
            } else {
                // Climbing too far with a data path stops at the bottom frame: with three frames,
                // up 1 reads frame 1 and up 5 reads frame 0. An ordinary path that climbs too far
                // gives null instead.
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
        // With no parts the loop is skipped and the frame's value itself is the result.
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
            // Only plain digits index an array, so "-1" and "length" give null. At most nine
            // digits keep std::stoul from throwing on overflow, even where unsigned long has 32
            // bits.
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

    // Arguments are evaluated from left to right before the helper looks at them. So "and" and
    // "or" do not stop early, and a failing later argument fails the template even when the first
    // one settles the result.
    std::vector<Json> eval_params(const CallExpr& c, const std::vector<Frame>& stack, int depth) {
        std::vector<Json> out;
        out.reserve(c.params.size());
        for (const auto& p : c.params) out.push_back(eval(*p, stack, depth));
        return out;
    }

    // Only a lower bound: a helper that reads two values ignores a third, though it has been
    // evaluated.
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
            // Numbers are compared as doubles, so 1 equals 1.0 although their JSON types differ.
            // Text is not converted here: eq of "5" and 5 is false, while gte of the same pair is
            // true, because compare() parses the text.
            bool same = a[0] == a[1] && a[0].type() == a[1].type();
            if (a[0].is_number() && a[1].is_number()) same = a[0].get<double>() == a[1].get<double>();
            return n == "eq" ? same : !same;
        }
        if (n == "gt" || n == "gte" || n == "lt" || n == "lte") {
            need(a, 2);
            auto r = compare(a[0], a[1]);
            // Values without an order make all four comparisons false, so a false gt does not
            // imply a true lte.
            if (!r) return false;
            if (n == "gt") return *r > 0;
            if (n == "gte") return *r >= 0;
            if (n == "lt") return *r < 0;
            return *r <= 0;
        }
        // The result is a boolean, not one of the operands. Without arguments "and" is true and
        // "or" is false.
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
            // Counts bytes, so a letter that takes two bytes in UTF-8 adds 2.
            if (a[0].is_string()) return static_cast<std::int64_t>(a[0].get_ref<const std::string&>().size());
            if (a[0].is_array() || a[0].is_object()) return static_cast<std::int64_t>(a[0].size());
            return 0;
        }
        if (n == "lookup") {
            need(a, 2);
            // Points into the local argument list, so the member found is copied out before that
            // list goes away. An integer index is turned into digits to pass through the same
            // bounds check as a text key.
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

    // The order decides the meaning: a literal first, then a helper, then a path. Arguments on a
    // literal or on an unknown name can only be a mistaken call, so they fail.
    Json mustache_value(const MustacheNode& m, const std::vector<Frame>& stack, int depth) {
        if (m.literal) {
            if (!m.call.params.empty() || !m.call.hash.empty()) failed();
            return *m.literal;
        }
        if (!m.call.name.empty() && is_helper(m.call.name)) return call_helper(m.call, stack, depth);
        if (!m.call.params.empty() || !m.call.hash.empty()) failed();  // an unknown helper
        // The parser must have set the path for a head that is neither a literal nor a helper, as
        // it is dereferenced unchecked.
        return fetch(*m.path, stack);
    }

    // Evaluates a pair only when its key is asked for, and the first of two equal keys wins. An
    // absent key gives nullopt, distinct from a value that is null.
    std::optional<Json> hash_value(const CallExpr& c, const std::string& key, const std::vector<Frame>& stack,
                                   int depth) {
        for (const auto& [k, v] : c.hash)
            if (k == key) return eval(*v, stack, depth);
        return std::nullopt;
    }

    // A null program is a branch the template does not have; it writes nothing, and the context
    // stays as it is.
    void maybe(const std::shared_ptr<Program>& p, std::vector<Frame>& stack, std::string& out, int depth) {
        if (p) render(*p, stack, out, depth);
    }

    // Needs v to outlive the call, since the frame keeps only its address. A failure skips the
    // pop, which is harmless because the stack is dropped with the run.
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
            // Zero is false by default; with includeZero=true, 0 takes the true branch.
            bool t = truthy(a[0], zero && truthy(*zero));
            if (n == "unless") t = !t;
            // The two flips cancel out: an inverted unless shows its body when the value is true.
            if (b.inverted) t = !t;
            maybe(t ? b.program : b.inverse, stack, out, depth);
            return;
        }
        if (n == "with") {
            std::vector<Json> a = eval_params(b.call, stack, depth);
            need(a, 1);
            if (truthy(a[0]) != b.inverted) {
                // The argument list stays in scope until the body is rendered, so the frame may
                // point into it.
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
        // As a block, log writes nothing, and neither its arguments nor its body are evaluated.
        if (n == "log") return;
        if (n == "raw") {
            maybe(b.program, stack, out, depth);
            return;
        }
        if (!n.empty() && is_helper(n)) {
            // A value helper as a block: its result decides like a section.
            Json v = call_helper(b.call, stack, depth);
            // Unlike a section, the helper's result is not made the context; the body sees the
            // same one as before.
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
        // Must come before the truth test, or a non-empty list would become the context once
        // instead of repeating. An empty list also goes this way, and each() shows its else part.
        if (v.is_array()) {
            each(b, v, stack, out, depth);
        } else if (truthy(v)) {
            with_context(b.program, v, Json::object(), stack, out, depth);
        } else {
            maybe(b.inverse, stack, out, depth);
        }
    }

    void each(const BlockNode& b, const Json& v, std::vector<Frame>& stack, std::string& out, int depth) {
        // A scalar or null counts as an empty list here, and the else part runs in the outer
        // context.
        if (!(v.is_array() || v.is_object()) || v.empty()) {
            maybe(b.inverse, stack, out, depth);
            return;
        }
        const Json& items = v;
        std::size_t i = 0, count = items.size();
        // Object members come in the key order of nlohmann::json, which sorts them, not in the
        // order they were written. With three items, index 0 is first and index 2 is last, as 2 +
        // 1 == 3.
        for (auto it = items.begin(); it != items.end(); ++it, ++i) {
            Json data = Json::object();
            data["index"] = static_cast<std::int64_t>(i);
            data["first"] = i == 0;
            data["last"] = i + 1 == count;
            // The iterator's key() throws on an array, so @key is set for objects only and is null
            // otherwise.
            if (items.is_object()) data["key"] = it.key();
            // Charged per element, so a long list with an empty body still uses up the budget.
            step(1);
            with_context(b.program, *it, std::move(data), stack, out, depth);
        }
    }

    void partial(const PartialNode& p, std::vector<Frame>& stack, std::string& out, int depth) {
        if (depth > kMaxDepth) failed();
        auto it = partials_.find(p.name);
        if (it == partials_.end()) failed();  // no partials are registered beyond the inline ones
        // The body may define an inline partial of its own name and so replace the map entry while
        // it runs; this copy keeps a hold on the program being rendered.
        std::shared_ptr<Program> body = it->second;
        if (p.context || !p.hash.empty()) {
            Json ctx = p.context ? eval(*p.context, stack, depth) : *stack.back().value;
            if (!p.hash.empty()) {
                // Hash pairs need an object to sit on, so another kind of context is dropped:
                // context "x" with b=2 becomes {"b":2}, while {"a":1} becomes {"a":1,"b":2}.
                if (!ctx.is_object()) ctx = Json::object();
                // Evaluated against the caller's stack, so a pair does not see those set before
                // it. The later of two equal keys wins.
                for (const auto& [k, v] : p.hash) ctx[k] = eval(*v, stack, depth);
            }
            step(weight(ctx));
            with_context(body, ctx, Json::object(), stack, out, depth);
            return;
        }
        // Shares the caller's frame, so "../" reaches the same places as outside. A partial that
        // includes itself gains a level each time and ends at kMaxDepth.
        render(*body, stack, out, depth);
    }

    const Json& root_;
    bool escape_;
    // Entries are never removed; a later definition of the same name replaces the earlier one.
    Partials partials_;
    std::size_t written_ = 0;
    std::size_t steps_ = 0;
};

}  // namespace

std::string render(const Program& program, const Json& root, Escaping escaping) {
    return Renderer(root, escaping == Escaping::html).run(program);
}

}  // namespace corvanta::email::template_language
