// The e-mail template language, parsed into a small tree and rendered over
// a JSON context. Written here rather than taken from a library: the
// language is small, and what binds is exact (the escaping set, truth of a
// value, the helpers' comparisons, an unusable template sent unchanged).
// Its passes are template_scanner, template_parser and template_render,
// over the tree of template_tree; this file holds what the mail sees.
#include "services/email/email_template.hpp"

#include "services/email/template_parser.hpp"
#include "services/email/template_render.hpp"

#include <exception>
#include <utility>

namespace corvanta::email {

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
    namespace lang = template_language;
    try {
        lang::Program program = lang::parse(tpl);
        lang::Json root = lang::Json::object();
        for (const auto& [k, v] : data) root[k] = v;
        return lang::render(program, root, escaping);
    } catch (const lang::Failure&) {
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
