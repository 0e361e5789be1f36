// The invoice laid out in millimetres from the page's lower left corner;
// libharu works in points, so every position is converted where it is
// drawn. Texts are placed by the fonts' own widths, so a centred or
// right-aligned text lands where it is meant to.
#include "services/documents/invoice_pdf.hpp"

#include "services/documents/pdf_fonts.hpp"

#include "core/utf8.hpp"
#include "services/company/data_folder.hpp"
#include "services/company/settings_service.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/invoice_store.hpp"

#include <fcntl.h>
#include <hpdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace corvanta::documents {

namespace {

// An inch is 72 points or 25.4 mm, so 1 mm is about 2.835 points and the 210 by 297 mm page comes
// to about 595.3 by 841.9 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPageWidthMm = 210.0;
constexpr double kPageHeightMm = 297.0;
// The lowest height that fit() and the line table accept. The footer sits at 15 mm, under this
// limit, so rows placed through them stay above it.
constexpr double kBottomMarginMm = 20.0;
constexpr double kContinuedTopMm = 270.0;
constexpr double kFooterMm = 15.0;
// A description is set within 20 to 110 mm, clear of the quantities that
// end at 130; its further lines are 4 mm apart.
constexpr double kDescriptionWidthMm = 90.0;
// Also part of the page-break sum in the line table, so spacing and break test change together.
constexpr double kDescriptionLineMm = 4.0;

// libharu reports through a handler; the last error is kept for the message.
struct PdfErrors {
    HPDF_STATUS code = 0;
    HPDF_STATUS detail = 0;
};

// Only the first report is stored: once a code is set, later ones are ignored, so the message
// names the failure that began the trouble and not its after-effects.
void on_pdf_error(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
    auto* e = static_cast<PdfErrors*>(user);
    if (!e->code) {
        e->code = code;
        e->detail = detail;
    }
}

// Lets a unique_ptr own the document, so every early return in build_invoice_pdf frees it.
struct DocFree {
    void operator()(HPDF_Doc d) const { HPDF_Free(d); }
};

// The cp1252 bytes 0x80 to 0x9F and the characters they stand for.
constexpr std::pair<char32_t, unsigned char> kWinAnsiHigh[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
    {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
    {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
    {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a status is added. A value outside the list falls through to "Draft".
std::string status_word(InvoiceStatus s) {
    switch (s) {
        case InvoiceStatus::draft:
            return "Draft";
        case InvoiceStatus::sent:
            return "Sent";
        case InvoiceStatus::viewed:
            return "Viewed";
        case InvoiceStatus::partial:
            return "Partial";
        case InvoiceStatus::paid:
            return "Paid";
        case InvoiceStatus::overdue:
            return "Overdue";
        case InvoiceStatus::void_:
            return "Void";
    }
    return "Draft";
}

// City, state and postal code as one line.
std::string place_line(const std::optional<std::string>& city, const std::optional<std::string>& state,
                       const std::optional<std::string>& postal) {
    // Separators are added only when something stands before them: Austin, TX and 78701 give
    // "Austin, TX 78701", while a missing city gives "TX 78701" with no leading comma.
    std::string out;
    if (city) out += *city;
    if (state) {
        if (!out.empty()) out += ", ";
        out += *state;
    }
    if (postal) {
        if (!out.empty()) out += ' ';
        out += *postal;
    }
    return out;
}

bool present_not_empty(const std::optional<std::string>& v) { return v && !v->empty(); }

// At most 50 bytes; a longer text keeps its first 47 bytes (never half a
// character) and "...".
std::string cut_description(const std::string& d) {
    if (d.size() <= 50) return d;
    // Three bytes are kept free for the dots: 47 + 3 = 50. Bytes of the form 10xxxxxx continue a
    // UTF-8 character, so the cut moves back while it points at one. If a two-byte character
    // starts at byte 46, n drops from 47 to 46 and the character is left out whole.
    std::size_t n = 47;
    while (n > 0 && (static_cast<unsigned char>(d[n]) & 0xC0) == 0x80) --n;
    return d.substr(0, n) + "...";
}

// The words of a text, split at every run of white space.
std::vector<std::string> split_words(std::string_view text) {
    // Line breaks count as white space, so text built from these words loses its original lines.
    // Bytes that do not decode are kept in the word as they are, and the drawing code turns them
    // into "?".
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        if (d.ok && utf8::is_white_space(d.cp)) {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is cleared before the next word
            // is gathered.
            word.clear();
        } else {
            word.append(text.substr(i, d.len));
        }
        i += d.len;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// The WinAnsiEncoding byte of a character the standard fonts draw.
std::optional<unsigned char> win_ansi_byte(char32_t c) {
    // In these two ranges the byte equals the code point, so "é" (U+00E9) is 0xE9. Others go
    // through the table, as the euro sign U+20AC does to 0x80. No value means the standard fonts
    // cannot show the character, which is what sends runs() to the installed faces.
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (auto [cp, b] : kWinAnsiHigh)
        if (cp == c) return b;
    return std::nullopt;
}

// White space of every kind prints as a space.
bool prints_as_space(char32_t c) {
    return c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

class Layout {
public:
    // The fonts and the footer must be set before new_page(), because it draws the footer at once.
    // The document handle is borrowed, so the document has to outlive the layout.
    Layout(HPDF_Doc doc, std::string footer) : doc_(doc), footer_(std::move(footer)) {
        regular_ = HPDF_GetFont(doc_, "Helvetica", "WinAnsiEncoding");
        bold_ = HPDF_GetFont(doc_, "Helvetica-Bold", "WinAnsiEncoding");
        new_page();
    }

    enum class Align { left, centre, right };

    // Why a text could not be set, once one could not.
    const std::optional<AppError>& failure() const { return failure_; }

    // `x_mm` is the left end, the middle or the right end of the text, depending on `align`;
    // `y_mm` is the baseline. A text that runs() cannot set draws nothing here and shows up in
    // failure(), which the caller must check before saving.
    void text(double x_mm, double y_mm, bool bold, double size, std::string_view utf8, Align align = Align::left) {
        const std::vector<Run> parts = runs(utf8, bold);
        if (parts.empty()) return;
        double x = x_mm * kPointsPerMm;
        // The PDF call places text by its left end, so the width is taken off first. Right-aligned
        // at 190 mm (538.6 points), a text 40 points wide starts at 498.6; centred there it would
        // start at 518.6.
        if (align != Align::left) {
            const double width = points_wide(parts, size);
            x -= align == Align::right ? width : width / 2;
        }
        HPDF_Page_BeginText(page_);
        for (const Run& r : parts) {
            HPDF_Page_SetFontAndSize(page_, r.font, static_cast<HPDF_REAL>(size));
            HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y_mm * kPointsPerMm),
                              r.bytes.c_str());
            // Each run is placed on its own, so x has to move on by the run's width or the next
            // font would print over it.
            x += points_wide({r}, size);
        }
        HPDF_Page_EndText(page_);
    }

    double width_mm(bool bold, double size, std::string_view utf8) {
        return points_wide(runs(utf8, bold), size) / kPointsPerMm;
    }

    // The text in lines no wider than `width_mm`, broken between words, and
    // inside a word (between characters) that is wider on its own.
    std::vector<std::string> fit_lines(std::string_view utf8, double width_mm, bool bold, double size) {
        std::vector<std::string> lines;
        std::string line;
        // The parameter hides the method of the same name, hence `this->`.
        auto fits = [&](const std::string& t) { return this->width_mm(bold, size, t) <= width_mm; };
        for (std::string word : split_words(utf8)) {
            std::string joined = line;
            if (!joined.empty()) joined += ' ';
            joined += word;
            if (fits(joined)) {
                line = joined;
                continue;
            }
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
            while (!fits(word)) {
                // Taking at least one character, even one wider than the line, makes each round
                // shorten the word, so the loop ends. A word that fits four characters at a time
                // turns "abcdefghij" into "abcd" and "efgh", with "ij" left as the open line.
                std::size_t n = 0;  // the longest prefix that fits, one character at least
                for (std::size_t i = 0; i < word.size();) {
                    const std::size_t next = i + utf8::decode(word, i).len;
                    if (n && !fits(word.substr(0, next))) break;
                    n = next;
                    i = next;
                }
                lines.push_back(word.substr(0, n));
                word.erase(0, n);
            }
            line = std::move(word);
        }
        if (!line.empty()) lines.push_back(std::move(line));
        return lines;
    }

    void rule(double y_mm) {
        // Grey is set for strokes only. Text is painted with the fill colour and stays black. The
        // line runs from 20 to 190 mm, the same edges the texts align to.
        HPDF_Page_SetRGBStroke(page_, 0.7f, 0.7f, 0.7f);
        HPDF_Page_SetLineWidth(page_, 0.5f);
        HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(20 * kPointsPerMm), static_cast<HPDF_REAL>(y_mm * kPointsPerMm));
        HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(190 * kPointsPerMm),
                         static_cast<HPDF_REAL>(y_mm * kPointsPerMm));
        HPDF_Page_Stroke(page_);
    }

    // The height to draw at: `y`, or the top of a new page when `y` would
    // fall below the bottom margin.
    double fit(double y_mm) {
        // Only a height under 20 mm breaks the page; exactly 20 still fits. Callers must go on
        // from the returned height, since after a break the old one belongs to the previous page.
        if (y_mm >= kBottomMarginMm) return y_mm;
        new_page();
        return kContinuedTopMm;
    }

    void new_page() {
        // From here on everything is drawn on the new page, as `page_` is the only page kept. The
        // footer goes on at once, so every page has it, centred on 105 mm, half the page width.
        page_ = HPDF_AddPage(doc_);
        HPDF_Page_SetWidth(page_, static_cast<HPDF_REAL>(kPageWidthMm * kPointsPerMm));
        HPDF_Page_SetHeight(page_, static_cast<HPDF_REAL>(kPageHeightMm * kPointsPerMm));
        if (!footer_.empty()) text(105, kFooterMm, false, 8, footer_, Align::centre);
    }

private:
    // A piece of a text in one font, as the bytes of that font's encoding.
    struct Run {
        HPDF_Font font;
        std::string bytes;
    };

    // libharu gives widths in thousandths of the font size: a run of 5000 units at size 10 is 5000
    // * 10 / 1000 = 50 points wide.
    static double points_wide(const std::vector<Run>& parts, double size) {
        double w = 0;
        for (const Run& r : parts)
            w += HPDF_Font_TextWidth(r.font, reinterpret_cast<const HPDF_BYTE*>(r.bytes.data()),
                                     static_cast<HPDF_UINT>(r.bytes.size()))
                     .width *
                 size / 1000.0;
        return w;
    }

    // What the standard font can draw stays in it; any other text is set in
    // the first installed face that has all of its characters, or, when no
    // face has them all, each character in the first face that has it.
    std::vector<Run> runs(std::string_view utf8, bool bold) {
        std::u32string chars;
        bool standard = true;
        for (std::size_t i = 0; i < utf8.size();) {
            const utf8::Decoded d = utf8::decode(utf8, i);
            i += d.len;
            // A broken sequence becomes "?", and tabs and line breaks become spaces before the
            // control test below, which would otherwise turn them into "?" too.
            char32_t c = !d.ok ? U'?' : prints_as_space(d.cp) ? U' ' : d.cp;
            if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = U'?';  // a control character has no glyph
            chars += c;
            standard = standard && win_ansi_byte(c);
        }
        if (chars.empty()) return {};
        // One character outside the encoding moves the whole text to installed faces, so a word is
        // not split between Helvetica and another font when a single face can hold it all.
        if (standard) {
            std::string bytes;
            for (char32_t c : chars) bytes += static_cast<char>(*win_ansi_byte(c));
            return {{bold ? bold_ : regular_, std::move(bytes)}};
        }
        const UnicodeFaces& faces = UnicodeFaces::installed();
        std::vector<Run> out;
        std::optional<std::size_t> current;
        // When one face covers the text, every character gets it and a single run comes out.
        // Otherwise a character stays in the current face if that has it, and spaces stay there
        // without a check, which keeps runs long; only then are the faces tried from the first.
        const std::optional<std::size_t> whole = faces.covering(chars);
        for (char32_t c : chars) {
            std::optional<std::size_t> face = whole;
            if (!face && current && (c == ' ' || faces.has(*current, c))) face = current;
            for (std::size_t f = 0; !face && f < faces.faces().size(); ++f)
                if (faces.has(f, c)) face = f;
            if (!face) {
                std::string one;
                utf8::append(one, c);
                // The first missing character is the one reported. The empty result also measures
                // as zero width, so fit_lines still ends and layout goes on until
                // build_invoice_pdf looks at failure().
                if (!failure_)
                    failure_ = AppError::validation(
                        fmt::format("Failed to save PDF: no font on this computer can print \"{}\" (in \"{}\")", one,
                                    utf8::to_valid(utf8)));
                return {};
            }
            HPDF_Font font = unicode_font(*face, bold);
            if (!font) return {};
            // A new run starts only when the face changes, so neighbours in one face share a
            // single draw call and width measurement.
            if (out.empty() || face != current) out.push_back({font, {}});
            utf8::append(out.back().bytes, c);
            current = face;
        }
        return out;
    }

    // The face loaded into this document once, embedded (only the glyphs
    // drawn), in the UTF-8 encoding.
    HPDF_Font unicode_font(std::size_t face, bool bold) {
        const auto key = std::pair(face, bold);
        if (auto it = loaded_.find(key); it != loaded_.end()) return it->second;
        // The "UTF-8" encoding has to be registered with the document before a font can ask for
        // it. The empty map marks the first use, so an invoice the standard fonts can print skips
        // this.
        if (loaded_.empty()) HPDF_UseUTFEncodings(doc_);
        const UnicodeFace& f = UnicodeFaces::installed().faces()[face];
        const std::string& file = bold ? f.bold_file : f.file;
        const int index = bold ? f.bold_index : f.index;
        // A .ttc file holds several fonts and needs the index to pick one; the other loader takes
        // a file with a single font.
        const bool collection = file.ends_with(".ttc") || file.ends_with(".TTC");
        const char* name = collection
                               ? HPDF_LoadTTFontFromFile2(doc_, file.c_str(), static_cast<HPDF_UINT>(index), HPDF_TRUE)
                               : HPDF_LoadTTFontFromFile(doc_, file.c_str(), HPDF_TRUE);
        HPDF_Font font = name ? HPDF_GetFont(doc_, name, "UTF-8") : nullptr;
        if (!font && !failure_)
            failure_ = AppError::validation(fmt::format("Failed to save PDF: the font {} could not be read", file));
        // A null font is stored as well, so a face that failed is not loaded again for each text
        // that needs it.
        loaded_.emplace(key, font);
        return font;
    }

    HPDF_Doc doc_;
    HPDF_Page page_ = nullptr;
    HPDF_Font regular_ = nullptr;
    HPDF_Font bold_ = nullptr;
    std::string footer_;
    std::map<std::pair<std::size_t, bool>, HPDF_Font> loaded_;
    std::optional<AppError> failure_;
};

std::string quantity_text(double q) {
    // Negative zero compares equal to zero, so this assignment replaces it with positive zero,
    // which prints without a sign.
    if (q == 0) q = 0;  // no "-0.00"
    return fmt::format("{:.2f}", q);
}

}  // namespace

std::string to_win_ansi(std::string_view s) {
    std::string out;
    // Each character becomes one byte, so the input size is always enough: "€5" is four bytes of
    // UTF-8 and comes out as two, 0x80 and "5".
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        utf8::Decoded d = utf8::decode(s, i);
        i += d.len;
        if (!d.ok) out += '?';
        else if (prints_as_space(d.cp)) out += ' ';
        else out += static_cast<char>(win_ansi_byte(d.cp).value_or('?'));
    }
    return out;
}

std::string format_currency_amount(Money amount, std::string_view code) {
    // The dollar sign is the starting value, so USD needs no branch. The other symbols are UTF-8
    // and go through the layout's own conversion when drawn.
    std::string_view symbol = "$";
    if (code == "EUR") symbol = "€";
    else if (code == "GBP") symbol = "£";
    else if (code == "CAD") symbol = "C$";
    else if (code == "AUD") symbol = "A$";
    return std::string(symbol) + amount.text();
}

std::vector<std::string> wrap_text_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (auto& w : split_words(text)) {
        // The limit counts bytes, including the joining space: a line of 39 and a word of 40 make
        // 80 and stay together, a word of 41 starts a new line. A word longer than 80 is not cut
        // and gets a line to itself.
        if (!lines.empty() && lines.back().size() + 1 + w.size() <= 80) {
            lines.back() += ' ';
            lines.back() += w;
        } else {
            lines.push_back(std::move(w));
        }
    }
    return lines;
}

Result<std::vector<std::uint8_t>> build_invoice_pdf(db::Database& db, std::int64_t invoice_id,
                                                    std::optional<InvoiceStatus> shown_status) {
    // The data is loaded before any drawing, so a missing record ends the call before a PDF is
    // begun. `shown_status` changes only the printed status word; the amounts come from the stored
    // invoice either way.
    const Invoice inv = TRY(sales::load_invoice(db, invoice_id));
    const Customer customer = TRY(sales::load_customer(db, inv.customer_id));
    const CompanySettings company = TRY(company::load_company_settings(db));
    const std::string& cc = company.currency_code;
    auto money = [&](Money m) { return format_currency_amount(m, cc); };
    auto price = [&](double p) { return format_currency_amount(Money::round(p), cc); };

    // Declared before the document, so it is destroyed after it: libharu keeps this address for
    // its error handler.
    PdfErrors errors;
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocFree> doc(HPDF_New(on_pdf_error, &errors));
    if (!doc) return fail(AppError::validation("Failed to save PDF: the PDF writer could not start"));
    HPDF_SetCompressionMode(doc.get(), HPDF_COMP_ALL);
    // The title is passed as plain bytes and not through Layout, so characters outside WinAnsi
    // appear in it as "?" even where the page can print them.
    HPDF_SetInfoAttr(doc.get(), HPDF_INFO_TITLE, to_win_ansi("Invoice " + inv.invoice_number).c_str());

    Layout page(doc.get(), inv.footer.value_or(""));
    using A = Layout::Align;

    // Company block.
    page.text(20, 270, true, 18, company.company_name);
    // `y` is the next free baseline. Lines are 4.5 mm apart and an absent one takes no room, so
    // the title moves up when details are missing. With every line present y goes from 264 to 237,
    // which puts "INVOICE" at 222 and the number at 212.
    double y = 264;
    if (company.address_line1) {
        page.text(20, y, false, 10, *company.address_line1);
        y = 259.5;
    }
    if (present_not_empty(company.address_line2)) {
        page.text(20, y, false, 10, *company.address_line2);
        y -= 4.5;
    }
    if (auto place = place_line(company.city, company.state, company.postal_code); !place.empty()) {
        page.text(20, y, false, 10, place);
        y -= 4.5;
    }
    if (company.phone) {
        page.text(20, y, false, 10, "Phone: " + *company.phone);
        y -= 4.5;
    }
    if (company.email) {
        page.text(20, y, false, 10, "Email: " + *company.email);
        y -= 4.5;
    }
    if (present_not_empty(company.tax_id)) {
        page.text(20, y, false, 10, "Tax ID: " + *company.tax_id);
        y -= 4.5;
    }

    // Title and customer.
    y -= 15;
    page.text(105, y, true, 24, "INVOICE", A::centre);
    y -= 10;
    page.text(105, y, false, 12, inv.invoice_number, A::centre);
    page.text(20, y - 20, true, 10, "Bill To:");
    // `b` runs down the customer block as `y` did down the company block, starting 5 mm under
    // "Bill To:".
    double b = y - 25;
    // A company name wins over the person's name. The trim removes the joining space when the
    // first or last name is missing, and leaves an empty text when both are.
    std::string name =
        present_not_empty(customer.company_name)
            ? *customer.company_name
            : std::string(utf8::trim(customer.first_name.value_or("") + " " + customer.last_name.value_or("")));
    page.text(20, b, false, 10, name);
    b -= 4.5;
    if (customer.billing_address_line1) {
        page.text(20, b, false, 10, *customer.billing_address_line1);
        b -= 4.5;
    }
    if (present_not_empty(customer.billing_address_line2)) {
        page.text(20, b, false, 10, *customer.billing_address_line2);
        b -= 4.5;
    }
    if (auto place = place_line(customer.billing_city, customer.billing_state, customer.billing_postal_code);
        !place.empty()) {
        page.text(20, b, false, 10, place);
        b -= 4.5;
    }
    if (customer.email) {
        page.text(20, b, false, 10, *customer.email);
        b -= 4.5;
    }

    // Dates.
    page.text(140, b + 30, true, 10, "Invoice Date:");
    page.text(168, b + 30, false, 10, inv.invoice_date);
    page.text(140, b + 25, true, 10, "Due Date:");
    page.text(168, b + 25, false, 10, inv.due_date);
    page.text(140, b + 20, true, 10, "Status:");
    page.text(168, b + 20, false, 10, status_word(shown_status.value_or(inv.status)));

    // Line table; a continued table repeats its heads.
    // The rule above the heads clears their capitals (2.5 mm high at 10
    // points), as the rule below clears their descenders.
    auto heads = [&](double t) {
        page.rule(t + 4.5);
        page.text(20, t, true, 10, "Description");
        page.text(130, t, true, 10, "Qty", A::right);
        page.text(158, t, true, 10, "Unit Price", A::right);
        page.text(190, t, true, 10, "Amount", A::right);
        page.rule(t - 3);
    };
    double t = b - 30;
    heads(t);
    double row = t - 8;
    for (const auto& line : inv.line_items) {
        const auto description = page.fit_lines(cut_description(line.description), kDescriptionWidthMm, false, 9);
        // The depth of the lines after the first: three lines give 8 mm. The empty case is split
        // off because size() is unsigned and 0 - 1 would wrap to a huge number.
        const double below = kDescriptionLineMm * static_cast<double>(description.empty() ? 0 : description.size() - 1);
        // The whole description has to fit, not just its first line: at row 27 with 8 mm below, 19
        // is under the margin, so the item moves to a new page and starts at 262, beneath the
        // repeated heads.
        if (row - below < kBottomMarginMm) {
            page.new_page();
            heads(kContinuedTopMm);
            row = kContinuedTopMm - 8;
        }
        for (std::size_t i = 0; i < description.size(); ++i)
            page.text(20, row - kDescriptionLineMm * static_cast<double>(i), false, 9, description[i]);
        page.text(130, row, false, 9, quantity_text(line.quantity), A::right);
        page.text(158, row, false, 9, price(line.unit_price), A::right);
        // Before tax, so the lines add up to the subtotal beneath them.
        page.text(190, row, false, 9, money(line.line_total - line.tax_amount), A::right);
        // 5 mm to the next item, plus the extra description lines, so the three-line item above
        // uses 13 mm.
        row -= 5 + below;
    }
    double s = page.fit(row - 2);
    page.rule(s);

    // Totals.
    auto total_line = [&](double gap_before, bool bold, const std::string& label, const std::string& value,
                          double gap_after) {
        // The gap is taken off before the page test, so the test sees the height the row will be
        // drawn at: 27 with a gap of 10 gives 17 and goes to the top of a new page. `s` is shared
        // with the code around it and ends below the row.
        s = page.fit(s - gap_before);
        const double size = bold ? 12 : 10;
        page.text(140, s, bold, size, label);
        page.text(190, s, bold, size, value, A::right);
        s -= gap_after;
    };
    total_line(10, false, "Subtotal:", money(inv.subtotal), 5);
    if (inv.discount_amount > Money()) {
        // 12.5 prints as 12 and 13.5 as 14. A small negative percentage would round to negative
        // zero, which the comparison below turns into plain 0. The amount itself is not rounded
        // here.
        const double pct = std::nearbyint(inv.discount_percent);  // ties to even
        total_line(0, false, fmt::format("Discount ({}%):", pct == 0 ? 0.0 : pct), "-" + money(inv.discount_amount), 5);
    }
    if (inv.tax_amount > Money()) total_line(0, false, "Tax:", money(inv.tax_amount), 5);
    // The total holds the fee, so the rows above it must show it too.
    if (inv.late_fee_amount > Money()) total_line(0, false, "Late Fee:", money(inv.late_fee_amount), 5);
    total_line(2, true, "Total:", money(inv.total), 6);
    if (inv.amount_paid > Money()) total_line(0, false, "Amount Paid:", "-" + money(inv.amount_paid), 5);
    if (inv.balance_due > Money()) total_line(2, true, "Balance Due:", money(inv.balance_due), 6);

    // Notes and terms.
    s -= 20;
    auto paragraph = [&](const std::string& label, const std::string& body, bool gap_after) {
        // Height is tested again for every line, so a long text runs on over as many pages as it
        // needs; the label is not repeated.
        s = page.fit(s);
        page.text(20, s, true, 10, label);
        auto lines = wrap_text_lines(body);
        // Skipped only for an empty body with no gap wanted, where nothing follows the label.
        if (!lines.empty() || gap_after) s -= 5;
        for (const auto& l : lines) {
            s = page.fit(s);
            page.text(20, s, false, 9, l);
            s -= 4;
        }
        if (gap_after) s -= 5;
    };
    if (inv.notes) paragraph("Notes:", *inv.notes, true);
    if (inv.terms) paragraph("Terms & Conditions:", *inv.terms, false);

    // The drawing calls return nothing, so this is where their errors surface. The layout's
    // failure comes first because it names the character or font, while libharu may have reported
    // the same trouble only as a code.
    if (page.failure()) return fail(*page.failure());
    if (errors.code)
        return fail(AppError::validation(
            fmt::format("Failed to save PDF: PDF writer error 0x{:04X} ({})", errors.code, errors.detail)));
    if (HPDF_SaveToStream(doc.get()) != HPDF_OK)
        return fail(AppError::validation(fmt::format("Failed to save PDF: PDF writer error 0x{:04X}", errors.code)));
    // The size is known only after the save to the in-memory stream, and the buffer is made to fit
    // it.
    HPDF_UINT32 size = HPDF_GetStreamSize(doc.get());
    std::vector<std::uint8_t> bytes(size);
    // Goes in as the room in the buffer and comes back as the number of bytes read; anything short
    // of the full size counts as a failure, so a cut-off PDF is not returned.
    HPDF_UINT32 got = size;
    if (size == 0 || HPDF_ReadFromStream(doc.get(), bytes.data(), &got) > HPDF_STREAM_EOF || got != size)
        return fail(AppError::validation("Failed to save PDF: the document could not be read back"));
    return bytes;
}

Status save_invoice_pdf(db::Database& db, std::int64_t invoice_id, const std::filesystem::path& path) {
    // The PDF is complete in memory before the target is opened, so an invoice that cannot be
    // built does not touch `path`. With no status given, the invoice's stored one is printed.
    const std::vector<std::uint8_t> bytes = TRY(build_invoice_pdf(db, invoice_id, std::nullopt));
    auto out = TRY(company::StagedFile::open(db, path, "Failed to save PDF"));
    TRY(out.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    // The result of finish() is the result of the save, so it must come after the write and must
    // not be dropped.
    return out.finish();
}

}  // namespace corvanta::documents
