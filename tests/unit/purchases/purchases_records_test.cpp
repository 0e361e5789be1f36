// The JSON forms of the purchase records: required fields, defaults, the
// first refusal in declaration order, the positional form, and the keys
// written.
#include "core/json_read.hpp"
#include "models/purchases.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace corvanta;
using json::Value;

namespace {

// Gives the reader's message, or the word read when the text was accepted, so accepted and refused
// input can stand in the same table. T cannot be deduced and has to be named.
template <typename T>
std::string read_error(const char* text) {
    auto r = json::read<T>(Value::parse(text));
    return r ? std::string("read") : r.error();
}

// A vendor in positional form cut to its first `n` elements (padded with
// nulls past its 24): each present element of the right kind.
std::string vendor_array(std::size_t n) {
    // Positions 2 and 21 hold the two required fields, and 14, 15 and 19 those with a default. A
    // length of 3 gives [null, null, "A"], which is cut before the required flag.
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += i == 2 ? "\"A\"" : i == 14 || i == 19 ? "false" : i == 15 ? "\"ein\"" : i == 21 ? "true" : "null";
    }
    return s + "]";
}

// Holds a bill line's required fields and leaves out its ids and names, so reading it also shows
// that those may be absent.
constexpr const char* kLine = R"({"account_id": 1, "description": "x", "quantity": 1, "unit_price": 2,
                                  "line_total": 2, "line_order": 0})";
// The order line's counterpart, which names no product and also needs received_quantity.
constexpr const char* kPoLine = R"({"description": "x", "quantity": 1, "unit_price": 2, "received_quantity": 0,
                                    "line_total": 2, "line_order": 0})";

TEST(PurchaseRecords, ReadersRefuseAsTheirFieldsSay) {
    // Each message is worked out while the table is built, and the loop after it compares them
    // all, so one mismatch does not hide the others.
    struct Case {
        std::string got;
        std::string want;
    };
    // Left without its closing brace on purpose: each case adds its own line_items and closes the
    // object.
    const std::string bill_head = R"({"bill_number": "B", "vendor_id": 1, "bill_date": "d", "due_date": "d",
        "status": "unpaid", "subtotal": 0, "tax_amount": 0, "total": 0, "amount_paid": 0, "balance_due": 0)";
    const std::string po_head = R"({"po_number": "P", "vendor_id": 1, "order_date": "d", "status": "draft",
        "subtotal": 0, "tax_amount": 0, "total": 0)";
    // In positional form the length reported is the first position that is missing and has no
    // default. Cut to 14 or 15 elements, a vendor gets defaults at 14 and 15 and fails at 16; cut
    // to 19, it gets the default at 19 and fails at 20; cut to 23, it fails at 23. A wrong kind of
    // value is reported before a short length, as [null, null, null] shows. A default covers only
    // an absent field, so an explicit null for tax_id_type or line_items is refused.
    const Case cases[] = {
        // Vendor: two required fields, named in declaration order.
        {read_error<Vendor>("{}"), "missing field `company_name`"},
        {read_error<Vendor>(R"({"company_name": "A"})"), "missing field `is_active`"},
        {read_error<Vendor>(R"({"Company_Name": "A", "is_active": true})"), "missing field `company_name`"},
        {read_error<Vendor>(R"({"company_name": "A", "is_active": null})"), "invalid type: null, expected a boolean"},
        {read_error<Vendor>(R"({"company_name": null, "is_active": true})"), "invalid type: null, expected a string"},
        {read_error<Vendor>(R"({"company_name": "A", "is_active": true, "tax_id_type": null})"),
         "invalid type: null, expected a string"},
        {read_error<Vendor>(R"({"company_name": "A", "is_active": true, "payment_terms": 12.5})"),
         "invalid type: floating point `12.5`, expected i32"},
        {read_error<Vendor>(R"({"company_name": "A", "is_active": true, "payment_terms": 2147483648})"),
         "invalid value: integer `2147483648`, expected i32"},
        {read_error<Vendor>(R"({"company_name": "A", "is_active": true, "default_expense_account_id": 12.5})"),
         "invalid type: floating point `12.5`, expected i64"},
        {read_error<Vendor>(vendor_array(23).c_str()), "invalid length 23, expected struct Vendor with 24 elements"},
        {read_error<Vendor>(vendor_array(14).c_str()), "invalid length 16, expected struct Vendor with 24 elements"},
        {read_error<Vendor>(vendor_array(15).c_str()), "invalid length 16, expected struct Vendor with 24 elements"},
        {read_error<Vendor>(vendor_array(19).c_str()), "invalid length 20, expected struct Vendor with 24 elements"},
        {read_error<Vendor>(vendor_array(25).c_str()), "invalid length 25, expected fewer elements in array"},
        {read_error<Vendor>(vendor_array(24).c_str()), "read"},
        {read_error<Vendor>(R"([null, null, null])"), "invalid type: null, expected a string"},
        {read_error<Vendor>(R"("Acme")"), "invalid type: string \"Acme\", expected struct Vendor"},
        // Bill: amounts and status have no default; lines need every field.
        {read_error<Bill>(R"({"bill_number": "B", "vendor_id": 1, "bill_date": "d", "due_date": "d"})"),
         "missing field `status`"},
        {read_error<Bill>((bill_head + R"(, "line_items": null})").c_str()), "invalid type: null, expected a sequence"},
        {read_error<Bill>((bill_head + R"(, "line_items": [{"account_id": 1, "description": "x", "quantity": 1,
            "unit_price": 2, "line_total": 2}]})")
                              .c_str()),
         "missing field `line_order`"},
        {read_error<BillLineItem>(R"([null, null, 1, null, "x", 1, 2, 2])"),
         "invalid length 8, expected struct BillLineItem with 9 elements"},
        {read_error<BillLineItem>(R"([null, null, 1, null, "x", 1, 2, 2, 0, 9])"),
         "invalid length 10, expected fewer elements in array"},
        {read_error<BillPayment>(R"({"bill_id": 1, "payment_date": "2025-01-01"})"), "missing field `amount`"},
        // Purchase orders.
        {read_error<PurchaseOrder>(R"({"po_number": "P", "vendor_id": 1, "status": "draft"})"),
         "missing field `order_date`"},
        {read_error<PurchaseOrder>((po_head + R"(, "line_items": null})").c_str()),
         "invalid type: null, expected a sequence"},
        {read_error<PurchaseOrder>((po_head + R"(, "line_items": [{"description": "x", "quantity": 1,
            "unit_price": 2, "line_total": 2, "line_order": 0}]})")
                                       .c_str()),
         "missing field `received_quantity`"},
        {read_error<PurchaseOrder>(R"([null, "P", 1, null, "d", null, "draft", 0, 0, 0, null, null, null, null,
            null, null, null])"),
         "invalid length 17, expected struct PurchaseOrder with 19 elements"},
        {read_error<ReceiveItemsRequest>(R"({"purchase_order_id": 1, "receipt_date": "d"})"), "missing field `items`"},
        {read_error<ReceiveItemsRequest>(R"({"purchase_order_id": 1, "receipt_date": "d",
            "items": [{"line_item_id": 7.0, "quantity_received": 1}]})"),
         "invalid type: floating point `7.0`, expected i64"},
        {read_error<ConvertToBillRequest>(R"({"purchase_order_id": 1, "bill_date": "d"})"), "missing field `due_date`"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

    // Unknown status texts, and statuses in capitals, are refused by name.
    for (const char* bad : {R"("overdue")", R"("Paid")"})
        EXPECT_NE(read_error<Bill>((R"({"bill_number": "B", "vendor_id": 1, "bill_date": "d", "due_date": "d",
            "subtotal": 0, "tax_amount": 0, "total": 0, "amount_paid": 0, "balance_due": 0, "status": )" +
                                    std::string(bad) + "}")
                                       .c_str())
                      .find("unknown variant"),
                  std::string::npos)
            << bad;
    // Order statuses are case-sensitive as well. Only the words unknown variant are looked for, so
    // the rest of the message may change without breaking this.
    EXPECT_NE(read_error<PurchaseOrder>(R"({"po_number": "P", "vendor_id": 1, "order_date": "d", "status": "Draft",
        "subtotal": 0, "tax_amount": 0, "total": 0})")
                  .find("unknown variant"),
              std::string::npos);
}

TEST(PurchaseRecords, AbsentFieldsTakeTheirDefaults) {
    // The empty company name is deliberate: the reader asks that the field be present, not that it
    // hold any text.
    auto v = json::read<Vendor>(Value::parse(R"({"company_name": "", "is_active": true})"));
    // The assertion has to stop the test here, because the lines after it dereference the result.
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(v->tax_id_type, "ein");
    EXPECT_FALSE(v->is_1099_eligible || v->w9_received);
    // The optional fields come back without a value, not as empty text or 0, so a caller can tell
    // an absent payment term from one of 0.
    EXPECT_FALSE(v->id || v->vendor_number || v->email || v->payment_terms || v->country);

    // The positional form's defaults stand at 14, 15 and 19.
    auto p = json::read<Vendor>(Value::parse(R"([null, null, "A", null, null, null, null, null, null, null, null,
        null, null, null, false, "ssn", null, 30, null, false, null, true, null, null])"));
    ASSERT_TRUE(p) << p.error();
    // A value given at position 15 wins over the default ein.
    EXPECT_EQ(p->tax_id_type, "ssn");
    EXPECT_EQ(p->payment_terms, 30);

    // Without line_items the list is empty, though a null there is refused. The two currency keys
    // are not among those a bill is written with, and they do not stop it from being read.
    auto b = json::read<Bill>(Value::parse(R"({"bill_number": "B", "vendor_id": 1, "bill_date": "d",
        "due_date": "d", "status": "partial", "subtotal": 1, "tax_amount": 0, "total": 1, "amount_paid": 0,
        "balance_due": 1, "currency_code": "USD", "exchange_rate": 1})"));
    ASSERT_TRUE(b) << b.error();
    EXPECT_TRUE(b->line_items.empty());
    EXPECT_EQ(b->status, BillStatus::partial);

    // This has 18 of the 19 elements, so only the final line_items is missing and takes its
    // default. One element fewer is refused, as the table of refusals shows.
    auto po = json::read<PurchaseOrder>(Value::parse(R"([null, "P", 1, null, "d", null, "cancelled", 0, 0, 0,
        null, null, null, null, null, null, null, null])"));
    ASSERT_TRUE(po) << po.error();
    EXPECT_TRUE(po->line_items.empty());
    EXPECT_EQ(po->status, PurchaseOrderStatus::cancelled);
    // Reads an order with one line inside it, the accepted counterpart of the case that lacks
    // received_quantity.
    EXPECT_EQ(read_error<PurchaseOrder>((std::string(R"({"po_number": "P", "vendor_id": 1, "order_date": "d",
        "status": "sent", "subtotal": 0, "tax_amount": 0, "total": 0, "line_items": [)") +
                                         kPoLine + "]}")
                                            .c_str()),
              "read");

    // An empty items list is accepted by the reader, while leaving the key out is refused.
    auto r = json::read<ReceiveItemsRequest>(Value::parse(R"({"purchase_order_id": 1, "receipt_date": "d",
        "items": []})"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->received_by || r->notes);
    // Also shows that void is among the statuses a bill can be read with.
    EXPECT_EQ(read_error<Bill>((std::string(R"({"bill_number": "B", "vendor_id": 1, "bill_date": "d",
        "due_date": "d", "status": "void", "subtotal": 0, "tax_amount": 0, "total": 0, "amount_paid": 0,
        "balance_due": 0, "line_items": [)") +
                                kLine + "]}")
                                   .c_str()),
              "read");
}

// The whole text is compared, so the key order, the form of the numbers and the nulls written for
// unset fields are all pinned. Adding, renaming or moving a field of these records means changing
// the expected text too.
TEST(PurchaseRecords, WrittenWithEveryKeyInOrder) {
    // Only some fields are set; the others show the starting values, such as the status unpaid and
    // a line quantity of 1.0.
    Bill b;
    b.bill_number = "BILL-0001";
    b.vendor_id = 3;
    b.bill_date = "2025-01-05";
    b.due_date = "2025-02-04";
    // Money is held in cents and written as a decimal number, so 1250 comes out as 12.5, and a
    // zero amount as 0.0.
    b.total = Money::from_cents(1250);
    BillLineItem l;
    l.account_id = 20;
    l.description = "Paper";
    b.line_items.push_back(l);
    EXPECT_EQ(json::to_json_text(b),
              R"({"id":null,"bill_number":"BILL-0001","vendor_id":3,"vendor_name":null,"bill_date":"2025-01-05",)"
              R"("due_date":"2025-02-04","status":"unpaid","subtotal":0.0,"tax_amount":0.0,"total":12.5,)"
              R"("amount_paid":0.0,"balance_due":0.0,"reference_number":null,"notes":null,"attachment_path":null,)"
              R"("journal_entry_id":null,"related_invoice_id":null,"project_id":null,"created_at":null,)"
              R"("updated_at":null,"line_items":[{"id":null,"bill_id":null,"account_id":20,"account_name":null,)"
              R"("description":"Paper","quantity":1.0,"unit_price":0.0,"line_total":0.0,"line_order":0}]})");
    PurchaseOrderListItem row;
    row.id = 4;
    row.po_number = "PO-0004";
    row.vendor_id = 2;
    row.vendor_name = "Acme";
    row.order_date = "2025-01-01";
    // JSON has no way to write infinity, so this number must come out as null and leave the text
    // valid.
    row.items_received = std::numeric_limits<double>::infinity();
    EXPECT_EQ(json::to_json_text(row),
              R"({"id":4,"po_number":"PO-0004","vendor_id":2,"vendor_name":"Acme","order_date":"2025-01-01",)"
              R"("expected_date":null,"status":"draft","total":0.0,"items_received":null,"items_ordered":0.0})");
    // A record with nothing set still writes every key: the plain fields as 0, empty text or
    // false, and the optional ones as null.
    EXPECT_EQ(json::to_json_text(VendorListItem{}),
              R"({"id":0,"vendor_number":null,"company_name":"","contact_name":null,"email":null,"phone":null,)"
              R"("is_active":false,"balance_due":0.0})");
}

}  // namespace
