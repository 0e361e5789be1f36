/*
 * Turns a stored receipt into text and proposes a vendor, an amount and a date from it.
 * scan_receipt loads the row, finds the file and then either takes a PDF's text layer or runs the
 * recognition program on an image; both ways end in proposals, which gives the same text to the
 * three extractors. Each extractor returns nothing when no line fits. A missing recognition
 * program or a PDF without text gives an empty result, while a file that cannot be read or a
 * failed run is an error.
 */
#include "services/documents/receipt_ocr_service.hpp"

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "services/common/child_process.hpp"
#include "services/common/file_limits.hpp"
#include "services/common/files.hpp"
#include "services/common/pdf_text.hpp"
#include "services/documents/receipt_service.hpp"
#include "services/documents/stored_files.hpp"

#include <fmt/format.h>

#include <locale.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>

namespace corvanta::documents {

namespace {

// The Alphabetic property, as the C library's UTF-8 character classes give it.
bool is_letter(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    // Made once and independent of the process locale. Should it not be available, characters
    // beyond ASCII count as non-letters.
    static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return utf8_locale && iswalpha_l(static_cast<wint_t>(cp), utf8_locale);
}

std::string without(std::string_view text, char c) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
        if (ch != c) out += ch;
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of ASCII digits that fits in 32 bits unsigned.
std::optional<std::uint32_t> digits_u32(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that is no digit, so the end is compared as well:
    // "12a" is refused, and so is 4294967296, which overflows.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// The date checks shared by the three forms; the year is taken as 20yy
// below 100.
std::optional<std::string> checked_date(std::uint32_t month, std::uint32_t day, std::uint32_t year) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    // 24 becomes 2024 and 99 becomes 2099, while 1999 is left as it is and refused by the range
    // below.
    std::uint64_t y = year >= 100 ? year : year + 2000u;
    if (y < 2000 || y > 2099) return std::nullopt;
    return fmt::format("{:04}-{:02}-{:02}", y, month, day);
}

// Month, day and year as three `sep`-separated digit runs in one token of
// the line cut at every character but digits and `sep`.
std::optional<std::string> numeric_date(std::string_view line, char sep) {
    // In "Paid 03/15/24" the letters and the space give empty tokens; the token "03/15/24" then
    // gives 3, 15 and 24, and the result is "2024-03-15".
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = start;
        while (end < line.size() && (is_digit(line[end]) || line[end] == sep)) ++end;
        std::string_view token = line.substr(start, end - start);
        std::array<std::uint32_t, 3> parts{};
        std::size_t n = 0;
        bool ok = true;
        std::size_t p = 0;
        while (ok) {
            std::size_t q = token.find(sep, p);
            std::string_view part = token.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p);
            auto v = digits_u32(part);
            // An empty part or a fourth one spoils the token, so "1/2/" and "1/2/3/4" are no
            // dates.
            if (!v || n == 3) ok = false;
            else parts[n++] = *v;
            if (q == std::string_view::npos) break;
            p = q + 1;
        }
        if (ok && n == 3)
            if (auto d = checked_date(parts[0], parts[1], parts[2])) return d;
        // Steps over the character that ended the token. When the token reached the end of the
        // line, this goes past the size and ends the loop.
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> month_name_date(std::string_view line) {
    static constexpr std::array<std::string_view, 12> kMonths{"jan", "feb", "mar", "apr", "may", "jun",
                                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string lower = text::to_lower_full(line);
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        auto at = lower.find(kMonths[m]);
        if (at == std::string::npos) continue;
        // The first two numbers after the month's name are taken as day and year: "Mar 5, 2024"
        // gives 5 and 2024. Months are tried in calendar order, not in the order they stand in the
        // line.
        auto numbers = documents::next_digit_run_number(std::string_view(lower).substr(at + 3));
        if (numbers.size() < 2) continue;
        if (auto d = checked_date(static_cast<std::uint32_t>(m + 1), numbers[0], numbers[1])) return d;
    }
    return std::nullopt;
}

std::string decode_lossy(const std::string& bytes) { return utf8::to_valid(bytes); }

ReceiptScanResult proposals(std::string text) {
    ReceiptScanResult r;
    r.vendor_name = extract_vendor_name(text);
    r.amount = extract_total_amount(text);
    r.date = extract_receipt_date(text);
    // Moved last, because the extractors above still read the text.
    r.raw_text = std::move(text);
    r.is_available = true;
    return r;
}

// With available false the recognition program is missing; with true the receipt was handled but
// held no text to propose from.
ReceiptScanResult empty_result(bool available) {
    ReceiptScanResult r;
    r.is_available = available;
    return r;
}

}  // namespace

// The first line made up mostly of letters is taken as the vendor. "ACME #12" has 4 letters among
// 7 visible characters and passes (8 > 7); "Tel 555" has 3 of 6 and is passed over.
std::optional<std::string> extract_vendor_name(std::string_view text) {
    for (std::string_view raw : text::lines_next(text)) {
        std::string_view line = utf8::trim(raw);
        if (line.size() < 3) continue;
        std::size_t letters = 0, visible = 0;
        for (std::size_t i = 0; i < line.size();) {
            auto d = utf8::decode(line, i);
            i += d.len;
            if (utf8::is_white_space(d.cp)) continue;
            ++visible;
            if (is_letter(d.cp)) ++letters;
        }
        // More than half of what is written must be letters (exactly half is not).
        if (visible == 0 || letters * 2 <= visible) continue;
        std::string cleaned = without(without(line, '|'), '\\');
        // Taking characters out can leave blanks at the ends and a shorter name, so it is trimmed
        // and measured again; a line that is now too short gives way to the next one.
        std::string_view name = utf8::trim(cleaned);
        if (name.size() > 2) return std::string(name);
    }
    return std::nullopt;
}

// Returns the first acceptable amount in the line. In "Qty 2 $1,234.56" the 2 has no decimal point
// and is dropped, the scan goes on at the space, and the second candidate, its comma removed,
// gives 1234.56.
std::optional<double> parse_money_amount(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        // White space may stand between the sign and the digits, as in "$ 12.50"; a "$" with
        // nothing after it ends the search.
        if (line[i] == '$') {
            ++i;
            while (i < line.size()) {
                auto d = utf8::decode(line, i);
                if (!utf8::is_white_space(d.cp)) break;
                i += d.len;
            }
            if (i >= line.size()) return std::nullopt;
        }
        char c = line[i];
        if (c == '-' || is_digit(c)) {
            bool negative = c == '-';
            if (negative) ++i;
            std::string kept;
            bool has_dot = false;
            for (; i < line.size(); ++i) {
                char k = line[i];
                if (is_digit(k)) kept += k;
                else if (k == '.' && !has_dot) {
                    has_dot = true;
                    kept += k;
                } else if (k != ',') break;
            }
            // The decimal point is what tells an amount from a quantity or a code. ".50" is long
            // enough, "5." is not. The range is tested before the sign is put back, so it bounds
            // the size of negative amounts too, and 0.00 is passed over.
            if (has_dot && kept.size() >= 3) {
                double v = 0;
                auto [p, ec] = std::from_chars(kept.data(), kept.data() + kept.size(), v);
                if (ec == std::errc() && p == kept.data() + kept.size() && v > 0 && v < 1000000)
                    return negative ? -v : v;
            }
            if (i >= line.size()) return std::nullopt;
            continue;  // on at the character that ended the candidate
        }
        ++i;
    }
    return std::nullopt;
}

std::optional<double> extract_total_amount(std::string_view text) {
    // In order of preference: a keyword is looked for in all lines before the next one is tried,
    // so a "grand total" at the bottom beats a "total:" above it. A line that names a keyword but
    // has no amount does not end the search.
    static constexpr std::array<std::string_view, 7> kKeywords{"grand total", "amount due", "balance due", "total due",
                                                               "total:",      "total ",     "subtotal"};
    std::string lower = text::to_lower_full(text);
    // The lines are views into lower, which must stay alive and unchanged while they are used.
    auto lines = text::lines_next(lower);
    // A keyword counts where a word starts, so "total:" is not found inside
    // "subtotal:" and the total wins over the subtotal above it.
    auto names = [](std::string_view line, std::string_view keyword) {
        for (auto at = line.find(keyword); at != std::string_view::npos; at = line.find(keyword, at + 1))
            if (at == 0 || !std::isalpha(static_cast<unsigned char>(line[at - 1]))) return true;
        return false;
    };
    for (std::string_view keyword : kKeywords)
        for (std::string_view line : lines)
            if (names(line, keyword))
                if (auto v = parse_money_amount(line)) return v;
    // With no keyword line to go by, the largest amount wins, counting the first acceptable one of
    // each line.
    std::optional<double> largest;
    for (std::string_view line : lines)
        if (auto v = parse_money_amount(line); v && (!largest || *v > *largest)) largest = v;
    return largest;
}

// The position in the text decides before the form does: the first line with a date in any of the
// three forms wins, and the forms are tried in turn within each line.
std::optional<std::string> extract_receipt_date(std::string_view text) {
    for (std::string_view raw : text::lines_next(text)) {
        std::string_view line = utf8::trim(raw);
        if (auto d = numeric_date(line, '/')) return d;
        if (auto d = numeric_date(line, '-')) return d;
        if (auto d = month_name_date(line)) return d;
    }
    return std::nullopt;
}

bool is_tesseract_available() {
    static std::mutex mutex;
    static std::map<std::string, bool> probed;
    const std::string program = child_process::child_settings().ocr_program;
    // Held while the program runs, so a second caller waits for the answer instead of starting a
    // probe of its own.
    std::lock_guard lock(mutex);
    if (auto it = probed.find(program); it != probed.end()) return it->second;
    child_process::ChildLimits limits;
    limits.wall_clock = child_process::child_settings().time_limit;
    auto run = child_process::run_program({program, "--version"}, {}, limits);
    // A failed, timed-out or unsuccessful probe is remembered as well, so a program installed
    // later under the same name is not noticed by this process.
    return probed[program] = run && run->exit_code == 0 && !run->timed_out;
}

std::optional<std::string_view> image_kind(std::span<const std::uint8_t> head) {
    struct Magic {
        std::string_view kind;
        std::size_t at;
        std::string_view bytes;
    };
    // The TIFF entries give their length because they contain a zero byte, at which a plain C
    // string would end.
    static constexpr std::array<Magic, 8> kMagic{{
        {"PNG", 0, "\x89PNG\r\n\x1a\n"},
        {"JPEG", 0, "\xff\xd8\xff"},
        {"TIFF", 0, {"II*\0", 4}},
        {"TIFF", 0, {"MM\0*", 4}},
        {"BMP", 0, "BM"},
        {"GIF", 0, "GIF87a"},
        {"GIF", 0, "GIF89a"},
        {"WebP", 8, "WEBP"},
    }};
    // The length is tested first, so a head shorter than the signature is a mismatch and is not
    // read past its end.
    auto has = [&](std::size_t at, std::string_view bytes) {
        return head.size() >= at + bytes.size() &&
               std::equal(bytes.begin(), bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    // "WEBP" at offset 8 counts only with "RIFF" at the start, since that container holds other
    // formats too.
    for (const Magic& m : kMagic)
        if (has(m.at, m.bytes) && (m.kind != "WebP" || has(0, "RIFF"))) return m.kind;
    return std::nullopt;
}

Result<ReceiptScanResult> scan_receipt(db::Database& db, std::int64_t id) {
    Receipt receipt = TRY(documents::load_receipt(db, id));
    std::filesystem::path path =
        TRY(documents::stored_file(db, "receipts", receipt.file_name, "Failed to read receipt file"));
    std::error_code ec;
    (void)std::filesystem::symlink_status(path, ec);
    // exists follows links, so a link whose target is gone is reported as not found.
    if (ec || !std::filesystem::exists(path, ec))
        return fail(AppError::not_found(fmt::format("Receipt file not found: {}", files::path_text(path))));
    // The extension is a view into the name, so the name must outlive it.
    const std::string name = files::path_text(path.filename());
    auto ext = files::name_extension(name);
    const bool is_pdf = files::ascii_lower(ext.value_or("")) == "pdf";
    // Only images need the recognition program; a PDF is read without it. The test comes before
    // the file is read, so a missing program is reported as such whatever the image holds.
    if (!is_pdf && !is_tesseract_available()) return empty_result(false);
    // Never a FIFO or a device in place of the stored file: it would hold the scan for good.
    auto bytes = files::read_regular_file(path, file_limits::kReceiptLimit);
    if (!bytes) return fail(AppError::io(fmt::format("Failed to read receipt file: {}", bytes.error())).as_bare());
    if (is_pdf) {
        auto text = pdf::pdf_text(*bytes);
        // Of the ways a PDF can fail, only being too large is reported to the user. The others end
        // like a blank text layer, in an empty result.
        if (!text && text.error().too_large)
            return fail(AppError::validation(pdf::pdf_too_large_text(text.error())).as_bare());
        if (!text || utf8::is_blank(*text)) return empty_result(true);
        return proposals(std::move(*text));
    }
    // Decided by the bytes, whatever extension the name has.
    if (!image_kind(*bytes))
        return fail(AppError::validation(fmt::format("Unsupported image type: {}", receipt.original_name)).as_bare());
    const child_process::ChildSettings& settings = child_process::child_settings();
    // One receipt is a small page: Tesseract's OpenMP threads only spin
    // against each other (and against the rest of the machine) on it.
    auto run = child_process::run_program({settings.ocr_program, files::path_text(path), "stdout", "--psm", "6"},
                                          {"OMP_THREAD_LIMIT=1"}, child_process::reader_limits());
    if (!run) return fail(AppError::io(fmt::format("Failed to run Tesseract: {}", run.error())).as_bare());
    // Looked at before the exit code, so a run stopped for its time is reported as that and not as
    // a recognition failure.
    if (run->timed_out) return fail(AppError::io("Receipt text recognition timed out").as_bare());
    if (run->exit_code != 0)
        return fail(AppError::io(fmt::format("Tesseract OCR failed: {}", decode_lossy(run->err))).as_bare());
    return proposals(decode_lossy(run->out));
}

std::vector<std::uint32_t> next_digit_run_number(std::string_view text) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::uint64_t v = 0;
        bool fits = true;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // A run that has grown too large is no longer added up, so v cannot overflow its 64
            // bits, but its digits are still consumed. "5, 4294967296, 7" gives 5 and 7, with no
            // number made from the tail of the long run.
            if (fits) v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
            if (v > UINT32_MAX) fits = false;
        }
        if (fits) out.push_back(static_cast<std::uint32_t>(v));
    }
    return out;
}

}  // namespace corvanta::documents
