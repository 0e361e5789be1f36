// The natural order: digit runs by value then by written length, ASCII
// letters without case, everything else by code point.
#include "db/collation.hpp"

#include <gtest/gtest.h>

#include <string>

using corvanta::db::naturalsort_compare;

namespace {

struct Ordered {
    std::string first, second;  // first sorts before second
};

TEST(NaturalSort, OrdersPairsBothWays) {
    const std::string nines20(20, '9');
    const std::string long_a = "n" + std::string(29, '1') + "2", long_b = "n" + std::string(29, '1') + "3";
    const Ordered cases[] = {
        {"Item 2", "Item 10"},
        {"Item 10", "Item 10a"},
        {"a1", "a01"},
        {"a01", "a001"},
        {"x", "x0"},
        {"x0", "x00"},
        {"a1c", "a01b"},  // the runs decide before the letters after them
        {"k7", "k007"},
        {"k7x", "k07"},
        {long_a, long_b},                       // 30-digit runs, no overflow
        {"p" + nines20, "p1" + nines20.substr(1) + "0000000000"},  // 20 nines < a 30-digit run
        {"1a", "a1"},
        {"a b", "a1"},  // space before digit
        {"a_", "aa"},   // underscore before every letter, capitals included
        {"a_", "aA"},
        {"e", "\xc3\x89"},         // É is not folded
        {"\xc3\x89", "\xc3\xa9"},  // É before é
        {"z~", "z\xff"},           // an invalid byte is U+FFFD, after ASCII
        {"\xef\xbf\xbc", "\xe0\x80"},  // U+FFFC before the replacement character
        {"", "a"},
        {"Bolt 8 mm", "Bolt 10 mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " < " + c.second);
        EXPECT_EQ(naturalsort_compare(c.first, c.second), -1);
        EXPECT_EQ(naturalsort_compare(c.second, c.first), 1);
    }
}

TEST(NaturalSort, EqualUnderTheOrder) {
    const Ordered cases[] = {
        {"", ""},
        {"item 10", "Item 10"},
        {"ABC-007", "abc-007"},
        {"\xff", "\xef\xbf\xbd"},          // a bad byte equals a written U+FFFD
        {"\xe2\x82", "\xef\xbf\xbd"},      // a truncated sequence is one U+FFFD
        {"\xf0\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // F0 80: each byte its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " = " + c.second);
        EXPECT_EQ(naturalsort_compare(c.first, c.second), 0);
    }
}

}  // namespace
