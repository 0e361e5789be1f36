// The JSON forms of the ledger and settings records: which fields are
// required, what absent ones read as, and the order of the keys written.
#include "core/json_read.hpp"
#include "models/ledger.hpp"
#include "models/settings.hpp"
#include "unit/db_test_support.hpp"

#include <gtest/gtest.h>

using namespace corvanta;
using json::Value;

namespace {

// These tests pin how the ledger and settings records read from and write to JSON, without opening
// a database. The first reads small objects and checks what each absent field becomes. The second
// feeds bad input through `read_error`, which turns a read into plain text: the error message, or
// the word "read" on success, so input accepted by mistake shows up as a mismatch. The last
// compares the written text exactly, so a renamed, moved or dropped key fails it.
template <typename T>
std::string read_error(const char* text) {
    auto r = json::read<T>(Value::parse(text));
    return r ? std::string("read") : r.error();
}

TEST(LedgerRecords, AbsentFieldsTakeTheirDefaults) {
    auto a = json::read<Account>(Value::parse(R"({"account_number": "1", "name": "x", "account_type_id": 3})"));
    ASSERT_TRUE(a) << a.error();
    EXPECT_TRUE(a->is_active);
    EXPECT_FALSE(a->is_system_account);
    EXPECT_EQ(a->current_balance, 0);
    // One check covers all four fields: a single one that came back set makes the whole expression
    // true and fails it.
    EXPECT_FALSE(a->id || a->parent_account_id || a->description || a->category);

    auto e = json::read<JournalEntry>(Value::parse(R"({"entry_number": "JE-1", "entry_date": "2025-01-01"})"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->lines.empty());
    EXPECT_FALSE(e->is_posted || e->is_adjusting || e->is_closing);

    auto l = json::read<JournalEntryLine>(Value::parse(R"({"account_id": 5})"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->debit_amount, 0);
    EXPECT_EQ(l->credit_amount, 0);
    EXPECT_EQ(l->line_order, 0);

    auto t = json::read<TaxRate>(Value::parse(R"({"name": "State", "rate": 8})"));
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->is_active);
    EXPECT_FALSE(t->is_default);
    // The rate came in as the integer 8. Comparing the text rather than the number shows that it
    // is written back with a decimal part.
    EXPECT_EQ(json::to_json_text(t->rate), "8.0");

    auto c = json::read<CompanySettings>(Value::parse(
        R"({"id": 1, "company_name": "A", "currency_code": "USD", "fiscal_year_start_month": 13,
            "invoice_prefix": "INV-", "estimate_prefix": "EST-", "next_invoice_number": 1000,
            "next_estimate_number": 1000, "default_payment_terms": 30})"));
    ASSERT_TRUE(c);
    // Month 13 is kept because reading checks types and integer width, not whether the value makes
    // sense as a month.
    EXPECT_EQ(c->fiscal_year_start_month, 13);
    EXPECT_FALSE(c->late_fee_enabled || c->reminder_enabled || c->reminder_auto_send ||
                 c->auto_send_recurring_invoices);
    EXPECT_EQ(c->late_fee_type, "percent");
    EXPECT_EQ(c->late_fee_value, 0);
    EXPECT_EQ(c->late_fee_grace_days, 0);
    EXPECT_EQ(c->reminder_days_before_due, 3);
    EXPECT_EQ(c->reminder_days_after_due, "1,7,14");
    EXPECT_EQ(c->entity_type, "sole_proprietorship");
}

TEST(LedgerRecords, RefusalsNameTheFirstFieldInDeclarationOrder) {
    struct Case {
        std::string got;
        std::string want;
    };
    // Null is not the same as absent: `is_active` may be left out but not sent as null. A wrong
    // type in a field that is present is reported before a missing one, so the null
    // `late_fee_type` wins over the absent `id`. In the array case 20 elements are given and the
    // ten fields with defaults carry the count to 30, leaving two of the 32 that an array must
    // still supply. 2147483648 is one more than an i32 holds.
    const Case cases[] = {
        {read_error<Account>(R"({})"), "missing field `account_number`"},
        {read_error<Account>(R"({"account_number": "1", "name": "x", "account_type_id": 1, "is_active": null})"),
         "invalid type: null, expected a boolean"},
        {read_error<JournalEntry>(R"({"entry_number": "1", "entry_date": "d", "lines": null})"),
         "invalid type: null, expected a sequence"},
        {read_error<JournalEntry>(R"({"entry_number": "1", "entry_date": "d", "lines": [{"debit_amount": 1}]})"),
         "missing field `account_id`"},
        {read_error<JournalEntryLine>(R"({"account_id": 5.0})"), "invalid type: floating point `5.0`, expected i64"},
        {read_error<CompanySettings>(R"({"late_fee_enabled": true})"), "missing field `id`"},
        {read_error<CompanySettings>(R"({"late_fee_type": null})"), "invalid type: null, expected a string"},
        {read_error<CompanySettings>(R"([1, "A", null, null, null, null, null, null, null, null, null, null, null,
            "USD", 1, "INV-", "EST-", 1000, 1000, 30])"),
         "invalid length 30, expected struct CompanySettings with 32 elements"},
        {read_error<AppSettings>(R"({"id": 1, "theme_mode": "dark", "accent_color": "#fff"})"),
         "missing field `sidebar_collapsed`"},
        {read_error<JournalEntryFilter>(R"({"page": 2147483648})"),
         "invalid value: integer `2147483648`, expected i32"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(LedgerRecords, WrittenWithEveryKeyInOrder) {
    JournalEntry e;
    e.entry_number = "JE-1";
    e.entry_date = "2025-01-05";
    JournalEntryLine l;
    l.account_id = 2;
    // 10000 cents is 100 in whole units, written below as 100.0.
    l.debit_amount = Money::from_cents(10000);
    e.lines.push_back(l);
    EXPECT_EQ(json::to_json_text(e),
              R"({"id":null,"entry_number":"JE-1","entry_date":"2025-01-05","description":null,"source_type":null,)"
              R"("source_id":null,"is_posted":false,"is_adjusting":false,"is_closing":false,"posted_at":null,)"
              R"("posted_by":null,"lines":[{"id":null,"journal_entry_id":null,"account_id":2,"description":null,)"
              R"("debit_amount":100.0,"credit_amount":0.0,"line_order":0,"account_number":null,)"
              R"("account_name":null}],"created_at":null,"updated_at":null})");
    // An untouched record is written in full too, with its unset fields as null and `is_active`
    // already true.
    EXPECT_EQ(json::to_json_text(TaxRate{}),
              R"({"id":null,"name":"","rate":0.0,"description":null,"is_default":false,"is_active":true,)"
              R"("jurisdiction_id":null,"created_at":null,"updated_at":null,"component_ids":null})");
}

}  // namespace
