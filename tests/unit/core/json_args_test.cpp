// Call arguments from the transports' JSON text: a file's byte array is
// kept as bytes, everything else as the ordinary value, and the byte
// reader takes both forms alike.
#include "core/json_args.hpp"
#include "core/json_read.hpp"
#include "models/dialog.hpp"
#include "models/enums.hpp"

#include <gtest/gtest.h>

using namespace corvanta;

TEST(JsonArgs, FileDataArrayIsKeptAsBytes) {
    json::Value v = json::parse_arguments(R"({"originalName": "a.png", "fileData": [0, 1, 255], "mimeType": null})");
    ASSERT_TRUE(v["fileData"].is_binary());
    EXPECT_EQ(json::read<std::vector<std::uint8_t>>(v["fileData"]), (std::vector<std::uint8_t>{0, 1, 255}));
    EXPECT_EQ(v["originalName"], "a.png");
    EXPECT_TRUE(v["mimeType"].is_null());
    EXPECT_EQ(json::parse_arguments(R"({"fileData": []})")["fileData"].get_binary().size(), 0u);
    // The tax-file commands name their file `bytes`: the same fast path.
    json::Value tax = json::parse_arguments(R"({"bytes": [80, 75, 3, 4], "stateCode": "NY"})");
    ASSERT_TRUE(tax["bytes"].is_binary());
    EXPECT_EQ(json::read<std::vector<std::uint8_t>>(tax["bytes"]), (std::vector<std::uint8_t>{80, 75, 3, 4}));

    // Anything but bytes stays an array, and is refused by the byte reader as before.
    for (const char* text : {R"({"fileData": [1, 256, 2]})", R"({"fileData": [1, -1]})", R"({"fileData": [1, 2.5]})",
                             R"({"fileData": [1, [2]]})", R"({"fileData": [1, "x"]})"}) {
        json::Value a = json::parse_arguments(text);
        ASSERT_TRUE(a["fileData"].is_array()) << text;
        EXPECT_EQ(a, json::Value::parse(text)) << text;
        EXPECT_FALSE(json::read<std::vector<std::uint8_t>>(a["fileData"])) << text;
    }
    // Only the top-level key: other arrays of small numbers are left alone.
    for (const char* text : {R"({"ids": [1, 2]})", R"({"receipt": {"fileData": [1, 2]}})", R"([{"fileData": [1]}])"})
        EXPECT_EQ(json::parse_arguments(text), json::Value::parse(text)) << text;
    EXPECT_TRUE(json::parse_arguments(R"({"fileData": [1, 2)").is_discarded());
    EXPECT_TRUE(json::parse_arguments("").is_discarded());
}

TEST(JsonArgs, EverythingElseReadsAsTheLibraryReadsIt) {
    for (const char* text :
         {R"({"a": {"b": [1, [2, {"c": null}], {}], "d": []}, "e": "x\"y\u00e9", "f": -3.5e2, "g": true})",
          R"([[], [[1], {"a": [true, false]}], "s", 18446744073709551615, -9223372036854775808])", R"("text")", "42",
          "null", R"({"fileData": {"nested": [1, 2]}, "after": [3]})", R"({"bytes": [[1], 2]})"}) {
        json::Value args = json::parse_arguments(text);
        EXPECT_EQ(args, json::Value::parse(text)) << text;
    }
    for (const char* text : {"{", R"({"a": })", "[1,]", "{} {}", R"({"fileData": [1, 2]} x)"})
        EXPECT_TRUE(json::parse_arguments(text).is_discarded()) << text;
}

TEST(JsonArgs, AnArgumentsTextAndBytesAreTakenNotCopied) {
    json::Value v = json::parse_arguments(R"({"content": "OFXHEADER:100", "fileData": [7, 8], "n": 5})");
    EXPECT_EQ(json::read_taking<std::string>(v["content"]), "OFXHEADER:100");
    EXPECT_EQ(v["content"], "");
    EXPECT_EQ(json::read_taking<std::vector<std::uint8_t>>(v["fileData"]), (std::vector<std::uint8_t>{7, 8}));
    EXPECT_TRUE(v["fileData"].get_binary().empty());
    EXPECT_EQ(json::read_taking<std::int64_t>(v["n"]), 5);
    // A value of the wrong kind is refused as read<T> refuses it, and stays.
    EXPECT_EQ(json::read_taking<std::string>(v["n"]).error(), json::read<std::string>(v["n"]).error());
    EXPECT_EQ(v["n"], 5);
}

// A key given twice in one object, at any depth, leaves the mark of a
// repeated key in its place; its values are dropped, the file array's too,
// and every other member reads as before.
TEST(JsonArgs, AKeyGivenTwiceIsMarkedWhereverItStands) {
    struct Case {
        const char* text;
        std::vector<json::Value::json_pointer> repeated;
        json::Value rest;  // the value with the marked members taken out
    };
    using P = json::Value::json_pointer;
    const Case cases[] = {
        {R"({"k": 1, "j": 3, "k": 2})", {P("/k")}, {{"j", 3}}},
        {R"({"k": 1, "k": 2, "k": {"deep": [1]}})", {P("/k")}, json::Value::object()},
        {R"({"a": {"k": 1, "k": [1, {"x": 1, "x": 2}], "m": null}, "b": [{"n": 1, "n": 1}, {"n": 2}]})",
         {P("/a/k"), P("/b/0/n")},
         {{"a", {{"m", nullptr}}}, {"b", {json::Value::object(), {{"n", 2}}}}}},
        {R"({"fileData": [1, 2], "fileData": [3], "n": 5})", {P("/fileData")}, {{"n", 5}}},
        {R"({"fileData": [1, 2], "fileData": "again"})", {P("/fileData")}, json::Value::object()},
    };
    for (const auto& c : cases) {
        json::Value v = json::parse_arguments(c.text);
        ASSERT_TRUE(v.is_object()) << c.text;
        for (const auto& at : c.repeated) {
            EXPECT_TRUE(json::is_repeated_key(v.at(at))) << c.text << " " << at;
            v[at.parent_pointer()].erase(at.back());
        }
        EXPECT_EQ(v, c.rest) << c.text;
    }
}

// A record or free map read from such a value refuses a repeated field;
// a repeated key that names no field is skipped as any unknown key; an
// enumeration's one-key map given its key twice has two keys, as from text.
TEST(JsonArgs, ARepeatedFieldIsRefusedAndAnUnknownOneSkipped) {
    json::Value filters = json::parse_arguments(
        R"({"a": {"name": "A", "extensions": [], "x": 1, "x": 2},)"
        R"( "b": {"name": "A", "extensions": [], "name": "B"},)"
        R"( "c": {"extensions": "pdf", "name": "A", "name": "B"},)"
        R"( "d": ["A", ["pdf"]], "e": {"draft": null, "draft": null}, "f": {"k": {"m": 1, "m": 2}}})");
    auto a = json::read<DialogFilter>(filters["a"]);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->name, "A");
    EXPECT_EQ(json::read<DialogFilter>(filters["b"]).error(), "duplicate field `name`");
    // Members are met in key order: `extensions` fails before `name` is seen.
    EXPECT_EQ(json::read<DialogFilter>(filters["c"]).error(), "invalid type: string \"pdf\", expected a sequence");
    EXPECT_TRUE(json::read<DialogFilter>(filters["d"]));
    EXPECT_EQ(json::read<InvoiceStatus>(filters["e"]).error(), "invalid value: map, expected map with a single key");
    EXPECT_EQ(json::read<json::Value>(filters["f"]).error(), "duplicate field `m`");
}
