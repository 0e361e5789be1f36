#pragma once
// The machine's TrueType faces that can print what the standard PDF fonts
// cannot (Polish, Japanese, ...): found once through fontconfig, DejaVu Sans
// first, then the Japanese and Chinese faces the install step adds, then
// every other TrueType face fontconfig knows. Only TrueType outlines: the
// PDF writer cannot embed CFF faces (the Noto CJK collections).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::documents {

struct UnicodeFace {
    std::string file;
    int index = 0;          // the face's number inside a collection (.ttc)
    std::string bold_file;  // the family's bold face, or the regular one again
    int bold_index = 0;
};

class UnicodeFaces {
public:
    // The faces of this machine, looked up on the first call.
    static const UnicodeFaces& installed();

    const std::vector<UnicodeFace>& faces() const { return faces_; }
    // Whether face `face` has a glyph for `cp` (only the Basic Multilingual
    // Plane: the PDF writer's UTF-8 encoder draws nothing beyond it).
    bool has(std::size_t face, char32_t cp) const;
    // The first face with a glyph for every character, if any.
    std::optional<std::size_t> covering(const std::u32string& text) const;

    ~UnicodeFaces();
    UnicodeFaces(const UnicodeFaces&) = delete;
    UnicodeFaces& operator=(const UnicodeFaces&) = delete;

private:
    UnicodeFaces();
    std::vector<UnicodeFace> faces_;
    std::vector<void*> charsets_;  // FcCharSet*, one per face
};

}  // namespace corvanta::documents
