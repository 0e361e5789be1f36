// The one rule of a document's money against the table of cases the page's
// preview is tested on too (tests/fixtures/documents/document_money_cases.json).
#include "models/sales.hpp"
#include "services/document_money/document_lines.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace corvanta::test {
// Feeds each case of a JSON table through compute_document_totals and compares the lines and
// totals with the amounts the case lists. The invoice is built in memory, with its tax rates in a
// separate list matched to the lines by position. The computed lines then go to discounted_shares,
// so the second half of a case depends on the first having run. A case's name is put on the trace,
// so a failure tells which one broke.
extern const char* const kFixturesDir;
}

using namespace corvanta;

namespace {

// Goes through the same Money::from_input conversion as the single totals, so lists are compared
// as Money values and not as doubles.
std::vector<Money> amounts(const nlohmann::json& list) {
    std::vector<Money> out;
    for (const auto& v : list) out.push_back(Money::from_input(v.get<double>()));
    return out;
}

TEST(DocumentMoney, EveryCaseOfTheSharedTable) {
    std::ifstream in(std::string(test::kFixturesDir) + "/documents/document_money_cases.json");
    ASSERT_TRUE(in) << "document_money_cases.json is missing";
    const auto table = nlohmann::json::parse(in);
    // An empty table would run no case and still pass.
    ASSERT_FALSE(table.at("cases").empty());
    for (const auto& c : table.at("cases")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        Invoice inv;
        inv.discount_percent = c.at("discount_percent").get<double>();
        std::vector<std::optional<double>> rates;
        for (const auto& l : c.at("lines")) {
            InvoiceLineItem line;
            line.quantity = l.at("quantity").get<double>();
            line.unit_price = l.at("unit_price").get<double>();
            line.discount_percent = l.at("discount_percent").get<double>();
            line.tax_amount = Money::from_input(l.at("tax_amount").get<double>());
            // The line's rate id only marks that a rate applies; the percentage goes into rates. A
            // line without a rate still pushes a nullopt, or the later rates would shift onto the
            // wrong lines.
            if (!l.at("rate").is_null()) line.tax_rate_id = 1;
            rates.push_back(l.at("rate").is_null() ? std::nullopt : std::optional(l.at("rate").get<double>()));
            inv.line_items.push_back(line);
        }
        document_money::compute_document_totals(inv, rates);
        std::vector<Money> taxes, nets;
        for (const auto& l : inv.line_items) {
            taxes.push_back(l.tax_amount);
            // line_total includes the tax, so the net amount is what remains: a total of 110.00
            // with 10.00 tax gives 100.00.
            nets.push_back(l.line_total - l.tax_amount);
        }
        EXPECT_EQ(taxes, amounts(c.at("line_taxes")));
        EXPECT_EQ(nets, amounts(c.at("line_amounts")));
        EXPECT_EQ(inv.subtotal, Money::from_input(c.at("subtotal").get<double>()));
        EXPECT_EQ(inv.discount_amount, Money::from_input(c.at("discount_amount").get<double>()));
        EXPECT_EQ(inv.tax_amount, Money::from_input(c.at("tax_amount").get<double>()));
        EXPECT_EQ(inv.total, Money::from_input(c.at("total").get<double>()));
        // The stored invoice read back gives the same shares as the save.
        const auto shares = document_money::discounted_shares(inv.line_items, inv.discount_percent);
        // Shares are compared line by line, so a cent placed on the wrong line fails even when the
        // sums agree.
        EXPECT_EQ(shares.taxable, amounts(c.at("taxable_shares")));
        EXPECT_EQ(shares.tax, amounts(c.at("tax_shares")));
    }
}

}  // namespace
