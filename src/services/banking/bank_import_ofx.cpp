// The OFX/QFX statement parser.
#include "services/banking/bank_import_ofx.hpp"
#include "core/utf8.hpp"
#include "core/written_number.hpp"
#include "services/banking/bank_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace corvanta::banking {

namespace {

// The closing step treats the tags in this order; the last six are closed
// only so that an unclosed value of theirs never runs into a later tag.
constexpr std::array<std::string_view, 18> kValueTags{
    "TRNTYPE", "DTPOSTED", "DTUSER", "DTAVAIL", "TRNAMT", "FITID",   "CHECKNUM", "NAME",   "MEMO",
    "ACCTID",  "ACCTTYPE", "BANKID", "ORG",     "FID",    "DTSTART", "DTEND",    "BALAMT", "DTASOF"};

constexpr std::string_view kBlockOpen = "<STMTTRN>";
constexpr std::string_view kBlockClose = "</STMTTRN>";

std::string open_tag(std::string_view tag) { return "<" + std::string(tag) + ">"; }
std::string close_tag(std::string_view tag) { return "</" + std::string(tag) + ">"; }

// The value tag named at text[at] ("<NAME>" or, with `closing`, "</NAME>"),
// as its index in kValueTags, or -1.
int value_tag_at(std::string_view text, std::size_t at, bool closing) {
    std::size_t start = at + (closing ? 2 : 1);
    if (start >= text.size()) return -1;
    // The longest name has 8 letters: look no further for its ">".
    std::string_view near = text.substr(start, 9);
    auto end = near.find('>');
    if (end == std::string_view::npos) return -1;
    std::string_view name = near.substr(0, end);
    for (std::size_t t = 0; t < kValueTags.size(); ++t)
        if (kValueTags[t] == name) return static_cast<int>(t);
    return -1;
}

// SGML leaves value elements unclosed (<TRNAMT>-12.50 and a line break).
// A tag that is never closed anywhere gets a closing tag after each of its
// values, which end at the next "<" or line break; a tag closed at least
// once is left as the file has it. Done tag by tag, each on the text the
// earlier ones left, this gives the same text as here: an inserted closing
// tag stands where a value ended anyway and names only its own tag. So one
// pass finds which tags are closed and a second closes the others.
// Nothing when no tag needs closing (the XML form), so the text is not copied.
std::optional<std::string> close_value_elements(std::string_view text) {
    std::array<bool, kValueTags.size()> opened{}, closed{};
    std::size_t added = 0;  // bytes of closing tags to insert, if every opened tag is closed
    for (auto at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        bool closing = at + 1 < text.size() && text[at + 1] == '/';
        int t = value_tag_at(text, at, closing);
        if (t < 0) continue;
        (closing ? closed : opened)[static_cast<std::size_t>(t)] = true;
        if (!closing) added += kValueTags[static_cast<std::size_t>(t)].size() + 3;
    }
    std::array<bool, kValueTags.size()> to_close{};
    bool any = false;
    for (std::size_t t = 0; t < kValueTags.size(); ++t) any |= to_close[t] = opened[t] && !closed[t];
    if (!any) return std::nullopt;

    std::string out;
    out.reserve(text.size() + added);
    std::size_t pos = 0;
    for (auto at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == '/') continue;
        int t = value_tag_at(text, at, false);
        if (t < 0 || !to_close[static_cast<std::size_t>(t)]) continue;
        const std::string_view tag = kValueTags[static_cast<std::size_t>(t)];
        std::size_t value_end = text.find_first_of("<\n\r", at + tag.size() + 2);
        if (value_end == std::string_view::npos) value_end = text.size();
        out.append(text.substr(pos, value_end - pos));
        out.append("</").append(tag).append(">");
        pos = value_end;
        at = value_end - 1;  // the next search starts where the value ended
    }
    out.append(text.substr(pos));
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The character a reference's name (between "&" and ";") stands for.
std::optional<char32_t> referenced(std::string_view name) {
    constexpr std::pair<std::string_view, char32_t> kNamed[] = {{"amp", U'&'},  {"lt", U'<'},    {"gt", U'>'},
                                                                {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U'\u00A0'}};
    for (const auto& [n, cp] : kNamed)
        if (name == n) return cp;
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t cp = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(cp);
}

// A text field's value, its references decoded.
std::optional<std::string> ofx_text_value(std::string_view text, std::string_view tag) {
    auto v = ofx_tag_value(text, tag);
    if (v && v->contains('&')) *v = decode_ofx_text(*v);
    return v;
}

}  // namespace

std::string decode_ofx_text(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t pos = 0;
    for (auto amp = value.find('&'); amp != std::string_view::npos; amp = value.find('&', amp + 1)) {
        // The longest reference, "&#x10FFFF;", has ten characters.
        const auto semi = value.substr(amp, 11).find(';');
        if (semi == std::string_view::npos) continue;
        auto cp = referenced(value.substr(amp + 1, semi - 1));
        if (!cp) continue;
        out.append(value.substr(pos, amp - pos));
        utf8::append(out, *cp);
        pos = amp + semi + 1;
        amp = pos - 1;
    }
    out.append(value.substr(pos));
    return out;
}

std::optional<double> read_decimal(std::string_view s) {
    std::size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && is_digit(s[i])) ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < n && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);  // from_chars takes no plus sign
    double out = 0;
    auto [end, ec] = std::from_chars(first, s.data() + n, out, std::chars_format::general);
    if (ec != std::errc{} || end != s.data() + n || !std::isfinite(out)) return std::nullopt;
    return out;
}

bool is_ambiguous_ofx_amount(std::string_view value) {
    auto comma = value.find(',');
    if (comma == std::string_view::npos || value.find_first_of(",.", comma + 1) != std::string_view::npos) return false;
    if (value.find('.') != std::string_view::npos) return false;
    std::string_view after = value.substr(comma + 1);
    return after.size() == 3 && std::ranges::all_of(after, is_digit);
}

std::optional<double> read_ofx_amount(std::string_view value) {
    if (is_ambiguous_ofx_amount(value)) return std::nullopt;
    std::string s(value);
    auto comma = s.find(',');
    if (comma != std::string::npos) {
        auto point = s.find('.');
        if (point == std::string::npos) {
            if (s.find(',', comma + 1) != std::string::npos) return std::nullopt;
            s[comma] = '.';  // the decimal mark OFX allows
        } else {
            if (comma > point) return std::nullopt;
            std::size_t sign = (s[0] == '+' || s[0] == '-') ? 1 : 0;
            auto whole = ungroup_thousands(std::string_view(s).substr(sign, point - sign));
            if (!whole) return std::nullopt;
            s = s.substr(0, sign) + *whole + s.substr(point);
        }
    }
    return read_decimal(s);
}

std::optional<std::string> ofx_tag_value(std::string_view text, std::string_view tag) {
    const std::string open = open_tag(tag);
    auto at = text.find(open);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t start = at + open.size();
    auto end = text.find(close_tag(tag), start);
    if (end == std::string_view::npos) return std::nullopt;
    auto v = utf8::trim(text.substr(start, end - start));
    if (v.empty()) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> ofx_date_to_iso(std::string_view value) {
    std::string digits;
    for (char c : value) {
        if (is_digit(c)) digits += c;
        if (digits.size() == 8) break;
    }
    if (digits.size() < 8) return std::nullopt;
    std::string iso = fmt::format("{}-{}-{}", digits.substr(0, 4), digits.substr(4, 2), digits.substr(6, 2));
    if (!is_real_date(iso)) return std::nullopt;
    return iso;
}

Result<ParsedBankFile> parse_ofx_statement(std::string_view input) {
    const std::optional<std::string> closed = close_value_elements(input);
    const std::string_view text = closed ? std::string_view(*closed) : input;

    ParsedBankFile file;
    file.account_id = ofx_tag_value(text, "ACCTID");
    file.account_type = ofx_tag_value(text, "ACCTTYPE");
    file.institution_name = ofx_text_value(text, "ORG");
    if (auto d = ofx_tag_value(text, "DTSTART")) file.start_date = ofx_date_to_iso(*d);
    if (auto d = ofx_tag_value(text, "DTEND")) file.end_date = ofx_date_to_iso(*d);
    bool cut_short = false;

    const std::string_view all = text;
    std::size_t pos = 0, position = 0;
    while (true) {
        auto start = all.find(kBlockOpen, pos);
        if (start == std::string_view::npos) break;
        auto close = all.find(kBlockClose, start);
        if (close == std::string_view::npos) {
            cut_short = true;  // the unclosed last block is not read
            break;
        }
        pos = close + kBlockClose.size();
        ++position;
        std::string_view block = all.substr(start, pos - start);

        auto posted = ofx_tag_value(block, "DTPOSTED");
        if (!posted) continue;
        auto amount_text = ofx_tag_value(block, "TRNAMT");
        if (!amount_text) continue;

        ParsedTransaction t;
        t.transaction_id = ofx_tag_value(block, "FITID");
        if (is_ambiguous_ofx_amount(*amount_text))
            return fail(AppError::validation(fmt::format(
                "Ambiguous amount \"{}\" in transaction {}: a comma before three digits may group thousands or "
                "mark decimals",
                *amount_text, t.transaction_id.value_or(std::to_string(position)))));
        auto amount = read_ofx_amount(*amount_text);
        if (!amount)
            return fail(AppError::validation(fmt::format("Unreadable amount \"{}\" in transaction {}", *amount_text,
                                                         t.transaction_id.value_or(std::to_string(position)))));
        auto date = ofx_date_to_iso(*posted);
        if (!date) {
            auto at = block.find("<DTPOSTED>");
            return fail(AppError::validation(fmt::format("Line {}: \"{}\" is not a real date",
                                                         line_number_at(text, start + at), *posted))
                            .as_bare());
        }
        t.date = std::move(*date);
        t.amount = Money::from_input(*amount);
        if (!t.amount.ok())
            return fail(AppError::validation(fmt::format(
                "Amount \"{}\" in transaction {} {}", *amount_text, t.transaction_id.value_or(std::to_string(position)),
                t.amount.fault() == Money::Fault::fraction ? "is not in whole cents" : "is out of range")));
        t.memo = ofx_text_value(block, "MEMO");
        auto name = ofx_text_value(block, "NAME");
        t.description = name ? *name : t.memo ? *t.memo : "Unknown";
        t.check_number = ofx_tag_value(block, "CHECKNUM");
        t.transaction_type = ofx_tag_value(block, "TRNTYPE");
        file.transactions.push_back(std::move(t));
    }
    // A statement cut mid-file: its blocks so far read, but never silently.
    auto opened = [&](std::string_view tag) { return all.find(open_tag(tag)) != std::string_view::npos; };
    auto shut = [&](std::string_view tag) { return all.find(close_tag(tag)) != std::string_view::npos; };
    cut_short = cut_short || (opened("BANKTRANLIST") && !shut("BANKTRANLIST")) || (opened("OFX") && !shut("OFX"));
    if (cut_short)
        file.warning = fmt::format("The file ends inside a statement: {} transactions read", file.transactions.size());
    return file;
}

}  // namespace corvanta::banking
