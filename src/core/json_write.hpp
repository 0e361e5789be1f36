#pragma once
// Compact JSON writing with this program's number layout: the shortest
// digits that read back as the same double, plain decimal between 1e-5 and
// 1e16 (always with a fractional digit), exponent form outside.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvanta::json {

using Value = nlohmann::json;

// "100.0", "1e+16", "1e-6"; non-finite values are "null".
std::string format_number(double v);
void append_number(std::string& out, double v);
void append_escaped(std::string& out, std::string_view text);  // with quotes
void append_value(std::string& out, const Value& v);            // compact
// A file's bytes as an array of numbers 0 to 255: "[37,80,68]".
void append_byte_array(std::string& out, std::span<const std::uint8_t> bytes);

// Indented form (two spaces a level), for the JSON export file.
void append_value_indented(std::string& out, const Value& v, int level = 0);

std::string to_text(const Value& v);

// Builds compact JSON text directly, for records and replies.
class Writer {
public:
    std::string& out() { return out_; }
    std::string take() { return std::move(out_); }

    void begin_object() {
        sep();
        out_ += '{';
        first_ = true;
    }
    void end_object() {
        out_ += '}';
        first_ = false;
    }
    void begin_array() {
        sep();
        out_ += '[';
        first_ = true;
    }
    void end_array() {
        out_ += ']';
        first_ = false;
    }
    void key(std::string_view k) {
        sep();
        append_escaped(out_, k);
        out_ += ':';
        first_ = true;  // the value that follows takes no comma
    }
    void null() {
        sep();
        out_ += "null";
    }
    void boolean(bool b) {
        sep();
        out_ += b ? "true" : "false";
    }
    void integer(std::int64_t i) {
        sep();
        out_ += std::to_string(i);
    }
    void unsigned_integer(std::uint64_t i) {
        sep();
        out_ += std::to_string(i);
    }
    void number(double d) {
        sep();
        append_number(out_, d);
    }
    void string(std::string_view s) {
        sep();
        append_escaped(out_, s);
    }
    void value(const Value& v) {
        sep();
        append_value(out_, v);
    }
    void raw(std::string_view json_text) {
        sep();
        out_ += json_text;
    }
    void bytes(std::span<const std::uint8_t> b) {
        sep();
        append_byte_array(out_, b);
    }

private:
    void sep() {
        if (!first_) out_ += ',';
        first_ = false;
    }
    std::string out_;
    bool first_ = true;
};

}  // namespace corvanta::json
