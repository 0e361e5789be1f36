// Inserts and updates whose column lists come from the record
// declarations: a record written and read back keeps every stored field,
// a column left out keeps what the row had, and a left-out name that is no
// column is refused.
#include "db/record_rows.hpp"
#include "models/all_records.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace corvanta::test {
namespace {

// A value for a field: `n` tells the fields and the writes apart; a flag
// follows the write's parity, an enumeration steps through its texts.
template <typename T>
T sample(int n) {
    if constexpr (json::is_optional<T>::value) {
        return sample<typename T::value_type>(n);
    } else if constexpr (std::is_same_v<T, bool>) {
        return n / 100 % 2 == 1;
    } else if constexpr (json::StoredEnum<T>) {
        return static_cast<T>((n / 100 + n % 100) % json::EnumTraits<T>::texts.size());
    } else if constexpr (std::is_same_v<T, Money>) {
        return Money::from_cents(n * 100 + 25);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return static_cast<T>(n) + static_cast<T>(std::is_floating_point_v<T> ? 0.25 : 0);
    } else {
        return fmt::format("text {}", n);
    }
}

template <typename R, typename Fn>
void each_stored(Fn&& fn) {
    json::detail::for_each_indexed(json::RecordTraits<R>::fields(), [&](const auto& f, auto idx) {
        using T = std::decay_t<decltype(std::declval<R>().*(f.member))>;
        if constexpr (db::detail::field_readable<T>) {
            if (f.use == json::ColumnUse::stored) fn(f, static_cast<int>(decltype(idx)::value));
        }
    });
}

// Every stored field set; write 1 and write 2 give every field another value.
template <typename R>
R filled(int write) {
    R r{};
    each_stored<R>([&](const auto& f, int i) {
        using T = std::decay_t<decltype(r.*(f.member))>;
        r.*(f.member) = sample<T>(write * 100 + i);
    });
    return r;
}

class RecordWritesTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // The rows name no real customers, accounts or documents.
        exec("PRAGMA foreign_keys = OFF");
    }

    template <typename R>
    R read_back(const std::string& table, std::int64_t id) {
        auto g = db->lock();
        auto r = g->query_row("SELECT " + db::column_list<R>() + " FROM " + table + " WHERE id = ?1",
                              db::read_record<R>, id);
        EXPECT_TRUE(r) << r.error().message;
        return r ? std::move(*r) : R{};
    }

    // Fields that differ, by column; the id and `skip` are not compared.
    template <typename R>
    std::vector<std::string> differences(const R& got, const R& want, std::string_view skip = "id") {
        std::vector<std::string> out;
        each_stored<R>([&](const auto& f, int) {
            if (f.column() != "id" && f.column() != skip && !(got.*(f.member) == want.*(f.member)))
                out.emplace_back(f.column());
        });
        return out;
    }

    // Inserts write 1 with every column but the id, reads it back, then
    // updates it to write 2 with every column but the id and `kept`.
    template <typename R>
    void round_trip(const std::string& table, std::string_view kept) {
        SCOPED_TRACE(table);
        const db::WrittenColumns<R> insert({"id"});
        const db::WrittenColumns<R> update({"id", kept});
        const R first = filled<R>(1), second = filled<R>(2);
        std::int64_t id = 0;
        {
            auto g = db->lock();
            auto r = insert.execute(g.connection(), insert.insert_into(table), first);
            ASSERT_TRUE(r) << r.error().message;
            id = g->last_insert_rowid();
        }
        EXPECT_EQ(differences(read_back<R>(table, id), first), std::vector<std::string>{});

        {
            auto g = db->lock();
            auto r = update.execute(g.connection(), update.update_by_id(table), second, id);
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(*r, 1);
        }
        R stored = read_back<R>(table, id);
        EXPECT_EQ(differences(stored, second, kept), std::vector<std::string>{});
        // The column left out keeps the inserted value.
        R kept_value = second;
        each_stored<R>([&](const auto& f, int) {
            if (f.column() == kept) kept_value.*(f.member) = first.*(f.member);
        });
        EXPECT_EQ(differences(stored, kept_value), std::vector<std::string>{});
    }
};

TEST_F(RecordWritesTest, EveryStoredFieldRoundTrips) {
    round_trip<Customer>("customers", "customer_number");
    round_trip<Vendor>("vendors", "vendor_number");
    round_trip<Product>("products", "quantity_on_hand");
    round_trip<Service>("services", "code");
    round_trip<Account>("accounts", "is_system_account");
    round_trip<BankAccount>("bank_accounts", "last_synced_at");
    round_trip<Employee>("employees", "employee_number");
    round_trip<Invoice>("invoices", "estimate_id");
    round_trip<InvoiceLineItem>("invoice_line_items", "invoice_id");
    round_trip<Estimate>("estimates", "converted_to_invoice_id");
    round_trip<EstimateLineItem>("estimate_line_items", "estimate_id");
    round_trip<Bill>("bills", "bill_number");
    round_trip<BillLineItem>("bill_line_items", "bill_id");
    round_trip<PurchaseOrder>("purchase_orders", "po_number");
    round_trip<PurchaseOrderLineItem>("purchase_order_line_items", "purchase_order_id");
    round_trip<Budget>("budgets", "fiscal_year");
    round_trip<BudgetItem>("budget_items", "budget_id");
    round_trip<BudgetAlert>("budget_alerts", "budget_id");
    round_trip<JournalEntry>("journal_entries", "entry_number");
    round_trip<JournalEntryLine>("journal_entry_lines", "journal_entry_id");
    round_trip<Payment>("payments", "invoice_id");
    round_trip<BillPayment>("bill_payments", "bill_id");
    round_trip<PayrollItem>("payroll_items", "employee_id");
    round_trip<TaxPayment>("tax_payments", "tax_type");
    round_trip<TaxRate>("tax_rates", "jurisdiction_id");
    round_trip<StateTaxTable>("state_tax_tables", "state_code");
    round_trip<LocalTaxDefinition>("local_tax_definitions", "display_order");
    round_trip<LocalTaxBracket>("local_tax_brackets", "local_tax_id");
    round_trip<StateTaxBracket>("state_tax_brackets", "state_tax_table_id");
    round_trip<StateSutaTable>("state_suta_tables", "tax_year");
    round_trip<SalesTaxCollected>("sales_tax_collected", "invoice_id");
    round_trip<TaxJurisdiction>("tax_jurisdictions", "rate_updated_at");
    round_trip<SalesTaxFiling>("sales_tax_filings", "jurisdiction_id");
    round_trip<Class>("classes", "parent_id");
    round_trip<Location>("locations", "address");
    round_trip<Currency>("currencies", "code");
    round_trip<ExchangeRate>("exchange_rates", "source");
    round_trip<RecurringInvoice>("recurring_invoices", "customer_id");
    round_trip<PaymentLink>("invoice_payment_links", "invoice_id");
    round_trip<EmailTemplate>("email_templates", "template_type");
    round_trip<EmailLog>("email_log", "entity_id");
    round_trip<Receipt>("receipts", "file_path");
    round_trip<BankTransaction>("bank_transactions", "bank_account_id");
    round_trip<TimeEntry>("time_entries", "invoice_id");
}

TEST_F(RecordWritesTest, ListsLeaveOutJoinedFieldsAndRefuseUnknownNames) {
    // Joined and never-stored fields are no columns of the table.
    const db::WrittenColumns<BudgetAlert> alert({"id", "last_triggered_at", "created_at"});
    EXPECT_EQ(alert.insert_into("budget_alerts"),
              "INSERT INTO budget_alerts (budget_id, budget_item_id, alert_type, threshold_percent, is_enabled) "
              "VALUES (?1, ?2, ?3, ?4, ?5)");
    EXPECT_EQ(alert.update_by_id("budget_alerts", "n = n + 1"),
              "UPDATE budget_alerts SET budget_id = ?1, budget_item_id = ?2, alert_type = ?3, "
              "threshold_percent = ?4, is_enabled = ?5, n = n + 1 WHERE id = ?6");
    // A misspelt or joined name would write the column it meant to leave out.
    EXPECT_THROW(db::WrittenColumns<BudgetAlert>({"id", "created"}), std::invalid_argument);
    EXPECT_THROW(db::WrittenColumns<BudgetAlert>({"id", "budget_name"}), std::invalid_argument);

    // The statement's parameters must match the record's values and the extras.
    auto g = db->lock();
    auto r = alert.execute(g.connection(), alert.update_by_id("budget_alerts"), BudgetAlert{});
    ASSERT_FALSE(r);
    EXPECT_EQ(count("budget_alerts"), 0);
}

}  // namespace
}  // namespace corvanta::test
