/*
 * Checks JSON read straight from text: json::parse_text builds a free Value, while
 * json::read_text<T> fills a record, visiting members in the order the text gives them. Both stop
 * at the first error and report it with a line and a byte column, so the tests lean on tables that
 * pair a text with its full error. Line and Doc supply the nested record, list, enumeration and
 * optional map that those tables read, through RecordTraits specializations that precede the
 * tests. Where repeated fields are treated differently by text and by Value reading, both are run
 * on the same text.
 */
#include "core/json_text.hpp"
#include "models/enums.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvanta;
using json::Value;

namespace {
struct Line {
    std::string only;
};
// `label` and `lines` must be present; the rest may be left out of an object. `status` has an
// explicit default, while the two optionals have none, which matters in array form, where they
// must be given.
struct Doc {
    std::string label;
    std::vector<Line> lines;
    BillStatus status = BillStatus::unpaid;
    std::optional<std::int32_t> count;
    // A free value inside a record has to be a map: "extra": [1] is refused with expected a map.
    std::optional<Value> extra;
};
}  // namespace

template <>
struct corvanta::json::RecordTraits<Line> {
    static constexpr std::string_view name = "Line";
    static const auto& fields() {
        static const auto f = make_fields(field("only", &Line::only));
        return f;
    }
};
template <>
struct corvanta::json::RecordTraits<Doc> {
    static constexpr std::string_view name = "Doc";
    static const auto& fields() {
        // The order here sets the array positions and which missing field is named first:
        // {"count": 1} lacks both `label` and `lines` and reports `label`.
        static const auto f = make_fields(field("label", &Doc::label), field("lines", &Doc::lines),
                                          field("status", &Doc::status, BillStatus::unpaid),
                                          field("count", &Doc::count), field("extra", &Doc::extra));
        return f;
    }
};

namespace {
struct Case {
    // A std::string, not a char pointer, so that rows can be built by concatenation, such as a 1
    // followed by 400 zeros.
    std::string text;
    std::string error;
};

// Builds `depth` nested containers; `close` must match `open`. Depth 2 gives [[]] or
// {"k":{"k":null}}, the null being there because an object member needs a value. An object level
// opens with five bytes, which the depth test uses to work out its column.
std::string nested(size_t depth, char open, char close) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += open == '{' ? "{\"k\":" : std::string(1, open);
    s += open == '{' ? "null" : "";
    s.append(depth, close);
    return s;
}
}  // namespace

TEST(JsonTextParsing, MalformedTextsNameTheirErrorAndPlace) {
    // A UTF-8 lead byte cut off by the end of the text is an EOF error, while one followed by a
    // wrong byte is an invalid code point placed at the lead byte, column 3 for "a\xC3\x28".
    const Case cases[] = {
        // At the end of the text the last byte is named.
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  ", "EOF while parsing a value at line 1 column 2"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1, 2", "EOF while parsing a list at line 1 column 5"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,\n", "EOF while parsing a value at line 1 column 4"},
        {R"({"a": 1)", "EOF while parsing an object at line 1 column 7"},
        {R"({"a")", "EOF while parsing an object at line 1 column 4"},
        {R"({"a":1,)", "EOF while parsing an object at line 1 column 7"},
        {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        {R"("abc)", "EOF while parsing a string at line 1 column 4"},
        {R"("\u00)", "EOF while parsing a string at line 1 column 5"},
        {"\"\xC3", "EOF while parsing a string at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        // Otherwise the byte that broke the grammar.
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {R"({"a": 1 "b": 2})", "expected `,` or `}` at line 1 column 9"},
        {"trux", "expected ident at line 1 column 4"},
        {"[nulL]", "expected ident at line 1 column 5"},
        {"[,1]", "expected value at line 1 column 2"},
        {"[1,\n  2,\n  x\n]", "expected value at line 3 column 3"},
        {R"({"a": })", "expected value at line 1 column 7"},
        {R"("a\qb")", "invalid escape at line 1 column 4"},
        {R"("\u12G4")", "invalid escape at line 1 column 6"},
        {"01", "invalid number at line 1 column 2"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"[1e]", "invalid number at line 1 column 4"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\n\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {R"({1: 2})", "key must be a string at line 1 column 2"},
        {R"({"a": 1, [2]: 3})", "key must be a string at line 1 column 10"},
        {R"({a: 2})", "expected `\"` at line 1 column 2"},
        {R"({'a': 2})", "expected `\"` at line 1 column 2"},
        {R"("x\uD800x")", "unexpected end of hex escape at line 1 column 9"},
        {R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {R"({"a": 1 ,})", "trailing comma at line 1 column 10"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"1 2", "trailing characters at line 1 column 3"},
        // A whole number or an unpaired \u escape is named by its first byte.
        {"[0, 1e400]", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 1"},
        {"1" + std::string(400, '0'), "number out of range at line 1 column 1"},
        {R"(["ab\uD800\u0041"])", "lone leading surrogate in hex escape at line 1 column 5"},
        {R"("\uDC00")", "invalid unicode code point at line 1 column 2"},
        // Texts are UTF-8: a bad continuation, an overlong form, an encoded surrogate.
        {"\"a\xC3\x28\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
    };
    for (const auto& c : cases) {
        auto r = json::parse_text(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(JsonTextParsing, NumberKindsFollowTheLiteral) {
    struct Kind {
        const char* text;
        Value::value_t kind;
    };
    // A literal without fraction or exponent is unsigned, or signed when it starts with a minus,
    // so -0 is a signed integer. Above 18446744073709551615 or below -9223372036854775808 it
    // becomes floating point instead of failing; 2.0 and 1e2 are floating point although whole.
    const Kind kinds[] = {
        {"0", Value::value_t::number_unsigned},
        {"18446744073709551615", Value::value_t::number_unsigned},
        {"-1", Value::value_t::number_integer},
        {"-0", Value::value_t::number_integer},
        {"-9223372036854775808", Value::value_t::number_integer},
        {"-9223372036854775809", Value::value_t::number_float},
        {"18446744073709551616", Value::value_t::number_float},
        {"2.0", Value::value_t::number_float},
        {"1e2", Value::value_t::number_float},
        {"1E+2", Value::value_t::number_float},
    };
    for (const auto& k : kinds) EXPECT_EQ(json::parse_text(k.text)->type(), k.kind) << k.text;
    EXPECT_EQ(json::parse_text("18446744073709551615")->get<std::uint64_t>(), UINT64_MAX);
    EXPECT_EQ(json::parse_text("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);
    EXPECT_EQ(json::parse_text("18446744073709551616")->get<double>(), 18446744073709551616.0);
    EXPECT_EQ(json::parse_text("-12.5e-1")->get<double>(), -1.25);
    EXPECT_EQ(json::parse_text("0.1")->get<double>(), 0.1);
    // Too small for a double is zero, keeping its sign; only overflow fails.
    auto tiny = json::parse_text("-1e-400");
    ASSERT_TRUE(tiny);
    // 0.0 equals -0.0 in this comparison, so the sign needs the separate signbit check.
    EXPECT_EQ(tiny->get<double>(), 0.0);
    EXPECT_TRUE(std::signbit(tiny->get<double>()));
    EXPECT_EQ(json::parse_text("0.000001e-400")->get<double>(), 0.0);

    // The kinds reach the field readers as they do from arguments.
    const Case fields[] = {
        {R"({"label": "x", "lines": [], "count": 2.0})",
         "invalid type: floating point `2.0`, expected i32 at line 1 column 38"},
        {R"({"label": "x", "lines": [], "count": 1e2})",
         "invalid type: floating point `100.0`, expected i32 at line 1 column 38"},
        {R"({"label": "x", "lines": [], "count": 3000000000})",
         "invalid value: integer `3000000000`, expected i32 at line 1 column 38"},
        {R"({"label": "x", "lines": [], "count": -2147483649})",
         "invalid value: integer `-2147483649`, expected i32 at line 1 column 38"},
        {R"({"label": "x", "lines": [], "count": 18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e+19`, expected i32 at line 1 column 38"},
    };
    // Errors about a value are placed at its first byte: the key `count` begins at column 29, and
    // after its seven bytes with quotes, the colon and a space, the number starts at 38.
    for (const auto& c : fields) EXPECT_EQ(json::read_text<Doc>(c.text).error(), c.error) << c.text;
    EXPECT_EQ(*json::read_text<double>(" -2 "), -2.0);
    EXPECT_EQ(json::read_text<std::uint64_t>("-1").error(),
              "invalid value: integer `-1`, expected usize at line 1 column 1");
}

TEST(JsonTextReading, MembersAreVisitedInTextOrder) {
    // A value of the wrong type is placed at the value, a repeated field at its second key, and a
    // missing field at the closing brace. For a bad escape the byte after the backslash is named.
    const Case cases[] = {
        // A parsed Value would name `lines`, which sorts first.
        {R"({"label": 5, "lines": "x"})", "invalid type: integer `5`, expected a string at line 1 column 11"},
        {R"({"lines": "x", "label": 5})", "invalid type: string \"x\", expected a sequence at line 1 column 11"},
        // A field given twice; a key spelled with escapes is the same key.
        {R"({"label": "a", "lines": [], "label": "b"})", "duplicate field `label` at line 1 column 29"},
        {R"({"label": "a", "lines": [], "\u006cabel": "b"})", "duplicate field `label` at line 1 column 29"},
        // Errors of present members come before missing fields, which are
        // named at the closing brace in declaration order.
        {R"({"status": "Paid"})",
         "unknown variant `Paid`, expected one of `unpaid`, `partial`, `paid`, `void` at line 1 column 12"},
        {"{\n  \"count\": 1\n}", "missing field `label` at line 3 column 1"},
        {R"({"label": "a"})", "missing field `lines` at line 1 column 14"},
        // The read ends at its first error, before text that would fail to parse.
        {R"({"label": 5, "lines": )", "invalid type: integer `5`, expected a string at line 1 column 11"},
        // Skipped values are still parsed.
        {R"({"note": [1 2], "label": 5})", "expected `,` or `]` at line 1 column 13"},
        {R"({"note": "\x", "label": 5})", "invalid escape at line 1 column 12"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::read_text<Doc>(c.text).error(), c.error) << c.text;

    // A repeated unknown key is skipped like any unknown key, and the same
    // repeated field that text refuses is no error in arguments.
    std::string repeated = R"({"note": 1, "label": "a", "note": {"x": [true]}, "lines": [], "note": null})";
    auto doc = json::read_text<Doc>(repeated);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->label, "a");
    std::string twice = R"({"label": "a", "lines": [], "label": "b"})";
    // Value::parse has already merged the two members, keeping the later one, so read has no
    // duplicate left to see.
    EXPECT_EQ(json::read<Doc>(Value::parse(twice))->label, "b");
}

TEST(JsonTextReading, NestedRecordsListsAndEnumerationsArePlaced) {
    const Case cases[] = {
        {"{\n  \"label\": \"x\",\n  \"lines\": [\n    {\"only\": \"a\"},\n    {\"only\": 7}\n  ]\n}",
         "invalid type: integer `7`, expected a string at line 5 column 14"},
        {R"({"label": "x", "lines": [{"only": "a"}, {}]})", "missing field `only` at line 1 column 42"},
        {R"({"label": "x", "lines": [["a"], []]})",
         "invalid length 0, expected struct Line with 1 element at line 1 column 34"},
        {R"({"label": "x", "lines": [["a", "b", "c"]]})",
         "invalid length 3, expected fewer elements in array at line 1 column 40"},
        {R"({"label": "x", "lines": ["a"]})", "invalid type: string \"a\", expected struct Line at line 1 column 26"},
        {R"({"label": "x", "lines": {"only": "a"}})", "invalid type: map, expected a sequence at line 1 column 25"},
        {R"({"label": ["x"], "lines": []})", "invalid type: sequence, expected a string at line 1 column 11"},
        {R"({"label": "x", "lines": [], "count": "7"})",
         "invalid type: string \"7\", expected i32 at line 1 column 38"},
        {R"({"label": "x", "lines": [], "extra": [1]})", "invalid type: sequence, expected a map at line 1 column 38"},
        {R"({"label": "x", "lines": [], "status": null})",
         "invalid type: null, expected string or map at line 1 column 39"},
        {R"({"label": "x", "lines": [], "status": {"paid": 1}})",
         "invalid type: integer `1`, expected unit at line 1 column 39"},
        {R"({"label": "x", "lines": [], "status": {}})",
         "invalid value: map, expected map with a single key at line 1 column 39"},
        // Two members in the text, even when they repeat one key.
        {R"({"label": "x", "lines": [], "status": {"paid": null, "paid": null}})",
         "invalid value: map, expected map with a single key at line 1 column 39"},
        // Positional form of the whole record: too short, too long.
        {R"(["x"])", "invalid length 1, expected struct Doc with 5 elements at line 1 column 5"},
        {R"(["x", [], "paid", null, null, 1, 2])",
         "invalid length 7, expected fewer elements in array at line 1 column 35"},
        {"12", "invalid type: integer `12`, expected struct Doc at line 1 column 1"},
        {"\n\n   null", "invalid type: null, expected struct Doc at line 3 column 4"},
        // The record is read before what follows it is looked at.
        {R"({"label": "x", "lines": []} x)", "trailing characters at line 1 column 29"},
        {R"({"label": 1} x)", "invalid type: integer `1`, expected a string at line 1 column 11"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::read_text<Doc>(c.text).error(), c.error) << c.text;

    auto doc = json::read_text<Doc>(
        R"( {"lines": [{"only": "a\u00e9\ud83d\ude00\n\/"}, ["b"]], "status": {"paid": null}, "label": "L",
            "count": null, "extra": {"k": [1, {"z": 2}], "k": "later"}} )");
    ASSERT_TRUE(doc) << doc.error();
    ASSERT_EQ(doc->lines.size(), 2u);
    EXPECT_EQ(doc->lines[0].only, "a\xC3\xA9\xF0\x9F\x98\x80\n/");
    EXPECT_EQ(doc->lines[1].only, "b");
    EXPECT_EQ(doc->status, BillStatus::paid);
    EXPECT_FALSE(doc->count);
    // A free map is kept as a Value; a repeated key there keeps the later value.
    ASSERT_TRUE(doc->extra);
    EXPECT_EQ(*doc->extra, Value::parse(R"({"k": "later"})"));
    // Positional form: the array may end at a field with a default, not at
    // an optional one (index 3).
    EXPECT_EQ(json::read_text<Doc>(R"(["x", [["y"]]])").error(),
              "invalid length 3, expected struct Doc with 5 elements at line 1 column 14");
    auto positional = json::read_text<Doc>(R"(["x", [["y"]], "void", 3, {}])");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(positional->status, BillStatus::void_);
    EXPECT_EQ(positional->lines[0].only, "y");
    EXPECT_EQ(positional->count, 3);
}

TEST(JsonTextParsing, NestingOf128LevelsIsRefused) {
    for (char open : {'[', '{'}) {
        char close = open == '[' ? ']' : '}';
        auto ok = json::parse_text(nested(127, open, close));
        EXPECT_TRUE(ok) << ok.error();
        // The position is that of the opening byte of level 128: byte 128 for arrays, or byte 636
        // for objects, after 127 levels of five bytes each.
        size_t column = open == '[' ? 128 : 127 * 5 + 1;
        EXPECT_EQ(json::parse_text(nested(128, open, close)).error(),
                  fmt::format("recursion limit exceeded at line 1 column {}", column));
        // The same column for 100000 levels shows that parsing stops at the limit and does not go
        // on to the end of the nesting.
        EXPECT_EQ(json::parse_text(nested(100000, open, close)).error(),
                  fmt::format("recursion limit exceeded at line 1 column {}", column));
    }
    // The record's own braces count, and skipped values are held to it too.
    std::string deep = R"({"label": "x", "lines": [], "note": )" + nested(126, '[', ']') + "}";
    // The record adds one level to the 126 arrays, 127 in total, which is still accepted.
    EXPECT_TRUE(json::read_text<Doc>(deep)) << json::read_text<Doc>(deep).error();
    deep = R"({"label": "x", "lines": [], "note": )" + nested(127, '[', ']') + "}";
    // The arrays start at column 37, after the 36 bytes before them, so the 127th array, which is
    // level 128, opens at 37 + 126 = 163.
    EXPECT_EQ(json::read_text<Doc>(deep).error(), "recursion limit exceeded at line 1 column 163");
}

TEST(JsonTextParsing, FreeTextBecomesAValue) {
    auto v = json::parse_text(" {\"b\": [1, -2, 2.5, \"s\", true, false, null], \"a\": {}, \"b\": {\"c\": []}} ");
    ASSERT_TRUE(v) << v.error();
    // The later of a repeated key wins, as for command arguments.
    EXPECT_EQ(*v, Value::parse(R"({"a": {}, "b": {"c": []}})"));
    // The same text goes through parse_text and Value::parse, which have to agree on the elements
    // and their order.
    auto list = json::parse_text(R"([1, -2, 2.5, "s\t\"", true, false, null, [], {}])");
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(*list, Value::parse(R"([1, -2, 2.5, "s\t\"", true, false, null, [], {}])"));
}
