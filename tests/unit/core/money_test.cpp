// The money helpers: exact sums, one rounding, and comparisons that hold
// for any amount.
#include "core/money.hpp"
#include "core/json_read.hpp"
#include "services/common/validators.hpp"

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
    // The sum is counted in millionths: 0.1 is taken as 100000, and ten of them make exactly
    // 1000000, whereas the binary sum drifts.
    EXPECT_EQ(tenths.micros(), 1000000);

    // Sub-cent parts add up before the one rounding: three 0.004 are 0.012.
    money::Sum parts;
    for (int i = 0; i < 3; ++i) parts.add(0.004);
    // Rounding each part first would turn 0.004 into 0 and lose the cent.
    EXPECT_EQ(parts.rounded(), 0.01);

    struct Case {
        double amount, rounded;
    };
    // Halves go away from zero, so 0.005 gives 0.01 and -0.005 gives -0.01; -0.0049 has to come
    // out as plain 0.
    const Case cases[] = {{0.005, 0.01},  {-0.005, -0.01}, {0.0049, 0.0},
                          {-0.0049, 0.0}, {1.105, 1.11},   {145740298.35, 145740298.35}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        double r = money::Sum().add(c.amount).rounded();
        EXPECT_EQ(r, c.rounded);
        EXPECT_FALSE(std::signbit(r) && r == 0);  // never a negative zero
    }

    // Far past 64 bits of millionths, still to the cent.
    money::Sum big;
    // One amount is about 1e18 millionths and the total about 1e20, while a signed 64-bit integer
    // ends near 9.2e18.
    for (int i = 0; i < 100; ++i) big.add(999999999999.99);
    EXPECT_EQ(big.rounded(), 99999999999999.0);
}

TEST(Money, StoredFiguresAddUpExactlyToMoney) {
    // Sub-cent figures of an old file add up before the one rounding.
    money::Sum s;
    s.add(0.011).add(0.002);
    EXPECT_EQ(s.money(), Money::from_cents(1));
    s.add(Money::from_cents(150));
    // The sum still holds 0.013, not the rounded 0.01, so 1.50 brings it to 1.513.
    EXPECT_EQ(s.money().cents(), 151);
    // Absurd stored values saturate instead of wrapping round to a small or
    // negative total.
    money::Sum absurd;
    absurd.add(std::numeric_limits<double>::infinity()).add(1e300);
    EXPECT_GT(absurd.sign(), 0);
    EXPECT_EQ(absurd.money().fault(), Money::Fault::range);
}

TEST(MoneyAmount, RoundsOnceHalfAwayFromZero) {
    struct Row {
        double units;
        std::int64_t cents;
    };
    // 1.005 and 2.675 lie just below the half cent in binary, yet round as written, to 101 and
    // 268. 249.875 is an exact half and goes up to 24988.
    const Row rows[] = {{0.1 + 0.2, 30}, {1.005, 101}, {-1.005, -101},   {2.675, 268},
                        {0.0049, 0},     {-0.0049, 0}, {249.875, 24988}, {999999999999.99, 99999999999999},
                        {1.1, 110},      {-0.005, -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.units);
        Money m = Money::round(r.units);
        EXPECT_EQ(m.cents(), r.cents);
        EXPECT_TRUE(m.ok());
    }
    EXPECT_EQ(Money::from_cents(110).units(), 1.1);
    EXPECT_FALSE(std::signbit(Money::round(-0.001).units()));
    // The whole part is 0 and carries no sign, so this checks that the minus is still written.
    EXPECT_EQ(Money::from_cents(-5).text(), "-0.05");
    EXPECT_EQ(Money::from_cents(123456).text(), "1234.56");
}

TEST(MoneyAmount, InputKeepsItsFaultForTheCheck) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double units;
        Money::Fault fault;
        const char* refusal;  // nullptr: taken
    };
    // 0.30000000000000004 is whole cents apart from binary noise and is taken, but 10.005 is half
    // a cent off. 999999999999.99 in size still fits; 1e12 does not.
    const Row rows[] = {
        {10.01, Money::Fault::none, nullptr},
        {0.30000000000000004, Money::Fault::none, nullptr},
        {-999999999999.99, Money::Fault::none, nullptr},
        {10.005, Money::Fault::fraction, "Validation error: Amount must be in whole cents"},
        {0.001, Money::Fault::fraction, "Validation error: Amount must be in whole cents"},
        {1e12, Money::Fault::range, "Validation error: Amount is out of range"},
        {1e308, Money::Fault::range, "Validation error: Amount is out of range"},
        {-inf, Money::Fault::range, "Validation error: Amount is out of range"},
        {std::nan(""), Money::Fault::range, "Validation error: Amount is out of range"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.units);
        // from_input does not fail here; it stores the fault in the Money, and validate_amount
        // later turns it into the error text with the field's name.
        Money m = Money::from_input(r.units);
        EXPECT_EQ(m.fault(), r.fault);
        auto st = common::validate_amount(m, "Amount");
        if (r.refusal) {
            ASSERT_FALSE(st);
            EXPECT_EQ(st.error().display(), r.refusal);
        } else {
            EXPECT_TRUE(st);
        }
    }
    // A fault carries through arithmetic, so a total made of a bad amount
    // is still refused.
    Money total = Money::from_cents(100) + Money::from_input(0.005);
    EXPECT_EQ(total.fault(), Money::Fault::fraction);
    // A stored figure is read to the nearest cent and never refused.
    EXPECT_TRUE(Money::from_stored(0.125).ok());
    EXPECT_EQ(Money::from_stored(0.125).cents(), 13);
}

TEST(MoneyAmount, SumsNeverWrap) {
    Money big = Money::from_cents(INT64_MAX - 1);
    // The plain sum would pass INT64_MAX by 4; the range fault is set instead.
    big += Money::from_cents(5);
    EXPECT_EQ(big.fault(), Money::Fault::range);
    Money low = Money::from_cents(-INT64_MAX);
    low -= Money::from_cents(5);
    EXPECT_EQ(low.fault(), Money::Fault::range);
    // The faulted amount still compares as less than zero, so it keeps its direction.
    EXPECT_LT(low, Money{});
}

TEST(MoneyAmount, ReadAndWrittenAsJsonNumbers) {
    auto m = json::read<Money>(json::Value::parse("12.5"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cents(), 1250);
    EXPECT_EQ(json::to_json_text(*m), "12.5");
    EXPECT_EQ(json::read<Money>(json::Value::parse("7"))->cents(), 700);
    // Reading succeeds and the fault travels with the value; refusing it is left to the check on
    // amounts. A JSON string, by contrast, fails to read at all.
    EXPECT_EQ(json::read<Money>(json::Value::parse("0.125"))->fault(), Money::Fault::fraction);
    EXPECT_FALSE(json::read<Money>(json::Value::parse("\"12.50\"")));
    EXPECT_EQ(json::to_json_text(std::optional<Money>{}), "null");
}

}  // namespace
