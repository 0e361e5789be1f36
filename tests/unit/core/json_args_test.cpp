// Call arguments from the transports' JSON text: a file's byte array is
// kept as bytes, everything else as the ordinary value, and the byte
// reader takes both forms alike.
#include "core/json_args.hpp"
#include "core/json_read.hpp"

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
