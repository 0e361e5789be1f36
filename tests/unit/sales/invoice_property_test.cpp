// Random runs of invoices, payments, voids, deletes and conversions: after
// every step the journal balances and agrees with the documents, tax rows
// stand only beside a sales entry and stock is the opening quantity less
// what invoices not void took. A step that fails inside a caller's
// transaction leaves every table as it was. Then the parallel cases: the
// checks that decide a payment, a void or a conversion hold under overlap.
#include "core/money.hpp"
#include "db/transaction.hpp"
#include "services/sales/estimate_service.hpp"
#include "services/sales/service_items.hpp"
#include "unit/sales/invoice_test_support.hpp"

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

using namespace corvanta;

namespace {

// Drives one seeded sequence of operations per parameter and rebuilds the expected books from the
// stored documents after each step. The tests compare outcomes with rules restated here, not with
// figures the services report about themselves.
class InvoicePropertyTest : public test::InvoiceTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        InvoiceTest::SetUp();
        // One generator feeds all choices, so a seed replays the same run on the same build.
        // Adding or removing a single draw shifts every later choice for that seed.
        rng.seed(GetParam());
        std::int64_t j = exec("INSERT INTO tax_jurisdictions (name, tax_rate) VALUES ('Ohio', 8.25)");
        taxed_rate =
            exec(fmt::format("INSERT INTO tax_rates (name, rate, jurisdiction_id) VALUES ('OH', 8.25, {})", j));
        for (int i = 0; i < 3; ++i) {
            // Whole units from 0 to 50. Nothing holds sales to this figure: with an opening of 3
            // and a line of 5, check_books expects -2 on hand.
            double opening = uniform(0, 50);
            products.push_back(product(fmt::format("Part {}", i), opening));
            opening_stock[products.back()] = opening;
        }
        service = sales::insert_service(*db,
                                        [] {
                                            Service s;
                                            s.name = "Labour";
                                            return s;
                                        }())
                      .value();
    }
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    double cents(int lo, int hi) { return uniform(lo, hi) / 100.0; }

    std::vector<InvoiceLineItem> random_lines() {
        std::vector<InvoiceLineItem> out;
        for (int i = 0, n = uniform(1, 3); i < n; ++i) {
            InvoiceLineItem l = line(fmt::format("Line {}", i), uniform(1, 5), cents(100, 20000));
            // One line in three names a product, one names the service and one names neither, so
            // stock should move for only some of the lines.
            switch (uniform(0, 2)) {
                case 0:
                    l.product_id = products[uniform(0, 2)];
                    break;
                case 1:
                    l.service_id = service;
                    break;
                default:
                    break;
            }
            // About half the lines are taxed. The factor must stay equal to the 8.25 percent
            // stored for taxed_rate: 2 at 10.00 gives a tax of 1.65. The amount is worked out
            // here, before any invoice discount.
            if (uniform(0, 1)) {
                l.tax_rate_id = taxed_rate;
                l.tax_amount = Money::round(l.quantity * l.unit_price * 0.0825);
            }
            out.push_back(l);
        }
        return out;
    }
    // Discounts are 0, 5 or 10 percent and dates run from January to September. The draws sit in
    // one argument list, so their order is left to the compiler.
    Invoice random_invoice() {
        return invoice(uniform(0, 1) ? InvoiceStatus::sent : InvoiceStatus::draft, random_lines(), uniform(0, 2) * 5,
                       fmt::format("2025-0{}-1{}", uniform(1, 9), uniform(0, 9)));
    }
    // Ordering by id keeps pick_invoice repeatable for a seed. A failed query looks the same as an
    // empty table.
    std::vector<std::int64_t> invoice_ids() {
        auto g = db->lock();
        return g
            ->query_all("SELECT id FROM invoices ORDER BY id", [](const db::Row& r) { return r.get<std::int64_t>(0); })
            .value_or(std::vector<std::int64_t>{});
    }
    // Zero means there is no invoice yet, and the step loop answers that by creating one.
    std::int64_t pick_invoice() {
        auto ids = invoice_ids();
        return ids.empty() ? 0 : ids[uniform(0, static_cast<int>(ids.size()) - 1)];
    }

    // Counts and sums of every table the invoices touch.
    std::string digest() {
        // TOTAL gives 0.0 on an empty table, and COALESCE covers group_concat, which gives NULL
        // there; one NULL would turn the whole string NULL. Balances are squared because their
        // plain sum is zero whenever the chart balances: 100 and -100 add to 0, their squares to
        // 20000. The invoice number counter and the audit log are included, so a rollback has to
        // restore them too.
        return value<std::string>(
            "SELECT (SELECT COUNT(*) || '/' || TOTAL(total) || '/' || TOTAL(amount_paid) || '/' || "
            "COALESCE(group_concat(status), '') FROM invoices) || '|' || (SELECT COUNT(*) || '/' || TOTAL(quantity) FROM "
            "invoice_line_items) || '|' || (SELECT COUNT(*) FROM payments) || '|' || (SELECT COUNT(*) FROM "
            "journal_entries) || '|' || (SELECT TOTAL(current_balance * current_balance) FROM accounts) || '|' || "
            "(SELECT COUNT(*) || '/' || TOTAL(tax_amount) FROM sales_tax_collected) || '|' || (SELECT "
            "TOTAL(quantity_on_hand) FROM products) || '|' || (SELECT COUNT(*) FROM stock_adjustments) || '|' || "
            "(SELECT COUNT(*) || '/' || COALESCE(group_concat(status), '') FROM estimates) || '|' || (SELECT next_invoice_number "
            "FROM company_settings) || '|' || (SELECT COUNT(*) FROM audit_log)");
    }

    // Walks the stored invoices to build the expected receivable, tax and stock, then compares the
    // totals with the accounts and products. It changes nothing, so it can run after any step.
    void check_books(const std::string& where) {
        SCOPED_TRACE(where);
        // Every entry balances, and so does the chart.
        EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM (SELECT journal_entry_id FROM journal_entry_lines GROUP BY "
                                      "journal_entry_id HAVING MONEY_SUM(debit_amount) <> MONEY_SUM(credit_amount))"),
                  0);
        EXPECT_EQ(value<Money>("SELECT MONEY_SUM(current_balance) / 1e6 FROM accounts"), Money{});
        money::Sum receivable, tax;
        std::map<std::int64_t, double> taken;
        for (std::int64_t id : invoice_ids()) {
            Invoice inv = stored(id);
            Money paid = value<Money>("SELECT MONEY_SUM(amount) / 1e6 FROM payments WHERE invoice_id = ?1", id);
            // A void invoice must show nothing paid and no sale entry. Its payment rows are not
            // compared, and its lines take no stock.
            if (inv.status == InvoiceStatus::void_) {
                EXPECT_EQ(inv.amount_paid, 0) << id;
                EXPECT_FALSE(inv.journal_entry_id) << id;
            } else {
                EXPECT_EQ(inv.amount_paid, paid) << id;
                // The goods leave with the sale: a draft holds none unless
                // payments keep its sale standing.
                if (inv.status != InvoiceStatus::draft || paid.sign() > 0)
                    for (const auto& l : inv.line_items)
                        if (l.product_id) taken[*l.product_id] += l.quantity;
            }
            // An invoice with a sale entry owes its unpaid part: a total of 100.00 with 60.00 paid
            // adds 40.00 to the expected receivable. The entry must also carry the invoice's
            // present date and amounts, so an edit may not leave old figures posted.
            if (inv.journal_entry_id) {
                receivable.add(inv.balance_due);
                tax.add(inv.tax_amount);
                EXPECT_EQ(
                    value<std::string>("SELECT entry_date FROM journal_entries WHERE id = ?1", *inv.journal_entry_id),
                    inv.invoice_date);
                auto on = [&](const char* account, const char* side) {
                    return posted(*inv.journal_entry_id, account, side);
                };
                // The entry debits the full total, not the balance due, so payments have to reduce
                // 1100 through postings of their own.
                EXPECT_EQ(on("1100", "debit_amount"), inv.total) << id;
                // Revenue is net of the discount: a subtotal of 100.00 less 10.00 credits 90.00 to
                // 4000.
                EXPECT_EQ(on("4000", "credit_amount"), inv.subtotal - inv.discount_amount) << id;
                EXPECT_EQ(on("2200", "credit_amount"), inv.tax_amount) << id;
            } else {
                EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM sales_tax_collected WHERE invoice_id = ?1", id), 0)
                    << id;
                // Only a draft or a void invoice may lack a sale entry; any other status without
                // one is a failure.
                EXPECT_TRUE(inv.status == InvoiceStatus::draft || inv.status == InvoiceStatus::void_) << id;
            }
        }
        EXPECT_EQ(balance_cents("1100"), receivable.money());
        // Balances are kept as debit less credit, so tax owed stands negative in 2200 and is
        // turned round before comparing.
        EXPECT_EQ(-balance_cents("2200"), tax.money());
        // Indexing taken yields zero for a product no invoice holds, which then has to stand at
        // its opening quantity.
        for (auto [product_id, opening] : opening_stock)
            EXPECT_NEAR(on_hand(product_id), opening - taken[product_id], 1e-9) << "product " << product_id;
    }

    std::mt19937 rng;
    std::vector<std::int64_t> products;
    std::map<std::int64_t, double> opening_stock;
    std::int64_t service = 0, taxed_rate = 0;
};

// Of 100 picks, 25 create, 20 edit, 20 pay, 10 void, 7 delete, 8 convert and 10 roll back. Steps
// build on each other, so later ones meet paid, edited and void invoices.
TEST_P(InvoicePropertyTest, TheBooksFollowTheDocuments) {
    for (int step = 0; step < 60; ++step) {
        const int pick = uniform(0, 99);
        const std::int64_t id = pick_invoice();
        const std::string where = fmt::format("step {} pick {} invoice {}", step, pick, id);
        if (pick < 25 || id == 0) {
            (void)sales::create_invoice(*db, random_invoice());  // an all-discounted sent one may be refused
        } else if (pick < 45) {
            // The edit changes one aspect of a freshly loaded copy and passes the whole record
            // back.
            Invoice e = stored(id);
            switch (uniform(0, 3)) {
                case 0:
                    e.line_items = random_lines();
                    break;
                case 1:
                    // October to December lies outside the months random_invoice uses, so the
                    // first such edit of one of its invoices moves the date.
                    e.invoice_date = fmt::format("2025-1{}-0{}", uniform(0, 2), uniform(1, 9));
                    break;
                case 2:
                    e.discount_percent = uniform(0, 4) * 5;
                    break;
                default:
                    e.status = e.status == InvoiceStatus::draft ? InvoiceStatus::sent : InvoiceStatus::draft;
            }
            auto r = sales::update_invoice(*db, e);
            // Only an edit that leaves the status void must be refused. Other results are left
            // open, and check_books judges the state they lead to.
            if (e.status == InvoiceStatus::void_) {
                EXPECT_FALSE(r) << where;
            }
        } else if (pick < 65) {
            Invoice inv = stored(id);
            // One time in four the amount is 1.00 over the balance. Otherwise it is between one
            // and ten tenths of it: a balance of 50.00 and a draw of 3 pay 15.00. A settled
            // invoice gives zero here, which is why success is not demanded below.
            const Money amount = uniform(0, 3) == 0 ? inv.balance_due + Money::from_cents(100)
                                                    : Money::round(inv.balance_due.units() * uniform(1, 10) / 10);
            auto r = sales::record_payment(*db, payment(id, amount.units()));
            // Compared in cents: a cent over the balance is over.
            if (inv.status == InvoiceStatus::void_ || amount > inv.balance_due) {
                EXPECT_FALSE(r) << where;
            }
        } else if (pick < 75) {
            // Voiding must succeed whatever the status, including for an invoice that is already
            // void.
            EXPECT_TRUE(sales::void_invoice(*db, id)) << where;
        } else if (pick < 82) {
            // Loaded before the call, since a successful deletion leaves nothing to load.
            Invoice inv = stored(id);
            auto r = sales::delete_invoice(*db, id);
            // Deletion is for invoices with no trace elsewhere: not void, no sale entry, no
            // payments and no estimate converted into them. The result must match this both ways.
            bool deletable =
                inv.status != InvoiceStatus::void_ && !inv.journal_entry_id &&
                value<std::int64_t>("SELECT COUNT(*) FROM payments WHERE invoice_id = ?1", id) == 0 &&
                value<std::int64_t>("SELECT COUNT(*) FROM estimates WHERE converted_to_invoice_id = ?1", id) == 0;
            EXPECT_EQ(r.has_value(), deletable) << where << (r ? "" : r.error().display());
        } else if (pick < 90) {
            // A new estimate converts once, and the second attempt must be refused. The assertion
            // on saving stops the test before its id is read from a failed result.
            Estimate e;
            e.customer_id = customer_id;
            e.estimate_date = "2025-05-01";
            for (const auto& l : random_lines()) e.line_items.push_back(sales::estimate_line_of(l));
            auto saved = sales::create_estimate(*db, e);
            ASSERT_TRUE(saved) << saved.error().display();
            EXPECT_TRUE(sales::convert_to_invoice(*db, *saved->id)) << where;
            EXPECT_FALSE(sales::convert_to_invoice(*db, *saved->id)) << where;
        } else {
            // The same operations inside a caller's transaction that fails
            // afterwards: nothing of them may remain.
            const std::string before = digest();
            // The guard lends its connection to the outer transaction and is still held when the
            // second digest is taken.
            auto g = db->lock();
            auto r = db::with_transaction(g.connection(), [&]() -> Status {
                switch (uniform(0, 3)) {
                    case 0:
                        (void)sales::create_invoice(*db, random_invoice());
                        break;
                    case 1:
                        (void)sales::record_payment(*db, payment(id, 1));
                        break;
                    case 2:
                        (void)sales::void_invoice(*db, id);
                        break;
                    default:
                        (void)sales::delete_invoice(*db, id);
                }
                // The inner results are ignored because a refusal is as good a case as a success.
                // This failure ends the outer transaction, and whatever the inner call wrote has
                // to go with it.
                return fail(AppError::database("a later step failed"));
            });
            ASSERT_FALSE(r);
            EXPECT_EQ(digest(), before) << where;
        }
        check_books(where);
        // Stops at the first bad step, because later ones would only repeat its damage under other
        // names.
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, InvoicePropertyTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

class InvoiceOverlapTest : public test::InvoiceTest {
protected:
    // Runs f on ten threads and returns how many calls succeeded. The threads share one f by
    // reference, so it must bear concurrent calls. Nothing lines up their starts, so the degree of
    // overlap is up to the scheduler.
    template <typename F>
    int in_parallel(F&& f) {
        std::atomic<int> ok{0};
        std::vector<std::thread> threads;
        threads.reserve(10);
        for (int i = 0; i < 10; ++i)
            threads.emplace_back([&] {
                if (f()) ++ok;
            });
        // Joining comes before the count is read and before the references held by the threads go
        // out of scope.
        for (auto& t : threads) t.join();
        return ok;
    }
};

// Two payments would make 120 against 100, so whichever is recorded first must shut out the other
// nine.
TEST_F(InvoiceOverlapTest, TenPaymentsOfSixtyOnAHundredRecordOne) {
    Invoice inv = created(invoice(InvoiceStatus::sent, {line("Work", 1, 100)}));
    EXPECT_EQ(in_parallel([&] { return sales::record_payment(*db, payment(*inv.id, 60)).has_value(); }), 1);
    EXPECT_EQ(count("payments"), 1);
    EXPECT_EQ(stored(*inv.id).amount_paid, 60);
    EXPECT_EQ(balance_cents("1010"), 60);
}

TEST_F(InvoiceOverlapTest, TenVoidsPostOneReversalAndOneRefund) {
    std::int64_t bolt = product("Bolt", 10);
    Invoice inv = created(invoice(InvoiceStatus::sent, {line("Work", 1, 100), line("Bolts", 2, 1, 0, bolt)}));
    ASSERT_TRUE(sales::record_payment(*db, payment(*inv.id, 40)));
    // All ten calls report success, yet only one may post. Before them 1100 stands at 62.00
    // (102.00 less 40.00), 1010 at 40.00 and the stock at 8; a second return of goods would leave
    // 12.
    EXPECT_EQ(in_parallel([&] { return sales::void_invoice(*db, *inv.id).has_value(); }), 10);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'reversal'"), 1);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'refund'"), 1);
    EXPECT_DOUBLE_EQ(on_hand(bolt), 10);
    for (const char* account : {"1100", "4000", "1010"}) EXPECT_EQ(balance_cents(account), Money{}) << account;
}

// Unlike repeated voids, repeated conversions are errors, so one success is expected beside nine
// refusals.
TEST_F(InvoiceOverlapTest, TenConversionsMakeOneInvoice) {
    Estimate e;
    e.customer_id = customer_id;
    e.estimate_date = "2025-05-01";
    EstimateLineItem l;
    l.description = "Survey";
    l.quantity = 1;
    l.unit_price = 10;
    e.line_items.push_back(l);
    auto saved = sales::create_estimate(*db, e);
    ASSERT_TRUE(saved);
    EXPECT_EQ(in_parallel([&] { return sales::convert_to_invoice(*db, *saved->id).has_value(); }), 1);
    EXPECT_EQ(count("invoices"), 1);
}

}  // namespace
