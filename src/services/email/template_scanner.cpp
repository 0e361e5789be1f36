/*
 * Cuts a template into an ordered list of text and tag pieces in one pass from left to right, then
 * trims the white space that "~" marks. Plain characters gather in a buffer that is flushed before
 * a tag is added, which keeps the pieces in order. A tag is classified by the characters right
 * after its braces, and its inner text is kept for the parser to read. An unclosed or wrongly
 * nested tag throws.
 */
#include "services/email/template_scanner.hpp"

#include "services/email/template_tree.hpp"

#include <utility>

namespace corvanta::email::template_language {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result points into the argument's characters, so they must outlive it; callers here copy it
// into a string where it is kept.
std::string_view trim_view(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<Piece> scan(std::string_view s) {
    std::vector<Piece> out;
    std::string text;
    std::size_t i = 0;
    // Empty texts are not added, so two touching tags are direct neighbours in the list. The clear
    // is needed because a moved-from string has no specified content.
    auto flush = [&] {
        if (!text.empty()) out.push_back({false, std::move(text), {}});
        text.clear();
    };
    while (i < s.size()) {
        if (s.compare(i, 3, "\\{{") == 0) {
            // An escaped tag is text up to its closing braces.
            std::size_t end = s.find("}}", i + 3);
            if (end == std::string_view::npos) failed();
            // Drops the backslash and keeps the braces: in "\{{a}}" the closing pair is at 4, so
            // five characters from 1 are taken, "{{a}}". The text joins the buffer around it.
            text.append(s.substr(i + 1, end + 2 - (i + 1)));
            i = end + 2;
            continue;
        }
        if (s.compare(i, 2, "{{") != 0) {
            text.push_back(s[i++]);
            continue;
        }
        flush();
        // Tested before the shorter openers, which would match the same characters.
        if (s.compare(i, 4, "{{{{") == 0) {
            // {{{{raw}}}} ... {{{{/raw}}}}
            std::size_t end = s.find("}}}}", i + 4);
            if (end == std::string_view::npos) failed();
            std::string name(trim_view(s.substr(i + 4, end - (i + 4))));
            // Only the first word names the block, so a tag "raw x" is closed by "{{{{/raw}}}}",
            // spelled without inner spaces.
            std::string close =
                "{{{{/" + std::string(trim_view(std::string_view(name).substr(0, name.find(' ')))) + "}}}}";
            std::size_t body_start = end + 4;
            std::size_t close_at = s.find(close, body_start);
            if (close_at == std::string_view::npos) failed();
            Piece p;
            p.is_tag = true;
            p.tag.kind = Tag::Kind::raw_open;
            p.tag.body = name;
            // The content is copied as it stands and not scanned for tags. As the piece is marked
            // as a tag, the trimming at the end leaves this text alone.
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
            // Moves on by one character, not two, so that a run of dashes works: in "a---}}" the
            // pair at 1 is not followed by braces, but the pair at 2 is.
            std::size_t end = s.find("--", j + 3);
            while (end != std::string_view::npos &&
                   !(s.compare(end + 2, 2, "}}") == 0 || s.compare(end + 2, 3, "~}}") == 0))
                end = s.find("--", end + 1);
            if (end == std::string_view::npos) failed();
            std::size_t after = end + 2;
            // In range, because the loop has just found "}}" or "~}}" at this position.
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
        // The search for the closer stops at the first "}}", so "{{a {{b}}" arrives here with the
        // body "a {{b".
        if (body.find("{{") != std::string_view::npos) failed();  // a tag opened inside a tag
        // A marker counts only directly after the braces or the "~"; with a space before "#" the
        // tag falls to the default case. An empty body becomes a mustache with nothing in it.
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
                // "{{^}}" alone is another spelling of else, while "{{^name}}" opens an inverted
                // block.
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
                // The word must end there, so "elsewhere" stays a mustache. "else if x" keeps "if
                // x" as its body, and a plain else has an empty one.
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

}  // namespace corvanta::email::template_language
