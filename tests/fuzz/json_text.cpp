// The JSON text reader: free values and records read straight from text.
// Checks, beyond "no crash, no sanitizer report":
// - every error names a byte of the text ("... at line L column C");
// - a record read from text reads the same from the parsed value and from
//   the same text parsed as command arguments, so text and arguments never
//   disagree;
// - what is read writes back as text that reads back to the same record.
#include "core/json_text.hpp"
#include "core/json_args.hpp"
#include "fuzz_support.hpp"
#include "models/ledger.hpp"
#include "models/settings.hpp"

#include <charconv>
#include <cstdint>

using namespace corvanta;
using fuzz::expect;

namespace {

std::string_view line_of(std::string_view text, size_t line) {
    size_t start = 0;
    for (size_t l = 1; l < line; ++l) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) return {};
        start = nl + 1;
    }
    size_t nl = text.find('\n', start);
    // The line with its newline: an error may name that byte.
    return text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start + 1);
}

void expect_located(std::string_view text, const std::string& error) {
    constexpr std::string_view at_line = " at line ", column = " column ";
    size_t a = error.rfind(at_line);
    expect(a != std::string::npos, "an error without its place", error);
    size_t c = error.find(column, a);
    expect(c != std::string::npos, "an error without its column", error);
    size_t line = 0, col = 0;
    const char* end = error.data() + error.size();
    auto l = std::from_chars(error.data() + a + at_line.size(), error.data() + c, line);
    auto k = std::from_chars(error.data() + c + column.size(), end, col);
    expect(l.ec == std::errc{} && l.ptr == error.data() + c && k.ec == std::errc{} && k.ptr == end, "a malformed place",
           error);
    if (text.empty()) return expect(line == 1 && col == 0, "the place in an empty text", error);
    std::string_view named = line_of(text, line);
    expect(line >= 1 && col >= 1 && col <= named.size(), "a place outside the text", error);
}

template <typename T>
void check_reader(std::string_view text, const json::ReadResult<json::Value>& parsed) {
    auto from_text = json::read_text<T>(text);
    if (!from_text) return expect_located(text, from_text.error());
    expect(parsed.has_value(), "a record read from text that does not parse");
    auto from_value = json::read<T>(*parsed);
    expect(from_value.has_value(), "text read a record its parsed value refuses",
           from_value ? std::string_view(text) : std::string_view(from_value.error()));
    std::string written = json::to_json_text(*from_text);
    expect(json::to_json_text(*from_value) == written, "text and value read different records", written);
    // The same text as a command's arguments: a repeated field is refused
    // there too, so whatever text reads, the arguments read alike. Only a
    // free map differs: from text the later of a repeated key wins, in
    // arguments the repetition is refused.
    auto from_args = json::read<T>(json::parse_arguments(text));
    if (!from_args && from_args.error().starts_with("duplicate field `")) return;
    expect(from_args.has_value(), "text read a record its arguments refuse",
           from_args ? std::string_view(text) : std::string_view(from_args.error()));
    expect(json::to_json_text(*from_args) == written, "text and arguments read different records", written);
    auto again = json::read_text<T>(written);
    expect(again.has_value(), "a written record that does not read back", written);
    expect(json::to_json_text(*again) == written, "a record that changes on its way back", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = json::parse_text(text);
    if (!parsed) {
        expect_located(text, parsed.error());
    } else {
        std::string written = json::to_json_text(*parsed);
        auto again = json::parse_text(written);
        expect(again && json::to_json_text(*again) == written, "a value that changes on its way back", written);
    }
    check_reader<fuzz::Preset>(text, parsed);
    check_reader<JournalEntry>(text, parsed);
    check_reader<CompanySettings>(text, parsed);
    check_reader<std::vector<DialogFilter>>(text, parsed);
    check_reader<std::optional<std::vector<std::int64_t>>>(text, parsed);
    return 0;
}
