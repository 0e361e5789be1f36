// Late fees: the fee rule, the candidates by grace days with "today"
// given, the invoice update and its entry in one transaction, the fee kept
// through edits and reversed by a void, and the run.
#include "services/collections/reminder_service.hpp"
#include "services/ledger/journal.hpp"
#include "unit/collections/collections_test_support.hpp"

#include <fmt/format.h>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

// Checks late fees from the bare calculation up to the batch run, on real invoices in a fresh
// company database. Settings choose the fee type, value and grace days; the candidate list picks
// overdue invoices from them, applying a fee updates one invoice and posts its entry, and the run
// does so for each candidate. Dates are passed in as text, so most cases don't depend on the
// clock. Results are checked on the returned value, the stored invoice and the account balances,
// since all three have to agree.
class LateFeeTest : public test::CollectionsTest {
protected:
    // Keeps the order of the service's list, so comparing with a vector checks the sorting as
    // well. A failed call is recorded as a test failure and yields an empty list.
    std::vector<std::string> candidate_numbers(const std::string& today) {
        auto c = collections::list_late_fee_candidates(*db, today);
        EXPECT_TRUE(c) << c.error().display();
        std::vector<std::string> out;
        for (const auto& i : c.value_or(std::vector<Invoice>{})) out.push_back(i.invoice_number);
        return out;
    }
    // Takes the newest fee entry by highest id, so call it right after the fee under test. Each
    // line reads account, debit, credit.
    std::vector<std::string> fee_entry_lines() {
        auto id = value<std::int64_t>("SELECT MAX(id) FROM journal_entries WHERE source_type = 'late_fee'");
        return lines_of(id);
    }
};

TEST_F(LateFeeTest, FeeRuleOnTheBalanceDue) {
    struct Case {
        const char* type;
        double value, balance;
        // Empty means the type is not recognised, which is a different outcome from a fee of 0.00.
        std::optional<double> fee;
    };
    // Fees are rounded to the cent: 2.5 percent of 10.10 is 0.2525 and gives 0.25, 1.5 percent of
    // 33.33 is 0.49995 and gives 0.50, and 1 percent of 0.49 gives 0.00. A flat fee ignores the
    // balance, so 25 is charged even on 3.00. Type names are case-sensitive.
    const Case cases[] = {
        {"percent", 1.5, 1000.00, 15.00},     {"percent", 2.5, 10.10, 0.25}, {"percent", 1.5, 33.33, 0.50},
        {"percent", 1.0, 0.49, 0.00},         {"flat", 25, 3.00, 25.00},     {"flat", 12.345, 100, 12.35},
        {"Percent", 1.5, 1000, std::nullopt}, {"", 1.5, 1000, std::nullopt},
    };
    for (const auto& c : cases) {
        CompanySettings s;
        s.late_fee_type = c.type;
        s.late_fee_value = c.value;
        auto fee = collections::late_fee_for(s, Money::from_input(c.balance));
        ASSERT_EQ(fee.has_value(), c.fee.has_value()) << c.type;
        if (fee) {
            EXPECT_EQ(*fee, *c.fee) << c.type << " " << c.value << " on " << c.balance;
        }
    }
}

// A percent fee is taken on what is still owed, never on the total.
TEST_F(LateFeeTest, APercentFeeOnAPartlyPaidInvoiceIsTakenOnItsBalance) {
    late_fees("percent", 1.5);
    Invoice inv = issued(1000, "2026-03-01");
    ASSERT_TRUE(sales::record_payment(*db, payment(*inv.id, 400)));
    auto r = collections::apply_late_fee(*db, *inv.id, "2026-03-10");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->late_fee_amount, 9.00);  // 1.5 % of 600, not of 1000
    EXPECT_EQ(r->new_balance_due, 609.00);
    Invoice after = stored(*inv.id);
    EXPECT_EQ(after.total, 1009.00);
    EXPECT_EQ(after.amount_paid, 400.00);
    EXPECT_EQ(after.balance_due, 609.00);
    EXPECT_THAT(fee_entry_lines(), ElementsAre("1100:9.00:0.00", "4200:0.00:9.00"));
    // Receivables follow the invoice: 1000 issued, less 400 paid, plus the 9.00 fee.
    EXPECT_EQ(balance("1100"), 609.00);
}

TEST_F(LateFeeTest, CandidatesByGraceDaysAndOpenIssuedOnly) {
    late_fees("flat", 10, 5);
    Invoice due = issued(100, "2026-03-01");
    issued(100, "2026-03-01", InvoiceStatus::draft);
    Invoice paid = issued(100, "2026-03-01");
    ASSERT_TRUE(sales::record_payment(*db, payment(*paid.id, 100)));
    Invoice voided = issued(100, "2026-03-01");
    ASSERT_TRUE(sales::void_invoice(*db, *voided.id));
    // Created last but due first, so its place at the head of the lists shows they are sorted by
    // due date and not by id.
    Invoice earlier = issued(50, "2026-02-01");

    struct Case {
        const char* today;
        int grace;
        std::vector<std::string> numbers;
    };
    // The due date plus the grace days must lie before today. Due on 2026-03-01 with 5 days of
    // grace, the invoice is still spared on 03-06 and is listed from 03-07; with no grace it is
    // listed from 03-02.
    const Case cases[] = {
        {"2026-03-06", 5, {earlier.invoice_number}},
        {"2026-03-07", 5, {earlier.invoice_number, due.invoice_number}},
        {"2026-03-01", 0, {earlier.invoice_number}},
        {"2026-03-02", 0, {earlier.invoice_number, due.invoice_number}},
    };
    for (const auto& c : cases) {
        settings([&](CompanySettings& s) { s.late_fee_grace_days = c.grace; });
        EXPECT_EQ(candidate_numbers(c.today), c.numbers) << c.today << " grace " << c.grace;
    }
    // Listed whether or not fees are on.
    settings([](CompanySettings& s) { s.late_fee_enabled = false; });
    EXPECT_EQ(candidate_numbers("2026-03-07").size(), 2u);
}

TEST_F(LateFeeTest, AppliedFeeRaisesTotalsAndPostsReceivablesToOtherIncome) {
    late_fees("flat", 10);
    Invoice inv = issued(100, "2026-03-01");
    auto r = collections::apply_late_fee(*db, *inv.id, "2026-03-10");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->late_fee_amount, 10.0);
    EXPECT_EQ(r->new_balance_due, 110.0);
    EXPECT_EQ(r->customer_name, "Acme Supply");
    Invoice after = stored(*inv.id);
    EXPECT_EQ(after.total, 110.0);
    EXPECT_EQ(after.balance_due, 110.0);
    // The invoice was issued as sent; charging the fee also moves it to overdue.
    EXPECT_EQ(after.status, InvoiceStatus::overdue);
    EXPECT_EQ(after.late_fee_amount, 10.0);
    EXPECT_TRUE(after.late_fee_applied_at);
    EXPECT_THAT(fee_entry_lines(), ElementsAre("1100:10.00:0.00", "4200:0.00:10.00"));
    // The entry carries the date passed to the call, not the day the test runs.
    EXPECT_EQ(value<std::string>("SELECT description || '|' || entry_date FROM journal_entries WHERE source_type = "
                                 "'late_fee'"),
              fmt::format("Late fee - Invoice {}|2026-03-10", inv.invoice_number));
    EXPECT_EQ(balance("1100"), 110.0);

    EXPECT_EQ(error_of(collections::apply_late_fee(*db, *inv.id, "2026-03-10")),
              "Business rule violation: Late fee already applied to this invoice");
    // A charged invoice leaves the list for good, however much later the run takes place.
    EXPECT_TRUE(candidate_numbers("2026-04-01").empty());
    EXPECT_EQ(error_of(collections::apply_late_fee(*db, 999, "2026-03-10")), "Not found: Invoice 999 not found");
}

TEST_F(LateFeeTest, RefusalsInOrderWriteNothing) {
    Invoice inv = issued(100, "2026-03-01");
    Invoice paid = issued(100, "2026-03-01");
    ASSERT_TRUE(sales::record_payment(*db, payment(*paid.id, 100)));
    EXPECT_EQ(error_of(collections::apply_late_fee(*db, *inv.id, "2026-03-10")),
              "Business rule violation: Late fees are not enabled");
    late_fees("percent", 1.0);
    // One percent of 0.49 rounds to 0.00, and a zero fee is refused rather than posted.
    auto small = issued(0.49, "2026-03-01");
    EXPECT_EQ(error_of(collections::apply_late_fee(*db, *small.id, "2026-03-10")),
              "Validation error: Late fee amount is zero");
    // Back to a flat fee, because a percentage of the paid invoice's zero balance would also come
    // to zero and the refusal could not be told apart from the one above.
    late_fees("flat", 10);
    EXPECT_EQ(error_of(collections::apply_late_fee(*db, *paid.id, "2026-03-10")),
              "Business rule violation: Late fees apply only to open issued invoices");
    // Other Income inactive: neither the fee nor an entry stays.
    deactivate("4200");
    const auto entries_before = count("journal_entries");
    EXPECT_EQ(error_of(collections::apply_late_fee(*db, *inv.id, "2026-03-10")), "Not found: Account 4200 not found");
    EXPECT_EQ(count("journal_entries"), entries_before);
    // The same invoice was refused earlier and is still uncharged, so an unchanged total of 100
    // shows that the failed posting took the invoice update back with it.
    Invoice after = stored(*inv.id);
    EXPECT_EQ(after.total, 100.0);
    EXPECT_FALSE(after.late_fee_applied_at);
}

TEST_F(LateFeeTest, FeeStaysThroughEditsAndVoidReversesIt) {
    late_fees("flat", 10);
    Invoice inv = issued(100, "2026-03-01");
    ASSERT_TRUE(collections::apply_late_fee(*db, *inv.id, "2026-03-10"));
    Invoice edit = stored(*inv.id);
    edit.line_items = {line("Consulting", 2, 100)};
    edit.late_fee_amount = Money{};  // the page's copy counts for nothing
    auto saved = sales::update_invoice(*db, edit);
    ASSERT_TRUE(saved) << saved.error().display();
    // Two at 100 make 200, and the stored fee of 10 is added again although the edited copy
    // carried none.
    EXPECT_EQ(stored(*inv.id).total, 210.0);
    EXPECT_EQ(stored(*inv.id).balance_due, 210.0);
    EXPECT_EQ(balance("1100"), 210.0);
    EXPECT_EQ(balance("4200"), -10.0);

    Invoice draft = stored(*inv.id);
    draft.status = InvoiceStatus::draft;
    EXPECT_EQ(error_of(sales::update_invoice(*db, draft)),
              "Business rule violation: An invoice with a late fee can't be set back to draft; void it instead");

    // Leaves 160 of the 210 owed, so the void has to clear a partly paid invoice as well as its
    // fee.
    ASSERT_TRUE(sales::record_payment(*db, payment(*inv.id, 50)));
    ASSERT_TRUE(sales::void_invoice(*db, *inv.id));
    EXPECT_EQ(balance("1100"), 0.0);
    EXPECT_EQ(balance("4200"), 0.0);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM journal_entries WHERE description = 'Void Invoice " +
                                  inv.invoice_number + "'"),
              2);
}

TEST_F(LateFeeTest, RunAppliesEachCandidateOnceInDueOrder) {
    // Created before the one due earlier, so the order of the results can't come from the ids.
    Invoice later = issued(1000, "2026-03-05");
    Invoice first = issued(10.10, "2026-03-01");
    auto off = collections::process_pending_late_fees(*db, "2026-04-01");
    ASSERT_TRUE(off);
    // Both invoices are long overdue, but with fees switched off the run looks at none, although
    // the candidate list itself would show them.
    EXPECT_EQ(off->processed, 0);
    EXPECT_TRUE(off->results.empty());

    settings([](CompanySettings& s) {
        s.late_fee_enabled = true;
        s.late_fee_type = "percent";
        s.late_fee_value = 2.5;
    });
    auto run = collections::process_pending_late_fees(*db, "2026-04-01");
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_EQ(run->processed, 2);
    EXPECT_EQ(run->applied, 2);
    // 2.5 percent of 10.10 gives 0.25 and of 1000 gives 25.00, each rounded on its own before they
    // are added.
    EXPECT_EQ(run->total_fees_applied, 25.25);
    ASSERT_EQ(run->results.size(), 2u);
    EXPECT_EQ(run->results[0].invoice_number, first.invoice_number);
    EXPECT_EQ(run->results[1].invoice_number, later.invoice_number);
    auto again = collections::process_pending_late_fees(*db, "2026-04-01");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->processed, 0);

    // A run whose candidates all fail still counts them.
    issued(100, "2026-03-01");
    // A value of zero makes the fee zero, which is refused for that invoice without failing the
    // run. Only the new invoice is a candidate, as the other two already carry a fee.
    settings([](CompanySettings& s) { s.late_fee_value = 0; });
    auto failing = collections::process_pending_late_fees(*db, "2026-04-01");
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->processed, 1);
    EXPECT_EQ(failing->applied, 0);
    // The failed candidate was never marked as charged, so the command meets it again. It is
    // counted as processed but has no row in the results.
    EXPECT_EQ(call("process_pending_late_fees").text,
              R"({"processed":1,"applied":0,"total_fees_applied":0.0,"results":[]})");
}

}  // namespace
