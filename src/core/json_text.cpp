/*
 * Parses JSON text by recursive descent over one string view, with a cursor that only moves
 * forward. Between tokens, peek skips whitespace and the byte it finds decides what is read next.
 * The cursor and the nesting depth are shared by all steps: open raises the depth, and
 * next_element or next_key lowers it on consuming the closing bracket, so a container has to be
 * stepped through until it reports its end. value builds a result, while skip walks the same
 * grammar and keeps nothing. The first failure travels up through TRY as finished text with its
 * line and column, and no step tries to resume after it.
 */
#include "core/json_text.hpp"

#include "core/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace corvanta::json {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The bytes a JSON value can begin with, a string's quote aside.
bool starts_value(int c) {
    // The cast is harmless for bytes from 0x80 up, since none of them becomes a digit as a char.
    return c == '{' || c == '[' || c == '-' || is_digit(static_cast<char>(c)) || c == 't' || c == 'f' || c == 'n';
}

// Whether a decimal literal that does not fit a double is too large rather
// than too small: the power of ten of its first significant digit is >= 0.
bool magnitude_at_least_one(std::string_view literal) {
    size_t e = literal.find_first_of("eE");
    std::string_view mantissa = literal.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view ex = literal.substr(e + 1);
        bool negative = !ex.empty() && ex.front() == '-';
        if (!ex.empty() && (ex.front() == '-' || ex.front() == '+')) ex.remove_prefix(1);
        // The cap stops a long run of exponent digits from overflowing, and a literal with so
        // large an exponent is decided by its sign anyway.
        for (char c : ex) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (negative) exponent = -exponent;
    }
    if (!mantissa.empty() && mantissa.front() == '-') mantissa.remove_prefix(1);
    // Without a point, find gives npos and the minimum places the point after the last digit.
    size_t point = std::min(mantissa.find('.'), mantissa.size());
    size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;  // zero
    // The power of ten of the first nonzero digit: "123.4" has the point at 3 and the digit at 0,
    // giving 2; "0.05" has them at 1 and 3, giving -2.
    long long lead = first < point ? static_cast<long long>(point - first) - 1 : -static_cast<long long>(first - point);
    return lead + exponent >= 0;
}
}  // namespace

std::string TextParser::located(size_t at, std::string_view msg) const {
    // Handled first because size() - 1 below would wrap around on an empty text.
    if (text_.empty()) return fmt::format("{} at line 1 column 0", msg);
    // fail_at_end passes the size of the text, which this turns into the last byte.
    at = std::min(at, text_.size() - 1);
    std::string_view before = text_.substr(0, at);
    size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    size_t nl = before.rfind('\n');
    size_t column = at - (nl == std::string_view::npos ? 0 : nl + 1) + 1;
    return fmt::format("{} at line {} column {}", msg, line, column);
}

int TextParser::peek() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    // The byte stays unconsumed. Going through unsigned char keeps byte 0xFF apart from the -1
    // that means the end of the text.
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

size_t TextParser::value_start() {
    // Called only to move the cursor past whitespace. Take this position before reading the value,
    // as reading moves the cursor on.
    peek();
    return pos_;
}

// Consumes no more than whitespace. The end of the text also counts as other, so a missing value
// is reported by whichever read comes next.
Shape TextParser::shape() {
    int c = peek();
    return c == '{' ? Shape::object : c == '[' ? Shape::array : Shape::other;
}

ReadResult<bool> TextParser::take_null() {
    // No other JSON value begins with n, so once it is seen a misspelling such as "nul" is an
    // error and not a plain false.
    if (peek() != 'n') return false;
    TRY(literal("null"));
    return true;
}

ReadResult<void> TextParser::open() {
    peek();
    // Tested before anything changes, so at most kDepthLimit - 1 containers are open at once. The
    // bracket itself is not checked here; the caller must have seen it.
    if (depth_ + 1 >= kDepthLimit) return fail(pos_, "recursion limit exceeded");
    ++depth_;
    ++pos_;
    return {};
}

// The caller starts with `first` true and reads or skips one element after each true. For "[1,2]"
// the first call stops at the 1, the second consumes the comma, and the third consumes the bracket
// and returns false.
ReadResult<bool> TextParser::next_element(bool& first) {
    int c = peek();
    if (c < 0) return fail_at_end("EOF while parsing a list");
    if (c == ']') {
        ++pos_;
        --depth_;
        return false;
    }
    if (first) {
        first = false;
        return true;
    }
    if (c != ',') return fail(pos_, "expected `,` or `]`");
    ++pos_;
    // "[1,]" would fail without this too, but as "expected value" from scalar.
    if (peek() == ']') return fail(pos_, "trailing comma");
    return true;  // what follows is read as the element; the end of the text is a missing value
}

// On success the cursor stands just past the colon, so the member's value must be read or skipped
// before the next call. The returned view points into `key` and is good only until that string
// changes.
ReadResult<std::optional<std::string_view>> TextParser::next_key(bool& first, std::string* key, size_t& key_at) {
    int c = peek();
    if (c < 0) return fail_at_end("EOF while parsing an object");
    if (c == '}') {
        ++pos_;
        --depth_;
        return std::nullopt;
    }
    if (!first) {
        if (c != ',') return fail(pos_, "expected `,` or `}`");
        ++pos_;
        c = peek();
        if (c < 0) return fail_at_end("EOF while parsing an object");
        if (c == '}') return fail(pos_, "trailing comma");
    }
    first = false;
    // Another kind of value standing as a key, or a byte no value begins with.
    if (c != '"') return fail(pos_, starts_value(c) ? "key must be a string" : "expected `\"`");
    // Noted before the key is read, so that a later complaint about the key can name its first
    // byte.
    key_at = pos_;
    // string appends, so the previous key has to go first.
    if (key) key->clear();
    TRY(string(key));
    c = peek();
    if (c < 0) return fail_at_end("EOF while parsing an object");
    if (c != ':') return fail(pos_, "expected `:`");
    ++pos_;
    // Without a `key` the result is an empty view and not nullopt, because nullopt means the
    // object has ended.
    return key ? std::optional<std::string_view>(*key) : std::optional<std::string_view>(std::string_view());
}

ReadResult<Value> TextParser::found() {
    int c = peek();
    if (c == '[') return Value::array();
    if (c == '{') return Value::object();
    return scalar();
}

// Recursion is bounded by the depth check in open. `members` is written only when the outermost
// value is an object, so the caller sets it beforehand; nested calls pass none.
ReadResult<Value> TextParser::value(size_t* members) {
    int c = peek();
    if (c == '[') {
        TRY(open());
        Value out = Value::array();
        auto& elements = out.get_ref<Value::array_t&>();
        bool first = true;
        while (TRY(next_element(first))) elements.push_back(TRY(value()));
        return out;
    }
    if (c == '{') {
        TRY(open());
        Value out = Value::object();
        auto& object = out.get_ref<Value::object_t&>();
        bool first = true;
        std::string key;
        size_t key_at = 0, count = 0;
        while (TRY(next_key(first, &key, key_at))) {
            Value v = TRY(value());
            // The moved-from key is reused safely because next_key clears it before filling it
            // again.
            object.insert_or_assign(std::move(key), std::move(v));  // the later of a repeated key wins
            ++count;
        }
        // For {"a":1,"a":2} this is 2, though the object holds one member.
        if (members) *members = count;
        return out;
    }
    return scalar();
}

// Applies the same grammar and depth limit as value without building containers or storing
// strings. Numbers are still converted, so one out of range is refused even in a skipped member.
ReadResult<void> TextParser::skip() {
    int c = peek();
    bool first = true;
    if (c == '[') {
        TRY(open());
        while (TRY(next_element(first))) TRY(skip());
        return {};
    }
    if (c == '{') {
        TRY(open());
        size_t key_at = 0;
        while (TRY(next_key(first, nullptr, key_at))) TRY(skip());
        return {};
    }
    if (c == '"') return string(nullptr);
    TRY(scalar());
    return {};
}

ReadResult<void> TextParser::finish() {
    // "1 " passes, while "1 2" fails at the 2.
    if (peek() >= 0) return fail(pos_, "trailing characters");
    return {};
}

// The first byte alone picks the kind. Brackets are not handled here and would end in "expected
// value", so value, found and skip test for them first.
ReadResult<Value> TextParser::scalar() {
    int c = peek();
    switch (c) {
        case -1:
            return fail_at_end("EOF while parsing a value");
        case '"': {
            std::string s;
            TRY(string(&s));
            return Value(std::move(s));
        }
        case 't':
            TRY(literal("true"));
            return Value(true);
        case 'f':
            TRY(literal("false"));
            return Value(false);
        case 'n':
            TRY(literal("null"));
            return Value(nullptr);
        default:
            if (c == '-' || is_digit(static_cast<char>(c))) return number();
            return fail(pos_, "expected value");
    }
}

// Does not look past the word: "truex" succeeds here and is refused at the x by whatever reads
// next.
ReadResult<void> TextParser::literal(std::string_view word) {
    for (char expected : word) {
        if (pos_ >= text_.size()) return fail_at_end("EOF while parsing a value");
        if (text_[pos_] != expected) return fail(pos_, "expected ident");
        ++pos_;
    }
    return {};
}

// Demands at least one digit, which is what refuses "-", "1." and "1e+".
ReadResult<void> TextParser::digits() {
    if (pos_ >= text_.size()) return fail_at_end("EOF while parsing a value");
    if (!is_digit(text_[pos_])) return fail(pos_, "invalid number");
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return {};
}

// An integer literal is unsigned when it fits 64 unsigned bits, signed when
// negative and within 64 signed bits; every other number is a double.
ReadResult<Value> TextParser::number() {
    size_t start = pos_;
    bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    // A leading zero must stand alone: "0" and "0.5" pass, "01" fails at the 1.
    if (pos_ < text_.size() && text_[pos_] == '0') {
        ++pos_;
        if (pos_ < text_.size() && is_digit(text_[pos_])) return fail(pos_, "invalid number");
    } else {
        TRY(digits());
    }
    size_t int_end = pos_;
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        integral = false;
        ++pos_;
        TRY(digits());
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        integral = false;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        TRY(digits());
    }
    std::string_view literal = text_.substr(start, pos_ - start);

    if (integral) {
        std::uint64_t magnitude = 0;
        // The sign is stepped over because from_chars accepts no minus for an unsigned type.
        // 18446744073709551615 still fits; one more falls through to the double.
        auto [end, ec] = std::from_chars(text_.data() + start + (negative ? 1 : 0), text_.data() + int_end, magnitude);
        if (ec == std::errc()) {
            if (!negative) return Value(magnitude);
            // The magnitude of the smallest int64, 2^63. It has no positive int64 counterpart to
            // negate, so it gets its own case below.
            constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
            if (magnitude < limit) return Value(-static_cast<std::int64_t>(magnitude));
            if (magnitude == limit) return Value(std::numeric_limits<std::int64_t>::min());
        }
        // Outside both 64-bit ranges: read as a double below.
    }
    double d = 0;
    auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), d);
    // from_chars reports both overflow and underflow this way and leaves d unset, so the literal
    // itself decides: 1e999 is refused, 1e-999 becomes 0.0 and -1e-999 becomes -0.0.
    if (ec == std::errc::result_out_of_range) {
        if (magnitude_at_least_one(literal)) return fail(start, "number out of range");
        d = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != literal.data() + literal.size()) {
        return fail(start, "invalid number");
    }
    return Value(d);
}

// Must be called with the cursor on the opening quote, and leaves it past the closing one. A null
// `out` checks the string without storing it.
ReadResult<void> TextParser::string(std::string* out) {
    ++pos_;  // the opening quote
    for (;;) {
        size_t run = pos_;
        while (pos_ < text_.size()) {
            auto c = static_cast<unsigned char>(text_[pos_]);
            // Plain ASCII is gathered into one run and appended at once; a byte that ends the
            // string or needs its own check stops the run.
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++pos_;
        }
        if (out) out->append(text_.data() + run, pos_ - run);
        if (pos_ >= text_.size()) return fail_at_end("EOF while parsing a string");
        auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return {};
        }
        if (c < 0x20) return fail(pos_, "control character (\\u0000-\\u001F) found while parsing a string");
        if (c == '\\') TRY(escape(out));
        else TRY(utf8_sequence(out));
    }
}

ReadResult<void> TextParser::escape(std::string* out) {
    // Kept because surrogate errors are placed at the backslash, which the cursor has left by
    // then.
    size_t backslash = pos_++;
    if (pos_ >= text_.size()) return fail_at_end("EOF while parsing a string");
    char letter = text_[pos_++];
    char plain;
    switch (letter) {
        case '"':
            plain = '"';
            break;
        case '\\':
            plain = '\\';
            break;
        case '/':
            plain = '/';
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u': {
            unsigned cp = TRY(hex4());
            // A trailing surrogate cannot come first, so it is refused before any pairing.
            if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(backslash, "invalid unicode code point");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                // A leading surrogate must be followed by a \u escape of a trailing one.
                for (char expected : {'\\', 'u'}) {
                    if (pos_ >= text_.size()) return fail_at_end("EOF while parsing a string");
                    if (text_[pos_] != expected) return fail(pos_, "unexpected end of hex escape");
                    ++pos_;
                }
                unsigned low = TRY(hex4());
                if (low < 0xDC00 || low > 0xDFFF) return fail(backslash, "lone leading surrogate in hex escape");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out) utf8::append(*out, cp);
            return {};
        }
        default:
            // The cursor is already past the letter, hence the step back.
            return fail(pos_ - 1, "invalid escape");
    }
    if (out) *out += plain;
    return {};
}

// Reads exactly four digits of either case, so "00e9" gives 14 * 16 + 9 = 233. On a bad digit the
// cursor stays on it for the error.
ReadResult<unsigned> TextParser::hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos_ >= text_.size()) return fail_at_end("EOF while parsing a string");
        char c = text_[pos_];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return fail(pos_, "invalid escape");
        v = v * 16 + d;
        ++pos_;
    }
    return v;
}

// Texts are UTF-8: a malformed, overlong or surrogate sequence is refused.
ReadResult<void> TextParser::utf8_sequence(std::string* out) {
    auto d = utf8::decode_multibyte(text_, pos_);
    if (!d.ok) {
        if (d.truncated) return fail_at_end("EOF while parsing a string");
        return fail(pos_, "invalid unicode code point");
    }
    // The bytes are copied as they stand, since the output is UTF-8 as well.
    if (out) out->append(text_.data() + pos_, d.len);
    pos_ += d.len;
    return {};
}

// finish is what refuses a second value after the first. Strings in the result are copies, so the
// text need not outlive the call.
ReadResult<Value> parse_text(std::string_view text) {
    TextParser p(text);
    Value v = TRY(p.value());
    TRY(p.finish());
    return v;
}

}  // namespace corvanta::json
