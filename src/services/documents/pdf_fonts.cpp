/*
 * Finds the machine's TrueType faces through fontconfig and answers which of them can print a
 * given text. The constructor lists the preferred families first, then each further family in
 * fontconfig's sans-serif order, and keeps a regular and a bold file for each one that has a
 * regular face. faces_ and charsets_ grow together, so one index names a face and its character
 * set in both. Lookups then only read these lists, and the earliest face that fits wins.
 */
#include "services/documents/pdf_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string_view>

namespace corvanta::documents {

namespace {

// Tried first, in this order: Latin, Greek and Cyrillic; then Japanese;
// then Chinese and Korean.
constexpr std::string_view kPreferredFamilies[] = {"DejaVu Sans", "IPAPGothic", "IPAGothic", "WenQuanYi Micro Hei",
                                                   "Droid Sans Fallback"};

// One face as fontconfig describes it. The strings are copies, but charset is borrowed from the
// pattern it was read from and is valid only as long as that pattern, until family_faces takes its
// own reference.
struct Candidate {
    std::string file;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    std::string family;
    FcCharSet* charset = nullptr;
};

// An upright face of normal width with TrueType outlines, not a named
// instance of a variable font; nullopt for anything else.
std::optional<Candidate> candidate(FcPattern* p) {
    FcChar8* format = nullptr;
    if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
        std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0)
        return std::nullopt;
    FcBool variable = FcFalse;
    // A pattern without this property counts as not variable; slant and width likewise keep their
    // upright and normal defaults when absent.
    if (FcPatternGetBool(p, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) return std::nullopt;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    int width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(p, FC_WIDTH, 0, &width);
    if (slant != FC_SLANT_ROMAN || width != FC_WIDTH_NORMAL) return std::nullopt;
    Candidate c;
    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    c.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(p, FC_INDEX, 0, &c.index);
    // Fontconfig puts the number of a named instance in the upper 16 bits of the index; what
    // passes here is a plain position inside the file.
    if (c.index >> 16) return std::nullopt;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &c.weight);
    FcChar8* family = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &family) == FcResultMatch) c.family = reinterpret_cast<const char*>(family);
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &c.charset) != FcResultMatch) return std::nullopt;
    return c;
}

struct SetFree {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};

// The regular and the bold face of one family, when it has a regular one.
struct Family {
    Candidate regular;
    std::optional<Candidate> bold;
};

std::optional<Family> family_faces(FcConfig* config, std::string_view name) {
    std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(std::string(name).c_str()));
    // Listed patterns carry just the properties named here, so each one that candidate reads must
    // be in this list; without FC_CHARSET, for example, every face would be refused.
    std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(
        FC_FILE, FC_INDEX, FC_FAMILY, FC_FONTFORMAT, FC_VARIABLE, FC_SLANT, FC_WIDTH, FC_WEIGHT, FC_CHARSET, nullptr));
    std::unique_ptr<FcFontSet, SetFree> set(FcFontList(config, pattern.get(), objects.get()));
    if (!set) return std::nullopt;
    std::optional<Candidate> regular, bold;
    for (int i = 0; i < set->nfont; ++i) {
        auto c = candidate(set->fonts[i]);
        if (!c) continue;
        // The weights nearest to regular and to bold, on either side.
        if (c->weight <= FC_WEIGHT_MEDIUM &&
            (!regular || std::abs(c->weight - FC_WEIGHT_REGULAR) < std::abs(regular->weight - FC_WEIGHT_REGULAR) ||
             (c->weight == regular->weight && c->file < regular->file)))
            regular = c;
        // With equal distance from bold the face listed first stays, whereas regular faces of
        // equal weight are settled by the lower file name.
        if (c->weight >= FC_WEIGHT_DEMIBOLD &&
            (!bold || std::abs(c->weight - FC_WEIGHT_BOLD) < std::abs(bold->weight - FC_WEIGHT_BOLD)))
            bold = c;
    }
    // Leaving before any charset is copied means there is nothing to release; after this point the
    // caller owns one reference for each face returned.
    if (!regular) return std::nullopt;
    for (auto* c : {&*regular, bold ? &*bold : nullptr})
        if (c) c->charset = FcCharSetCopy(c->charset);  // kept past the set's end
    return Family{*regular, bold};
}

}  // namespace

UnicodeFaces::UnicodeFaces() {
    // A configuration of our own; the charsets kept are copies that outlive
    // it.
    FcConfig* config = FcInitLoadConfigAndFonts();
    // Without a configuration the lists stay empty, and covering then finds no face for any text.
    if (!config) return;
    // Takes over the charset references of f: each is either stored in charsets_ or released. The
    // same regular face can turn up under two family names and is kept once.
    auto add = [&](const Family& f) {
        for (const auto& known : faces_)
            if (known.file == f.regular.file && known.index == f.regular.index) {
                FcCharSetDestroy(f.regular.charset);
                if (f.bold) FcCharSetDestroy(f.bold->charset);
                return;
            }
        const Candidate& bold = f.bold ? *f.bold : f.regular;
        faces_.push_back({f.regular.file, f.regular.index, bold.file, bold.index});
        charsets_.push_back(f.regular.charset);
        // A bold face covers what its regular one does in every family the
        // install step adds; the regular one decides.
        if (f.bold) FcCharSetDestroy(f.bold->charset);
    };
    for (std::string_view name : kPreferredFamilies)
        if (auto f = family_faces(config, name)) add(*f);

    // Then every other face, in fontconfig's order for a sans-serif text.
    std::unique_ptr<FcPattern, PatternFree> pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
    // FcFontSort expects a pattern that has been through both substitutions, in this order.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, SetFree> sorted(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
    std::set<std::string> seen(std::begin(kPreferredFamilies), std::end(kPreferredFamilies));
    if (sorted)
        for (int i = 0; i < sorted->nfont; ++i) {
            auto c = candidate(sorted->fonts[i]);
            // The sort yields single faces, so a family is handled at its first appearance and
            // family_faces then lists it again to pair regular with bold. The preferred names are
            // in seen from the start and are not looked up twice.
            if (!c || c->family.empty() || !seen.insert(c->family).second) continue;
            if (auto f = family_faces(config, c->family)) add(*f);
        }
    FcConfigDestroy(config);
}

UnicodeFaces::~UnicodeFaces() {
    for (void* c : charsets_) FcCharSetDestroy(static_cast<FcCharSet*>(c));
}

// The search runs once per process, so a font installed later is not seen until a restart.
const UnicodeFaces& UnicodeFaces::installed() {
    static const UnicodeFaces faces;
    return faces;
}

// face must be an index below faces().size(); it is not checked here.
bool UnicodeFaces::has(std::size_t face, char32_t cp) const {
    return cp <= 0xFFFF && FcCharSetHasChar(static_cast<FcCharSet*>(charsets_[face]), cp);
}

// One face must hold the whole text; faces are not combined. An empty text is covered by the first
// face, if there is one.
std::optional<std::size_t> UnicodeFaces::covering(const std::u32string& text) const {
    for (std::size_t f = 0; f < faces_.size(); ++f) {
        bool all = true;
        for (char32_t cp : text)
            if (!has(f, cp)) {
                all = false;
                break;
            }
        if (all) return f;
    }
    return std::nullopt;
}

}  // namespace corvanta::documents
