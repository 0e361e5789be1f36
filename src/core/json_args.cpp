#include "core/json_args.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::json {

namespace {

// The top-level keys whose arrays are a file's bytes.
bool is_file_key(const std::string& key) { return key == "fileData" || key == "bytes"; }

// Builds the value as nlohmann's own DOM parser does, except for the bytes
// of a top-level file array.
class ArgumentsSax {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Value>;
    explicit ArgumentsSax(Value& out) : dom_(out, false) {}

    bool null() { return plain() && dom_.null(); }
    bool boolean(bool v) { return plain() && dom_.boolean(v); }
    bool number_integer(Value::number_integer_t v) {
        if (collecting_ && v >= 0 && v <= 255) return keep(static_cast<std::uint8_t>(v));
        return plain() && dom_.number_integer(v);
    }
    bool number_unsigned(Value::number_unsigned_t v) {
        if (collecting_ && v <= 255) return keep(static_cast<std::uint8_t>(v));
        return plain() && dom_.number_unsigned(v);
    }
    bool number_float(Value::number_float_t v, const Value::string_t& s) { return plain() && dom_.number_float(v, s); }
    bool string(Value::string_t& v) { return plain() && dom_.string(v); }
    bool binary(Value::binary_t& v) { return plain() && dom_.binary(v); }
    bool start_object(std::size_t n) {
        if (!plain()) return false;
        ++depth_;
        return dom_.start_object(n);
    }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool key(Value::string_t& k) {
        file_data_key_ = depth_ == 1 && is_file_key(k);
        return dom_.key(k);
    }
    bool start_array(std::size_t n) {
        if (!plain()) return false;
        if (file_data_key_ && depth_ == 1) {
            collecting_ = true;
            bytes_.clear();
            return true;
        }
        ++depth_;
        return dom_.start_array(n);
    }
    bool end_array() {
        if (collecting_) {
            collecting_ = false;
            Value::binary_t b(std::move(bytes_));
            return dom_.binary(b);
        }
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
        return dom_.parse_error(position, token, e);
    }
    bool is_errored() const { return dom_.is_errored(); }

private:
    bool keep(std::uint8_t b) {
        bytes_.push_back(b);
        return true;
    }
    // Something other than a byte inside the file array: it becomes the
    // ordinary array it is, with the bytes read so far.
    bool plain() {
        if (!collecting_) return true;
        collecting_ = false;
        ++depth_;
        if (!dom_.start_array(bytes_.size())) return false;
        for (std::uint8_t b : bytes_)
            if (!dom_.number_unsigned(b)) return false;
        bytes_.clear();
        return true;
    }

    Dom dom_;
    int depth_ = 0;
    bool file_data_key_ = false;
    bool collecting_ = false;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

Value parse_arguments(std::string_view text) {
    Value out;
    ArgumentsSax sax(out);
    bool ok = Value::sax_parse(text, &sax, nlohmann::detail::input_format_t::json, true, false);
    if (!ok || sax.is_errored()) return Value(Value::value_t::discarded);
    return out;
}

}  // namespace corvanta::json
