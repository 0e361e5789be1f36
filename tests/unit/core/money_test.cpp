// The money helpers: exact sums, one rounding, and comparisons that hold
// for any amount.
#include "core/money.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvanta;

namespace {

TEST(Money, SumsAreExactAndRoundedOnce) {
    money::Sum tenths;
    double binary = 0;
    for (int i = 0; i < 10; ++i) {
        tenths.add(0.1);
        binary += 0.1;
    }
    EXPECT_NE(binary, 1.0);  // 0.9999999999999999
    EXPECT_EQ(tenths.rounded(), 1.0);
    EXPECT_EQ(tenths.micros(), 1000000);

    // Sub-cent parts add up before the one rounding: three 0.004 are 0.012.
    money::Sum parts;
    for (int i = 0; i < 3; ++i) parts.add(0.004);
    EXPECT_EQ(parts.rounded(), 0.01);

    struct Case {
        double amount, rounded;
    };
    const Case cases[] = {{0.005, 0.01}, {-0.005, -0.01}, {0.0049, 0.0}, {-0.0049, 0.0}, {1.105, 1.11},
                          {145740298.35, 145740298.35}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        double r = money::Sum().add(c.amount).rounded();
        EXPECT_EQ(r, c.rounded);
        EXPECT_FALSE(std::signbit(r) && r == 0);  // never a negative zero
    }

    // Far past 64 bits of millionths, still to the cent.
    money::Sum big;
    for (int i = 0; i < 100; ++i) big.add(999999999999.99);
    EXPECT_EQ(big.rounded(), 99999999999999.0);
}

TEST(Money, ComparisonsHoldForAbsurdAmounts) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(money::within(1e13, 0, money::kCent));
    EXPECT_FALSE(money::within(-1e300, 1e300, money::kCent));
    EXPECT_FALSE(money::within(inf, inf, money::kCent));
    EXPECT_FALSE(money::within(std::nan(""), 0, money::kCent));
    EXPECT_TRUE(money::exceeds(-1e19, money::kHalfCent));
    EXPECT_TRUE(money::within(100.01, 100.00, money::kCent));

    money::Sum debits, credits;
    for (int i = 0; i < 10; ++i) debits.add(999999999999.99);
    credits.add(0.01);
    EXPECT_FALSE(debits.within(credits, money::kCent));
    EXPECT_TRUE(debits.within(debits, 0));
    EXPECT_TRUE(money::Sum().add(0.011).closer_than(money::Sum().add(0.002), money::kCent));
    EXPECT_FALSE(money::Sum().add(0.012).closer_than(money::Sum().add(0.002), money::kCent));
}

}  // namespace
