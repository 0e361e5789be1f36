// The formula guard of the CSV the program writes, against the list of
// cases the page's CSV is tested on too (tests/fixtures/csv_formula_cells.json);
// the cells themselves are tested through the table export (exports_test.cpp).
#include "core/csv_writer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace corvanta::test {
extern const char* const kFixturesDir;
}

using namespace corvanta;

namespace {

// The page guards the same signs (ui/src/services/csv.test.ts).
TEST(CsvWriter, GuardsTheFormulaSignsThePageGuards) {
    std::ifstream in(std::string(test::kFixturesDir) + "/csv_formula_cells.json");
    ASSERT_TRUE(in) << "tests/fixtures/csv_formula_cells.json is missing";
    const auto cases = nlohmann::json::parse(in).at("cases");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const auto text = c.at("text").get<std::string>();
        EXPECT_EQ(csv::looks_like_formula(text), c.at("formula").get<bool>()) << text;
    }
}

}  // namespace
