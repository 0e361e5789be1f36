#pragma once
// The e-mail template language's tree: what the parser builds from a
// template and the renderer walks, with the one depth bound both keep and
// the failure every pass raises when a template cannot be used.
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvanta::email::template_language {

using Json = nlohmann::json;

// Deeper nesting (blocks, partials, subexpressions) fails the template, so
// neither the parser nor the renderer can run the stack out.
constexpr int kMaxDepth = 100;

// Thrown inside the template language only; the entry points of
// email_template.cpp catch it and send the template unchanged.
struct Failure {};

[[noreturn]] inline void failed() { throw Failure{}; }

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

}  // namespace corvanta::email::template_language
