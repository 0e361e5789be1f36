// The shared input checks: which values pass and the exact message of
// each refusal.
#include "services/common/validators.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace corvanta;
using namespace corvanta::common;

namespace {

// "" when the check passes, else the refusal's message (always of the
// validation kind).
std::string outcome(const Status& s) {
    // A Status is true when the check passed, so error() is read only past this line. A wrong kind
    // is reported without stopping, and the message is still compared.
    if (s) return "";
    EXPECT_EQ(s.error().kind, AppError::Kind::Validation);
    return s.error().message;
}

struct CheckCase {
    std::string value;
    std::string expected;
};

// The loop below also uses this text to tell the blank rows, which the optional form lets pass.
const std::string kEmpty = "Due date cannot be empty";
// In the table the dashes decide between the two messages: a text without exactly two gets this
// one, and 2025-01-05- has three. With two dashes, anything wrong in the parts gets kInvalid, as
// 2025--05 does.
const std::string kFormat = "Due date must be in YYYY-MM-DD format";
const std::string kInvalid = "Due date must be a valid date in YYYY-MM-DD format";

TEST(Validators, Date) {
    // The accepted years are 1900 to 2100, with the days on both sides of each end. Spaces alone
    // count as empty, but a space around a date is not trimmed and is refused.
    const CheckCase cases[] = {
        {"2025-01-05", ""},
        {"2024-02-29", ""},  // leap year
        {"2000-02-29", ""},  // divisible by 400
        {"1900-01-01", ""},
        {"2100-12-31", ""},
        {"", kEmpty},
        {"   ", kEmpty},
        {"2025/01/05", kFormat},
        {"20250105", kFormat},
        {"2025-01-05-", kFormat},
        {"2025-02-29", kInvalid},  // not a leap year
        {"2025-02-31", kInvalid},
        {"2025-04-31", kInvalid},
        {"1900-02-29", kInvalid},  // divisible by 100 only
        {"2025-13-01", kInvalid},
        {"2025-00-10", kInvalid},
        {"2025-01-00", kInvalid},
        {"2025-01-32", kInvalid},
        {"1899-12-31", kInvalid},
        {"2101-01-01", kInvalid},
        {"2025--05", kInvalid},
        {"2025-1-5", kInvalid},  // exactly two digits for month and day
        {"+2025-+1-+5", kInvalid},
        {"02025-001-05", kInvalid},
        {" 2025-01-05", kInvalid},
        {"2025-01-05 ", kInvalid},
        {"2025-0a-05", kInvalid},
        {"２０２５-01-05", kInvalid},  // fullwidth digits are not ASCII
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(outcome(validate_date(c.value, "Due date")), c.expected);
        // The optional form passes blank values, then runs the same check.
        bool blank = c.expected == kEmpty;
        EXPECT_EQ(outcome(validate_optional_date(c.value, "Due date")), blank ? "" : c.expected);
    }
    // No value at all is a case apart from an empty string, and passes too.
    EXPECT_EQ(outcome(validate_optional_date(std::nullopt, "Due date")), "");
}

TEST(Validators, Email) {
    const std::string bad = "Email is not a valid email address";
    // The outer spaces and tab of the second row are dropped, yet a line break at the end is
    // refused, so trimming must not hide it from the control character check. The row with a NUL
    // gives its length, 16 characters and the NUL, because a string built from the bare literal
    // would stop before it.
    const CheckCase cases[] = {
        {"ann@example.com", ""},
        {"  ann@example.com \t", ""},  // trimmed for the test
        {"ann lee@example.com", ""},   // no rule about inner spaces
        {"a@b.", ""},
        {"", "Email cannot be empty"},
        {"\xc2\xa0", "Email cannot be empty"},
        {"ann@example", bad},
        {"@example.com", bad},
        {"ann@", bad},
        {"ann@x@example.com", bad},
        {"ann.example.com", bad},
        // A line break or other control character would end a mail header.
        {"Eve\r\n\r\nPay to IBAN <eve@example.test>", bad},
        {"eve@example.test\r\n", bad},
        {"eve@example.test\nBcc: x@evil.test", bad},
        {std::string("eve@example.test\0", 17), bad},
        {"eve@exa\x7fmple.test", bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(outcome(validate_email(c.value, "Email")), c.expected);
        bool blank = c.expected == "Email cannot be empty";
        EXPECT_EQ(outcome(validate_optional_email(c.value, "Email")), blank ? "" : c.expected);
    }
    EXPECT_EQ(outcome(validate_optional_email(std::nullopt, "Email")), "");
}

TEST(Validators, TextRules) {
    struct TextCase {
        // The rules take different arguments, so each row wraps its call. Rows that capture by
        // reference read the strings built above the table, which must stay unchanged until the
        // loop has run.
        std::function<Status()> check;
        std::string expected;
    };
    // ASCII white space, then U+0085, U+00A0, U+1680, both ends of U+2000 to U+200A, U+2028,
    // U+2029, U+202F, U+205F and U+3000. If the check missed one of them, the text would no longer
    // count as empty.
    const std::string ws_only = "\t\n\v\f\r \xc2\x85\xc2\xa0\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8"
                                "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80";
    std::string fifty, fifty_one;
    // Each euro sign is three bytes, so 50 characters take 150 bytes and pass a limit of 50 only
    // when characters are counted.
    for (int i = 0; i < 50; ++i) fifty += "\xe2\x82\xac";  // €
    fifty_one = fifty + "a";
    // Choices match exactly, in case and spaces. Unlike the optional date and email, an optional
    // text that is given but blank is refused.
    const TextCase cases[] = {
        {[] { return validate_not_empty("x", "Name"); }, ""},
        {[] { return validate_not_empty("   ", "Name"); }, "Name cannot be empty"},
        {[] { return validate_not_empty("\xc2\xa0", "Name"); }, "Name cannot be empty"},
        {[&] { return validate_not_empty(ws_only, "Name"); }, "Name cannot be empty"},
        {[] { return validate_not_empty("\xe2\x80\x8b", "Name"); }, ""},  // zero-width space is not white space
        {[] { return validate_one_of("ein", {"ein", "ssn"}, "Tax ID type"); }, ""},
        {[] { return validate_one_of("EIN", {"ein", "ssn"}, "Tax ID type"); }, "Tax ID type must be one of: ein, ssn"},
        {[] { return validate_one_of("ein ", {"ein", "ssn"}, "Tax ID type"); }, "Tax ID type must be one of: ein, ssn"},
        {[&] { return validate_max_length(fifty, 50, "SKU"); }, ""},
        {[&] { return validate_max_length(fifty_one, 50, "SKU"); }, "SKU cannot exceed 50 characters"},
        {[] { return validate_optional_not_blank(std::nullopt, "Memo"); }, ""},
        {[] { return validate_optional_not_blank("", "Memo"); }, "Memo cannot be blank"},
        {[] { return validate_optional_not_blank("  ", "Memo"); }, "Memo cannot be blank"},
        {[] { return validate_optional_not_blank(" a ", "Memo"); }, ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcome(cases[i].check()), cases[i].expected);
    }
}

TEST(Validators, NumberRules) {
    struct NumberCase {
        Status (*check)(double, std::string_view);
        double value;
        std::string expected;
    };
    // NaN compares false with every bound, so a check that only asks whether the value is too
    // small or too large would let it pass.
    const double nan = std::nan("");
    // Amounts run to 999999999999.99 either way; half a cent more is refused, not rounded into
    // range.
    const NumberCase cases[] = {
        {validate_percent, 0, ""},
        {validate_percent, 100, ""},
        {validate_percent, -0.01, "Rate must be between 0 and 100"},
        {validate_percent, 100.01, "Rate must be between 0 and 100"},
        {validate_percent, nan, "Rate must be between 0 and 100"},
        {validate_non_negative, 0, ""},
        {validate_non_negative, -0.01, "Rate cannot be negative"},
        {validate_non_negative, nan, "Rate cannot be negative"},
        {validate_positive, 0.01, ""},
        {validate_positive, 0, "Rate must be greater than zero"},
        {validate_positive, nan, "Rate must be greater than zero"},
        {validate_amount, 999999999999.99, ""},
        {validate_amount, -999999999999.99, ""},
        {validate_amount, 999999999999.995, "Rate is out of range"},
        {validate_amount, -1e13, "Rate is out of range"},
        {validate_amount, 1.7e308, "Rate is out of range"},
        {validate_amount, INFINITY, "Rate is out of range"},
        {validate_amount, nan, "Rate is out of range"},
        {validate_non_negative_amount, 0, ""},
        {validate_non_negative_amount, 999999999999.99, ""},
        {validate_non_negative_amount, -0.01, "Rate cannot be negative"},
        // Both wrong: the sign is named first.
        {validate_non_negative_amount, -1e13, "Rate cannot be negative"},
        {validate_non_negative_amount, 1e13, "Rate is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(outcome(c.check(c.value, "Rate")), c.expected);
    }
    // An amount typed with a fraction of a cent, or below zero as well.
    EXPECT_EQ(outcome(validate_non_negative_amount(Money::from_input(10.005), "Rate")), "Rate must be in whole cents");
    // This value breaks both rules, below zero and half a cent over, and the sign is named first
    // here too.
    EXPECT_EQ(outcome(validate_non_negative_amount(Money::from_input(-10.005), "Rate")), "Rate cannot be negative");
    EXPECT_EQ(outcome(validate_non_negative_amount(Money::from_input(12.5), "Rate")), "");
    // Both ends of the range and their outer neighbours. The first pair is spelled out because it
    // gives the list its element type.
    for (auto [port, ok] : {std::pair{1, true}, {65535, true}, {0, false}, {-25, false}, {65536, false}}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(outcome(validate_port(port, "SMTP port")), ok ? "" : "SMTP port must be between 1 and 65535");
    }
    // The kind's prefix is added by display() alone, which is why the tables above compare bare
    // messages.
    EXPECT_EQ(AppError::validation("Rate cannot be negative").display(), "Validation error: Rate cannot be negative");
}

}  // namespace
