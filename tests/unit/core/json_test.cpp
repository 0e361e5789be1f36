/*
 * Pins down how doubles, strings, records and enumerations turn into JSON text and how parsed JSON
 * turns back into them, down to the exact error texts. Small structs act as records: each gets a
 * RecordTraits specialization whose field list drives both json::to_json_text and json::read, so
 * its order decides the written keys and the array positions. Reading starts from a Value that is
 * already parsed, so the errors here carry no line or column. The specializations come before the
 * tests because they must be declared before a use instantiates the template for that type.
 */
#include "core/json_args.hpp"
#include "core/json_read.hpp"
#include "models/enums.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvanta;
using json::Value;

TEST(JsonNumberForm, WritesShortestDigitsInItsOwnLayout) {
    struct Case {
        double v;
        const char* text;
    };
    // Pairs bracket the points where the layout switches: 0.00001 stays plain while 0.000001
    // becomes 1e-6, and 9999999999999998.0 stays plain while 1e16 becomes 1e+16. Plain whole
    // numbers keep a trailing .0, which marks them as floating point for a parser; positive
    // exponents carry a plus sign.
    const Case cases[] = {
        {100, "100.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {0.00001, "0.00001"},
        {1234.5, "1234.5"},
        {1e16, "1e+16"},
        {2.5e20, "2.5e+20"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-12.34, "-12.34"},
        {9999999999999998.0, "9999999999999998.0"},
        {1.005, "1.005"},
        {123456789012.0, "123456789012.0"},
        {0.000012345, "0.000012345"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    // The text comparison is what tells -0.0 from 0.0; the strtod round trip below compares
    // doubles, where the two are equal.
    for (const auto& c : cases) EXPECT_EQ(json::format_number(c.v), c.text) << c.text;
    // JSON has no literal for infinity or NaN, so null is written; such a value does not survive a
    // round trip.
    EXPECT_EQ(json::format_number(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(json::format_number(std::nan("")), "null");
    // What is written reads back as the same double.
    for (const auto& c : cases) EXPECT_EQ(std::strtod(c.text, nullptr), c.v) << c.text;
}

TEST(JsonWriting, EscapesTextsTheirOwnWay) {
    std::string out;
    json::append_escaped(out, std::string("a\"b\\c\nd\x01/\xC3\xA9\b\f\r\t", 15));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\u0001/\xC3\xA9\\b\\f\\r\\t\"");
}

TEST(JsonWriting, IndentedFormLaysOutNesting) {
    Value v = Value::parse(R"({"a":[],"b":[{"x":1}],"c":{}})");
    std::string out;
    json::append_value_indented(out, v);
    EXPECT_EQ(out, "{\n  \"a\": [],\n  \"b\": [\n    {\n      \"x\": 1\n    }\n  ],\n  \"c\": {}\n}");
}

namespace {
struct Sample {
    std::optional<std::int64_t> id;
    std::string name;
    std::int32_t order = 0;
    // The initializer does not make this optional in JSON: the traits give `amount` no default, so
    // an object without it fails with missing field `amount`.
    double amount = 0;
    bool active = true;
    std::optional<std::string> note;
};
struct Tiny {
    std::string only;
};
// Fields declared in three runs joined together, as records that share a
// run of figures are.
struct Joined {
    std::string a;
    std::int64_t b = 0;
    std::string c;
    bool d = false;
};
template <typename T>
auto shared_run() {
    // T must have members named b and c. The member pointers belong to T itself, so the run is
    // built anew for the record type that joins it in.
    return corvanta::json::make_fields(corvanta::json::field("b", &T::b), corvanta::json::field("c", &T::c));
}
}  // namespace

template <>
struct corvanta::json::RecordTraits<Sample> {
    static constexpr std::string_view name = "Sample";
    static const auto& fields() {
        // Third arguments are defaults: a missing `order` becomes 0 and a missing `active` becomes
        // true. Optional fields may be absent from an object without one, but an array has to
        // reach them. The static is built on the first call, so the returned reference stays
        // valid.
        static const auto f = make_fields(field("id", &Sample::id), field("name", &Sample::name),
                                          field("order", &Sample::order, 0), field("amount", &Sample::amount),
                                          field("active", &Sample::active, true), field("note", &Sample::note));
        return f;
    }
};
template <>
struct corvanta::json::RecordTraits<Tiny> {
    static constexpr std::string_view name = "Tiny";
    static const auto& fields() {
        static const auto f = make_fields(field("only", &Tiny::only));
        return f;
    }
};

template <>
struct corvanta::json::RecordTraits<Joined> {
    static constexpr std::string_view name = "Joined";
    static const auto& fields() {
        static const auto f = concat_fields(make_fields(field("a", &Joined::a)), shared_run<Joined>(),
                                            make_fields(field("d", &Joined::d)));
        return f;
    }
};

TEST(JsonRecordFields, JoinedRunsKeepTheirOrder) {
    static_assert(json::field_count<Joined>() == 4);
    // Written in declaration order, and read by position in the same order.
    EXPECT_EQ(json::to_json_text(Joined{"x", 2, "y", true}), R"({"a":"x","b":2,"c":"y","d":true})");
    auto r = json::read<Joined>(Value::parse(R"(["p", 7, "q", true])"));
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->a, "p");
    EXPECT_EQ(r->b, 7);
    EXPECT_EQ(r->c, "q");
    EXPECT_TRUE(r->d);
    // The array ends before c, which has no default, so reading stops at index 2 and reports that
    // as the length.
    EXPECT_EQ(json::read<Joined>(Value::parse(R"(["p", 7])")).error(),
              "invalid length 2, expected struct Joined with 4 elements");
}

TEST(JsonRecordReading, ErrorTextsInOrder) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Invalid type means the wrong kind of JSON, invalid value the right kind out of range:
    // 3000000000 is an integer too large for i32, while 2.0 is refused as floating point though it
    // is whole. In [null, "n", 1, 2.5, true] the missing sixth element is `note`, so the length is
    // 5.
    const Case cases[] = {
        // Members are visited in key byte order: "amount" sorts before "name".
        {R"({"name": 5, "amount": "x"})", "invalid type: string \"x\", expected f64"},
        {R"({"amount": 1})", "missing field `name`"},
        {R"({"name": "n"})", "missing field `amount`"},
        {R"({"name": "n", "amount": 1, "order": 2.0})", "invalid type: floating point `2.0`, expected i32"},
        {R"({"name": "n", "amount": 1, "order": 3000000000})", "invalid value: integer `3000000000`, expected i32"},
        {R"({"name": "n", "amount": 1, "id": 9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"name": "n", "amount": 1, "id": 1e2})", "invalid type: floating point `100.0`, expected i64"},
        {R"({"name": "n", "amount": 1, "active": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"name": "n", "amount": 1, "active": "true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"name": null, "amount": 1})", "invalid type: null, expected a string"},
        {R"({"name": "n", "amount": 1, "order": null})", "invalid type: null, expected i32"},
        {R"("text")", "invalid type: string \"text\", expected struct Sample"},
        {R"(12)", "invalid type: integer `12`, expected struct Sample"},
        {R"(["x"])", "invalid type: string \"x\", expected i64"},
        {R"([null, "n", 1])", "invalid length 3, expected struct Sample with 6 elements"},
        {R"([null, "n", 1, 2.5, true])", "invalid length 5, expected struct Sample with 6 elements"},
        {R"([null, "n", 1, 2.5, true, null, 7])", "invalid length 7, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        auto r = json::read<Sample>(Value::parse(c.json));
        ASSERT_FALSE(r.has_value()) << c.json;
        EXPECT_EQ(r.error(), c.error) << c.json;
    }
    auto tiny = json::read<Tiny>(Value::parse("[]"));
    EXPECT_EQ(tiny.error(), "invalid length 0, expected struct Tiny with 1 element");
    auto shown = json::read<Tiny>(Value::parse(R"({"only": {"k": "a\"b\n\u0002"}})"));
    EXPECT_EQ(shown.error(), "invalid type: map, expected a string");
    auto debug = json::read<std::int64_t>(Value("a\"b\n\t\r\\\x02" + std::string(1, '\0')));
    EXPECT_EQ(debug.error(), "invalid type: string \"a\\\"b\\n\\t\\r\\\\\\u{2}\\0\", expected i64");
}

TEST(JsonRecordReading, DefaultsOptionalsAndUnknownKeys) {
    auto r = json::read<Sample>(Value::parse(R"({"name": "n", "amount": 2, "customerName": [1], "note": null})"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->id);
    EXPECT_EQ(r->order, 0);
    EXPECT_TRUE(r->active);
    EXPECT_DOUBLE_EQ(r->amount, 2.0);
    EXPECT_FALSE(r->note);
    // Positional form: the array may end where the remaining fields have defaults... but not before a
    // field without one (the optional `note` has none).
    auto p = json::read<Sample>(Value::parse(R"([7, "n", 3, -2, false, "x"])"));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p->id, 7);
    EXPECT_EQ(p->order, 3);
    EXPECT_FALSE(p->active);
    EXPECT_EQ(*p->note, "x");
    // A field given twice in argument text is refused, as in any JSON text.
    EXPECT_EQ(json::read<Sample>(json::parse_arguments(R"({"name": "a", "name": "b", "amount": 1})")).error(),
              "duplicate field `name`");
}

TEST(JsonRecordWriting, KeysInDeclarationOrderAndNullForNone) {
    // 100 goes out as 100.0 since `amount` is a double, whereas the integer `order` stays 2; empty
    // optionals are written as null, not left out.
    Sample s{std::nullopt, "x\"y", 2, 100, true, std::nullopt};
    EXPECT_EQ(json::to_json_text(s), R"({"id":null,"name":"x\"y","order":2,"amount":100.0,"active":true,"note":null})");
    s.amount = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(json::to_json_text(s).find(R"("amount":null)"), std::string::npos);
}

TEST(JsonScalarReading, SizeAndNumberKinds) {
    EXPECT_EQ(json::read<std::uint64_t>(Value::parse("-1")).error(), "invalid value: integer `-1`, expected usize");
    EXPECT_EQ(*json::read<double>(Value::parse("2")), 2.0);
    EXPECT_EQ(*json::read<double>(Value::parse("-2")), -2.0);
    EXPECT_EQ(json::read<double>(Value::parse("\"2\"")).error(), "invalid type: string \"2\", expected f64");
    EXPECT_EQ(json::read<std::vector<std::int64_t>>(Value::parse("{}")).error(),
              "invalid type: map, expected a sequence");
    // A failing element fails the list with its own error.
    EXPECT_EQ(json::read<std::vector<std::int64_t>>(Value::parse("[1, 2.5]")).error(),
              "invalid type: floating point `2.5`, expected i64");
    EXPECT_EQ(*json::read<std::int64_t>(Value::parse("-9223372036854775808")), INT64_MIN);
}

TEST(JsonScalarReading, FreeMapsNestedTooDeepAreRefused) {
    // {"a": [[...]]}: the map itself is the first level.
    auto nested = [](size_t levels) {
        // `levels` counts the outer map, so 3 gives {"a":[[]]}. It must be at least 2, since 1
        // would leave the key without a value.
        return Value::parse(R"({"a":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}");
    };
    EXPECT_TRUE(json::read<Value>(nested(json::kDepthLimit - 1)).has_value());
    EXPECT_EQ(json::read<Value>(nested(json::kDepthLimit)).error(), "recursion limit exceeded");
    // Far deeper than a thread's stack could copy.
    EXPECT_EQ(json::read<std::optional<Value>>(nested(1'000'000)).error(), "recursion limit exceeded");
}

TEST(StoredEnumerations, ReadAndWrite) {
    struct Case {
        const char* json;
        const char* error;
    };
    // A variant is a plain string, matched without trimming or case folding, or a map with one key
    // whose value is null. The key is checked first: {"nope": 1} names the unknown variant, not
    // the 1.
    const Case bill[] = {
        {R"("Paid")", "unknown variant `Paid`, expected one of `unpaid`, `partial`, `paid`, `void`"},
        {R"(" paid")", "unknown variant ` paid`, expected one of `unpaid`, `partial`, `paid`, `void`"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"paid": null, "void": null})", "invalid value: map, expected map with a single key"},
        {R"({"paid": 1})", "invalid type: integer `1`, expected unit"},
        {R"({"nope": 1})", "unknown variant `nope`, expected one of `unpaid`, `partial`, `paid`, `void`"},
        {R"(2)", "invalid type: integer `2`, expected string or map"},
        {R"(true)", "invalid type: boolean `true`, expected string or map"},
        {R"(null)", "invalid type: null, expected string or map"},
        {R"([])", "invalid type: sequence, expected string or map"},
    };
    for (const auto& c : bill) EXPECT_EQ(json::read<BillStatus>(Value::parse(c.json)).error(), c.error) << c.json;
    EXPECT_EQ(json::read<PayType>(Value::parse(R"("monthly")")).error(),
              "unknown variant `monthly`, expected `salary` or `hourly`");
    EXPECT_EQ(*json::read<BillStatus>(Value::parse(R"("paid")")), BillStatus::paid);
    EXPECT_EQ(*json::read<InvoiceStatus>(Value::parse(R"({"draft": null})")), InvoiceStatus::draft);
    EXPECT_FALSE(json::read<std::optional<BillStatus>>(Value::parse("null"))->has_value());
    EXPECT_EQ(json::to_json_text(InvoiceStatus::void_), R"("void")");
    // An unknown stored text gives the fallback in the second argument instead of an error; a
    // known one ignores it, as the next check shows.
    EXPECT_EQ(enum_from_stored<InvoiceStatus>("bogus", InvoiceStatus::draft), InvoiceStatus::draft);
    EXPECT_EQ(enum_from_stored<FilingStatus>("head_of_household", FilingStatus::single),
              FilingStatus::head_of_household);
}
