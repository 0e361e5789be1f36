// The JSON forms of the catalog's records: what absent keys read as, the
// positional form, and the keys written.
#include "core/json_read.hpp"
#include "models/sales.hpp"

#include <gtest/gtest.h>

using namespace corvanta;
using json::Value;

namespace {

// Turns JSON texts into records and records into JSON text, with no database involved, to pin the
// format that callers rely on. Failed reads are compared by their exact message. The helper
// answers "read" when a text is accepted, so a case that should fail but does not shows up as a
// plain mismatch.
template <typename T>
std::string read_error(const std::string& text) {
    auto r = json::read<T>(Value::parse(text));
    return r ? std::string("read") : r.error();
}

TEST(SalesRecords, AbsentKeysTakeTheirDefaults) {
    // No key of a customer is required in the object form, whereas a product or service without a
    // name is an error.
    auto c = json::read<Customer>(Value::parse("{}"));
    ASSERT_TRUE(c) << c.error();
    EXPECT_TRUE(c->is_active);
    EXPECT_FALSE(c->shipping_same_as_billing || c->tax_exempt);
    // Absent optional fields stay empty; they do not become "" or 0.
    EXPECT_FALSE(c->payment_terms || c->company_name || c->billing_country);

    auto p = json::read<Product>(Value::parse(R"({"name": "Widget"})"));
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->unit_of_measure, "each");
    EXPECT_TRUE(p->track_inventory && p->is_taxable && p->is_active);
    EXPECT_FALSE(p->is_service);
    EXPECT_EQ(p->unit_price + p->cost_price + p->quantity_on_hand + p->reorder_point + p->reorder_quantity, 0);

    auto s = json::read<Service>(Value::parse(R"({"name": "Design"})"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->default_price, 0);
    EXPECT_TRUE(s->is_taxable && s->is_active);
}

// A line sent without a quantity sells one, on invoices and estimates alike.
TEST(SalesRecords, ALineWithoutAQuantitySellsOne) {
    auto inv = json::read<InvoiceLineItem>(Value::parse(R"({"description": "Setup", "unit_price": 40})"));
    ASSERT_TRUE(inv) << inv.error();
    EXPECT_EQ(inv->quantity, 1);
    auto est = json::read<EstimateLineItem>(Value::parse(R"({"description": "Setup", "unit_price": 40})"));
    ASSERT_TRUE(est) << est.error();
    EXPECT_EQ(est->quantity, 1);
    // The default of one stands in for an absent key only. A quantity that was sent is kept, even
    // when it is 0.
    auto zero = json::read<InvoiceLineItem>(Value::parse(R"({"description": "Setup", "quantity": 0})"));
    ASSERT_TRUE(zero) << zero.error();
    EXPECT_EQ(zero->quantity, 0);  // sent as 0: the save refuses it
}

TEST(SalesRecords, ReadErrors) {
    // A null flag is an error although an absent one takes its default. 2147483648 is one more
    // than a 32-bit signed integer can hold.
    const std::pair<std::string, std::string> customer[] = {
        {R"({"is_active": null})", "invalid type: null, expected a boolean"},
        {R"({"payment_terms": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
        {R"({"credit_limit": true})", "invalid type: boolean `true`, expected f64"},
        {R"({"customer_number": 42})", "invalid type: integer `42`, expected a string"},
        {"5", "invalid type: integer `5`, expected struct Customer"},
    };
    for (const auto& [text, error] : customer) EXPECT_EQ(read_error<Customer>(text), error) << text;

    // Short arrays: positions 20, 24 and 26 take their flag's default, every
    // other position is required.
    auto elements = [](int n) {
        std::string a = "[";
        // The three flags get false because null is no boolean; everywhere else null is accepted.
        for (int i = 0; i < n; ++i) a += std::string(i ? "," : "") + (i == 20 || i == 24 || i == 26 ? "false" : "null");
        return a + "]";
    };
    // Twenty elements fill positions 0 to 19. Position 20 takes its default, so the first one
    // really missing is 21, and that is the length reported.
    EXPECT_EQ(read_error<Customer>(elements(20)), "invalid length 21, expected struct Customer with 29 elements");
    // Positions 0 to 27 are filled and the last, 28, is required.
    EXPECT_EQ(read_error<Customer>(elements(28)), "invalid length 28, expected struct Customer with 29 elements");
    EXPECT_EQ(read_error<Customer>(elements(30)), "invalid length 30, expected fewer elements in array");
    EXPECT_EQ(read_error<Product>("{}"), "missing field `name`");
    // A number inside quotes is not converted.
    EXPECT_EQ(read_error<Service>(R"({"name": "x", "default_price": "5"})"),
              "invalid type: string \"5\", expected f64");
}

TEST(SalesRecords, KeysAreWrittenInDeclarationOrder) {
    Product p;
    p.id = 3;
    p.name = "Widget";
    p.vendor_id = 7;
    // Compared as text because the order of the keys is the point. Unset fields are written as
    // null, not left out, and amounts keep their ".0" while ids are whole numbers.
    EXPECT_EQ(json::to_json_text(p),
              R"({"id":3,"sku":null,"name":"Widget","description":null,"category_id":null,"unit_price":0.0,)"
              R"("cost_price":0.0,"track_inventory":true,"quantity_on_hand":0.0,"reorder_point":0.0,)"
              R"("reorder_quantity":0.0,"unit_of_measure":"each","income_account_id":null,)"
              R"("expense_account_id":null,"asset_account_id":null,"tax_rate_id":null,"vendor_id":7,)"
              R"("is_taxable":true,"is_service":false,"is_active":true,"created_at":null,"updated_at":null})");
    Value c = Value::parse(json::to_json_text(Customer{}));
    // An empty customer still writes every key, as many as the positional form has elements.
    EXPECT_EQ(c.size(), 29u);
}

}  // namespace
