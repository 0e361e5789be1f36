// Base64 both ways, and the strict reader's refusals: one text reads one
// way only, and the fault is named.
#include "core/base64.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace corvanta;

namespace {

TEST(Base64, RoundTripsEveryLength) {
    std::string bytes;
    // The text is tested before it grows, so lengths 0 to 39 are covered, with each remainder of
    // three that decides the padding.
    for (int n = 0; n < 40; ++n) {
        EXPECT_EQ(base64::decode(base64::encode(bytes)).value(), bytes);
        bytes += static_cast<char>(n * 37 + 200);
    }
    EXPECT_EQ(base64::encode("abcdef"), "YWJjZGVm");
    EXPECT_EQ(base64::encode("ab"), "YWI=");
    EXPECT_EQ(base64::encode_unpadded("ab"), "YWI");
    EXPECT_EQ(base64::encode_unpadded("a"), "YQ");
}

// The length is checked before the characters, so a trailing line break is reported as length 5.
// Padding may stand only at the end. In QR== the R is 17, binary 010001, and its last four bits
// belong to no byte, so they must be zero.
TEST(Base64, StrictReaderNamesTheFault) {
    const struct {
        std::string text, why;
    } cases[] = {
        {"abc", "length 3 is not a multiple of 4"}, {"QQ==QQ==", "invalid character at offset 2"},
        {"YW-j", "invalid character at offset 2"},  {"YWJj\n", "length 5 is not a multiple of 4"},
        {"QR==", "non-zero trailing bits"},         {"YWJ=", "non-zero trailing bits"},
    };
    for (const auto& c : cases) {
        auto got = base64::decode(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.why) << c.text;
    }
    EXPECT_EQ(base64::decode("").value(), "");
    EXPECT_EQ(base64::decode("YWI=").value(), "ab");
}

}  // namespace
