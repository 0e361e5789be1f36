// The written forms of the numbers the books give: the counted ones as they
// stand, the series in at least four digits, the random ones in eight
// upper-case hexadecimal digits after their prefix.
#include "services/common/numbering.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

using namespace corvanta;

TEST(Numbering, CountedAndSeriesNumbersAreWrittenInTheirOwnForms) {
    EXPECT_EQ(numbering::counted_number("INV-", 1000), "INV-1000");
    EXPECT_EQ(numbering::counted_number("EST-", 7), "EST-7");  // no padding
    EXPECT_EQ(numbering::counted_number("", 2000), "2000");
    EXPECT_EQ(numbering::series_number("BILL-", 1), "BILL-0001");
    EXPECT_EQ(numbering::series_number("PO-", 42), "PO-0042");
    EXPECT_EQ(numbering::series_number("V-", 10000), "V-10000");  // four digits at least, never cut
}

TEST(Numbering, RandomNumbersAreTheirPrefixAndEightUpperCaseHexDigits) {
    const struct {
        const char* form;
        std::function<std::string()> make;
    } kinds[] = {{"JE-[0-9A-F]{8}", numbering::new_journal_entry_number},
                 {"PR-[0-9A-F]{8}", numbering::new_pay_run_number}};
    for (const auto& k : kinds) {
        const std::regex form(k.form);
        std::set<std::string> seen;
        for (int i = 0; i < 50; ++i) {
            const std::string n = k.make();
            EXPECT_TRUE(std::regex_match(n, form)) << n;
            seen.insert(n);
        }
        EXPECT_GT(seen.size(), 45u) << k.form;
    }
}
