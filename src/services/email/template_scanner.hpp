#pragma once
// The first pass over a template: its texts and tags, each tag sorted by
// its markers, with the whitespace control of "~" applied.
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::email::template_language {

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

// The white space of tags and of the "~" control: the six ASCII ones.
bool is_space(char c);
std::string_view trim_view(std::string_view s);

// Splits the template into texts and tags; a raw block's content comes as
// one text. Fails on a tag left open or opened inside another.
std::vector<Piece> scan(std::string_view s);

}  // namespace corvanta::email::template_language
