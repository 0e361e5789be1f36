// Every list that searches bounds its search text before the database sees
// it: 200 characters pass (counted as characters, not bytes), one more is
// refused in the house's words, and so is a text of megabytes, at once.
#include "unit/ledger/ledger_test_support.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace corvanta;

namespace {

class SearchText : public test::LedgerTest {};

std::string repeat(const std::string& unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

}  // namespace

TEST_F(SearchText, EveryListBoundsItsSearch) {
    const std::string refusal = "Validation error: Search text is too long (at most 200 characters)";
    const char* const lists[] = {"get_invoices",         "get_estimates", "get_products",   "get_customers",
                                 "get_services",         "get_vendors",   "get_employees",  "get_vehicles",
                                 "get_classes",          "get_locations", "get_currencies", "get_budgets",
                                 "get_bank_transactions"};
    const std::string fits = repeat("\xC3\xA9", 200);  // 200 characters, 400 bytes
    struct Case {
        std::string search;
        bool ok;
    };
    const Case cases[] = {
        {fits, true}, {fits + "e", false}, {repeat("a", 201), false}, {std::string(20u << 20, 'a'), false}};
    for (const char* list : lists) {
        for (const auto& c : cases) {
            Reply r = call(list, json::to_text({{"filter", {{"search", c.search}}}}));
            EXPECT_EQ(r.ok, c.ok) << list << " " << c.search.size() << ": " << r.text.substr(0, 200);
            if (!c.ok) {
                EXPECT_EQ(r.text, refusal) << list << " " << c.search.size();
            }
        }
    }
}
