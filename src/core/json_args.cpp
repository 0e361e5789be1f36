#include "core/json_args.hpp"

#include "core/json_read.hpp"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace corvanta::json {

namespace {

// The top-level keys whose arrays are a file's bytes.
bool is_file_key(const std::string& key) { return key == "fileData" || key == "bytes"; }

// Builds the value as nlohmann's own DOM parser does, except that texts are
// moved out of the parser rather than copied (a statement of megabytes is
// then held once, not twice) and the bytes of a top-level file array are
// kept as bytes.
class ArgumentsSax {
public:
    ArgumentsSax(Value& out, std::size_t text_size) : root_(out), text_size_(text_size) {}

    bool null() { return plain() && put(Value(nullptr)); }
    bool boolean(bool v) { return plain() && put(Value(v)); }
    bool number_integer(Value::number_integer_t v) {
        if (collecting_ && v >= 0 && v <= 255) return keep(static_cast<std::uint8_t>(v));
        return plain() && put(Value(v));
    }
    bool number_unsigned(Value::number_unsigned_t v) {
        if (collecting_ && v <= 255) return keep(static_cast<std::uint8_t>(v));
        return plain() && put(Value(v));
    }
    bool number_float(Value::number_float_t v, const Value::string_t&) { return plain() && put(Value(v)); }
    bool string(Value::string_t& v) { return plain() && put(Value(std::move(v))); }
    bool binary(Value::binary_t& v) { return plain() && put(Value::binary(std::move(v))); }
    bool start_object(std::size_t) {
        if (!plain()) return false;
        open_.push_back(put(Value(Value::value_t::object)));
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool key(Value::string_t& k) {
        file_data_key_ = open_.size() == 1 && is_file_key(k);
        auto [it, fresh] = open_.back()->get_ref<Value::object_t&>().try_emplace(std::move(k));
        member_ = &it->second;
        if (!fresh) {
            // A key given again: the member becomes the mark of a repeated
            // key, and the value that follows is read aside and dropped.
            *member_ = repeated_key_mark();
            member_ = &repeated_.emplace_back();
        }
        return true;
    }
    bool start_array(std::size_t) {
        if (!plain()) return false;
        if (file_data_key_ && open_.size() == 1 && open_.back()->is_object()) {
            collecting_ = true;
            bytes_.clear();
            // Each byte takes two characters at least ("0,"): never grown
            // and copied while the file is read. Pages never written stay
            // unused.
            bytes_.reserve(text_size_ / 2 + 1);
            return true;
        }
        open_.push_back(put(Value(Value::value_t::array)));
        return true;
    }
    bool end_array() {
        if (collecting_) {
            collecting_ = false;
            return put(Value::binary(std::move(bytes_)));
        }
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        errored_ = true;
        return false;
    }
    bool is_errored() const { return errored_; }

private:
    // Places a finished value where the text has reached: the root, the
    // member whose key was just read, or the end of the open array.
    Value* put(Value v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Value* into = open_.back();
        if (into->is_object()) {
            *member_ = std::move(v);
            return member_;
        }
        auto& items = into->get_ref<Value::array_t&>();
        items.push_back(std::move(v));
        return &items.back();
    }
    bool keep(std::uint8_t b) {
        bytes_.push_back(b);
        return true;
    }
    // Something other than a byte inside the file array: it becomes the
    // ordinary array it is, with the bytes read so far.
    bool plain() {
        if (!collecting_) return true;
        collecting_ = false;
        Value* array = put(Value(Value::value_t::array));
        auto& items = array->get_ref<Value::array_t&>();
        items.reserve(bytes_.size());
        for (std::uint8_t b : bytes_) items.emplace_back(static_cast<Value::number_unsigned_t>(b));
        bytes_ = {};
        open_.push_back(array);
        return true;
    }

    Value& root_;
    std::size_t text_size_;
    std::vector<Value*> open_;  // the objects and arrays not yet closed, outermost first
    Value* member_ = nullptr;   // the member of the innermost object whose value comes next
    bool file_data_key_ = false;
    bool collecting_ = false;
    bool errored_ = false;
    std::vector<std::uint8_t> bytes_;
    std::deque<Value> repeated_;  // the values of repeated keys; they stay put while read
};

}  // namespace

Value parse_arguments(std::string_view text) {
    Value out;
    ArgumentsSax sax(out, text.size());
    bool ok = Value::sax_parse(text, &sax, nlohmann::detail::input_format_t::json, true, false);
    if (!ok || sax.is_errored()) return Value(Value::value_t::discarded);
    return out;
}

}  // namespace corvanta::json
