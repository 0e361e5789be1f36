#pragma once
// Reading records straight from JSON text: a recurring invoice's stored
// template, the bank-data feed's replies, import presets. The text is parsed
// while the record is read, by the same readers as command arguments
// (json_read.hpp), with three differences: members are visited in the order
// of the text, a field key given twice is refused, and every error text ends
// with " at line {} column {}".
//
// Where an error is placed: lines count from 1, columns count bytes from 1
// within the line, and the place is one byte of the text:
// - an error about a whole value or key (wrong kind, out of range, unknown
//   enumeration text, number out of range, duplicate field) names its first
//   byte;
// - an error found at a closing bracket (missing field, positional form too
//   short or too long) names that bracket;
// - any other parser error names the byte that broke the grammar (the
//   unexpected byte, the bad escape letter or hex digit, the control
//   character, the first byte of a malformed UTF-8 sequence), except that a
//   \u escape holding an unpaired surrogate is named by its backslash;
// - an error at the end of the text names its last byte (column 0 when the
//   text is empty).
#include "core/json_read.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::json {

// A recursive-descent JSON parser that the readers pull values from. Arrays
// and objects nested 128 or more levels deep are refused, which also bounds
// the readers' recursion.
class TextParser {
public:
    explicit TextParser(std::string_view text) : text_(text) {}

    // The first byte of the next value (whitespace skipped).
    size_t value_start();
    Shape shape();
    ReadResult<bool> take_null();
    // Consumes the '[' or '{' the parser stands at.
    ReadResult<void> open();
    // Whether another element follows; consumes the ']' when not.
    ReadResult<bool> next_element(bool& first);
    // The next member's key (into `key` when given), or none after the '}'.
    ReadResult<std::optional<std::string_view>> next_key(bool& first, std::string* key, size_t& key_at);
    // A value that is not an array or object; for those, an empty one of the
    // same kind, left unread (enough to name what was found).
    ReadResult<Value> found();
    // The whole value; `members` receives an object's member count as the
    // text has them (repeated keys counted).
    ReadResult<Value> value(size_t* members = nullptr);
    ReadResult<void> skip();
    // Only whitespace may follow the value.
    ReadResult<void> finish();

    size_t last() const { return pos_ ? pos_ - 1 : 0; }
    std::string located(size_t at, std::string_view msg) const;

private:
    std::unexpected<std::string> fail(size_t at, std::string_view msg) const { return read_error(located(at, msg)); }
    std::unexpected<std::string> fail_at_end(std::string_view msg) const { return fail(text_.size(), msg); }
    int peek();
    ReadResult<Value> scalar();
    ReadResult<void> literal(std::string_view word);
    ReadResult<Value> number();
    ReadResult<void> digits();
    ReadResult<void> string(std::string* out);
    ReadResult<void> escape(std::string* out);
    ReadResult<unsigned> hex4();
    ReadResult<void> utf8_sequence(std::string* out);

    std::string_view text_;
    size_t pos_ = 0;
    size_t depth_ = 0;
};

// JSON text being parsed, as a source for the readers of json_read.hpp.
class TextSource {
public:
    using Mark = size_t;
    explicit TextSource(TextParser& p) : p_(&p) {}

    Shape shape() const { return p_->shape(); }
    ReadResult<bool> take_null() const { return p_->take_null(); }
    template <typename T>
    ReadResult<T> scalar() const {
        size_t at = p_->value_start();
        Value v;
        if constexpr (std::is_same_v<T, Value>) {
            v = TRY(p_->value());
        } else if constexpr (StoredEnum<T>) {
            size_t members = 0;
            v = TRY(p_->value(&members));
            // A repeated key leaves fewer members in the Value than the text
            // has; the enumeration reader must still see more than one.
            if (v.is_object() && members > 1 && v.size() < 2) v = Value{{"", nullptr}, {" ", nullptr}};
        } else {
            // Arrays and objects are of the wrong kind for every other scalar.
            v = TRY(p_->found());
        }
        auto r = read_scalar<T>(std::move(v));
        if (!r) return read_error(p_->located(at, r.error()));
        return r;
    }
    std::string wrong_kind(std::string_view expected) const {
        size_t at = p_->value_start();
        auto v = p_->found();
        if (!v) return std::move(v.error());
        return p_->located(at, invalid_type(*v, expected));
    }
    Mark last() const { return p_->last(); }
    std::string located(Mark at, std::string_view msg) const { return p_->located(at, msg); }
    size_t size_hint() const { return 0; }

    class Elements {
    public:
        explicit Elements(TextParser& p) : p_(&p) {}
        ReadResult<bool> next() { return p_->next_element(first_); }
        TextSource element() {
            ++count_;
            return TextSource(*p_);
        }
        ReadResult<void> skip() {
            ++count_;
            return p_->skip();
        }
        size_t count() const { return count_; }

    private:
        TextParser* p_;
        bool first_ = true;
        size_t count_ = 0;
    };
    class Members {
    public:
        explicit Members(TextParser& p) : p_(&p) {}
        ReadResult<std::optional<std::string_view>> next() { return p_->next_key(first_, &key_, key_at_); }
        Mark key_mark() const { return key_at_; }
        bool repeated() const { return false; }  // the reader sees each repetition itself
        TextSource value() const { return TextSource(*p_); }
        ReadResult<void> skip_value() const { return p_->skip(); }

    private:
        TextParser* p_;
        bool first_ = true;
        std::string key_;
        size_t key_at_ = 0;
    };
    ReadResult<Elements> elements() const {
        TRY(p_->open());
        return Elements(*p_);
    }
    ReadResult<Members> members() const {
        TRY(p_->open());
        return Members(*p_);
    }

private:
    TextParser* p_;
};

// A record (or any readable type) from the whole text.
template <typename T>
ReadResult<T> read_text(std::string_view text) {
    TextParser p(text);
    auto r = read_from<T>(TextSource(p));
    if (!r) return r;
    TRY(p.finish());
    return r;
}

// Free JSON text as a Value (the later of a repeated key wins),
// with this parser's number kinds and error texts.
ReadResult<Value> parse_text(std::string_view text);

}  // namespace corvanta::json
