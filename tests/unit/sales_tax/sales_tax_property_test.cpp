// Random runs of invoices through the invoice services (creates, edits of
// rates, amounts and dates across month ends, payments, back to draft,
// voids) under three jurisdictions' rates, a rate of no jurisdiction, the
// default rate and untaxed lines. After every step, for every month,
// quarter and period cut mid-month: each report line's taxable sales, tax
// and invoice count are the sums over the invoices with a sales entry, to
// the cent; gross sales are the nets less discount of the issued invoices,
// a jurisdiction's those of the invoices with a line at its rates (the
// invoices naming no rate are the default rate's); each drafted filing
// equals its line; and the tax of all periods is the credit balance of
// 2200 less what a rate of no jurisdiction collected.
#include "services/document_money/document_lines.hpp"
#include "services/sales_tax/sales_tax_reports.hpp"
#include "unit/sales/invoice_test_support.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>

using namespace corvanta;

namespace {

struct Period {
    std::string start, end;
};

// December 2024 to January 2026: fourteen months, the quarters they touch
// and periods starting and ending mid-month.
std::vector<Period> periods() {
    std::vector<Period> out;
    const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    auto month = [&](int year, int m) {
        return Period{fmt::format("{}-{:02}-01", year, m), fmt::format("{}-{:02}-{:02}", year, m, days[m - 1])};
    };
    out.push_back(month(2024, 12));
    for (int m = 1; m <= 12; ++m) out.push_back(month(2025, m));
    out.push_back(month(2026, 1));
    out.push_back({"2024-10-01", "2024-12-31"});
    for (int q = 0; q < 4; ++q) out.push_back({fmt::format("2025-{:02}-01", q * 3 + 1), month(2025, q * 3 + 3).end});
    out.push_back({"2026-01-01", "2026-03-31"});
    // Periods whose edges fall inside months, read partly from the rows.
    out.push_back({"2024-12-20", "2025-01-05"});
    out.push_back({"2025-02-03", "2025-02-25"});
    out.push_back({"2025-03-15", "2025-06-10"});
    out.push_back({"2025-11-30", "2026-01-30"});
    return out;
}

class SalesTaxPropertyTest : public test::InvoiceTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        InvoiceTest::SetUp();
        rng.seed(GetParam());
        const double percents[] = {8.25, 1.5, 2.0};
        for (int i = 0; i < 3; ++i) {
            std::int64_t j =
                exec(fmt::format("INSERT INTO tax_jurisdictions (name, tax_rate) VALUES ('J{}', {})", i, percents[i]));
            jurisdictions.push_back(j);
            std::int64_t r = exec(fmt::format(
                "INSERT INTO tax_rates (name, rate, jurisdiction_id) VALUES ('R{}', {}, {})", i, percents[i], j));
            rates.push_back({r, percents[i]});
            jurisdiction_of[r] = j;
        }
        unreported = exec("INSERT INTO tax_rates (name, rate) VALUES ('Unreported', 5)");
        // Lines taxed without a rate take the default one, reported to J2.
        default_rate = exec(fmt::format("INSERT INTO tax_rates (name, rate, is_default, jurisdiction_id) VALUES "
                                        "('Default', 3, 1, {})",
                                        jurisdictions[2]));
        jurisdiction_of[default_rate] = jurisdictions[2];
    }
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    std::string random_date() {
        const int month = uniform(0, 13);
        const int year = month == 0 ? 2024 : month == 13 ? 2026 : 2025;
        const int m = month == 0 ? 12 : month == 13 ? 1 : month;
        const int last[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // Month ends and starts often, so edits cross them.
        const int day = uniform(0, 2) == 0 ? last[m - 1] : uniform(0, 2) == 0 ? 1 : uniform(2, 27);
        return fmt::format("{}-{:02}-{:02}", year, m, day);
    }
    InvoiceLineItem random_line(int i) {
        InvoiceLineItem l = line(fmt::format("Line {}", i), uniform(1, 4), uniform(100, 30000) / 100.0);
        const double net = l.quantity * l.unit_price;
        switch (uniform(0, 5)) {
            case 0:
            case 1:
            case 2: {
                const auto& [rate, percent] = rates[uniform(0, 2)];
                l.tax_rate_id = rate;
                l.tax_amount = Money::round(net * percent / 100);
                break;
            }
            case 3:
                l.tax_rate_id = unreported;
                l.tax_amount = Money::round(net * 0.05);
                break;
            case 4:
                l.tax_amount = Money::round(net * 0.03);
                break;  // the default rate's
            default:
                break;                                          // untaxed
        }
        return l;
    }
    std::vector<InvoiceLineItem> random_lines() {
        std::vector<InvoiceLineItem> out;
        for (int i = 0, n = uniform(1, 4); i < n; ++i) out.push_back(random_line(i));
        return out;
    }
    std::vector<std::int64_t> invoice_ids() {
        auto g = db->lock();
        return g
            ->query_all("SELECT id FROM invoices ORDER BY id", [](const db::Row& r) { return r.get<std::int64_t>(0); })
            .value_or(std::vector<std::int64_t>{});
    }

    void step(const std::string& where) {
        auto ids = invoice_ids();
        const int pick = uniform(0, 99);
        if (pick < 30 || ids.empty()) {
            Invoice inv = invoice(uniform(0, 2) ? InvoiceStatus::sent : InvoiceStatus::draft, random_lines(),
                                  uniform(0, 3) == 0 ? 10 : 0, random_date());
            auto r = sales::create_invoice(*db, inv);
            EXPECT_TRUE(r) << where << ": " << r.error().display();
            return;
        }
        const std::int64_t id = ids[uniform(0, static_cast<int>(ids.size()) - 1)];
        Invoice e = stored(id);
        if (pick < 60) {
            switch (uniform(0, 3)) {
                case 0:  // other rates on the same lines
                    for (auto& l : e.line_items) {
                        InvoiceLineItem fresh = random_line(0);
                        fresh.quantity = l.quantity;
                        fresh.unit_price = l.unit_price;
                        const double net = l.quantity * l.unit_price;
                        l.tax_rate_id = fresh.tax_rate_id;
                        l.tax_amount = Money{};
                        if (fresh.tax_rate_id == unreported) l.tax_amount = Money::round(net * 0.05);
                        else if (fresh.tax_rate_id)
                            l.tax_amount = Money::round(net * percent_of(*fresh.tax_rate_id) / 100);
                        else if (!fresh.tax_amount.is_zero()) l.tax_amount = Money::round(net * 0.03);
                    }
                    break;
                case 1:
                    e.line_items = random_lines();
                    break;  // other amounts
                case 2:
                    e.invoice_date = random_date();
                    break;
                default:
                    e.status = InvoiceStatus::draft;  // back to draft (refused once paid)
            }
            (void)sales::update_invoice(*db, e);
        } else if (pick < 80) {
            if (e.balance_due.sign() > 0)
                (void)sales::record_payment(
                    *db,
                    payment(id, Money::round(e.balance_due.units() * uniform(1, 10) / 10).units(), e.invoice_date));
        } else {
            EXPECT_TRUE(sales::void_invoice(*db, id)) << where;
        }
    }

    double percent_of(std::int64_t rate) {
        for (const auto& [r, p] : rates)
            if (r == rate) return p;
        return rate == unreported ? 5 : rate == default_rate ? 3 : 0;
    }

    struct Expected {
        Money gross, taxable, tax;
        std::set<std::int64_t> invoices;
    };

    void check(const std::string& where) {
        SCOPED_TRACE(where);
        std::vector<Invoice> all;
        for (std::int64_t id : invoice_ids()) all.push_back(stored(id));
        Money all_tax;
        for (const Period& p : periods()) {
            Money gross;
            std::map<std::int64_t, Expected> want;
            for (const auto& inv : all) {
                if (inv.invoice_date < p.start || inv.invoice_date > p.end) continue;
                // Sales are the issued invoices: a draft is no sale yet.
                const bool issued = inv.status != InvoiceStatus::void_ && inv.status != InvoiceStatus::draft;
                if (issued) gross += inv.subtotal - inv.discount_amount;
                std::set<std::int64_t> sold_in;
                for (const auto& l : inv.line_items) {
                    // A tax typed on a line naming no rate is the default rate's.
                    auto j = l.tax_rate_id             ? jurisdiction_of.find(*l.tax_rate_id)
                             : !l.tax_amount.is_zero() ? jurisdiction_of.find(default_rate)
                                                       : jurisdiction_of.end();
                    if (issued && j != jurisdiction_of.end()) sold_in.insert(j->second);
                }
                // An invoice naming no rate is a sale at home, the default rate's.
                const bool names_a_rate = std::any_of(inv.line_items.begin(), inv.line_items.end(),
                                                      [](const auto& l) { return l.tax_rate_id.has_value(); });
                if (issued && !names_a_rate) sold_in.insert(jurisdiction_of[default_rate]);
                for (std::int64_t j : sold_in) want[j].gross += inv.subtotal - inv.discount_amount;
                if (!inv.journal_entry_id) continue;  // drafts and voids collect nothing
                // Tax is collected on the price charged: each line's share
                // of the discounted amount, at its rate.
                const auto collected = document_money::discounted_shares(inv.line_items, inv.discount_percent);
                for (std::size_t k = 0; k < inv.line_items.size(); ++k) {
                    const auto& l = inv.line_items[k];
                    if (l.tax_amount.is_zero()) continue;
                    const std::int64_t rate = l.tax_rate_id.value_or(default_rate);
                    auto j = jurisdiction_of.find(rate);
                    if (j == jurisdiction_of.end()) continue;
                    Expected& e = want[j->second];
                    e.taxable += collected.taxable[k];
                    e.tax += collected.tax[k];
                    e.invoices.insert(*inv.id);
                }
                // A line naming a rate owes it on its share, rounded alone,
                // with a discount or without.
                for (std::size_t k = 0; k < inv.line_items.size(); ++k) {
                    const auto& l = inv.line_items[k];
                    if (l.tax_rate_id) {
                        EXPECT_EQ(Money::round(collected.taxable[k].units() * percent_of(*l.tax_rate_id) / 100),
                                  collected.tax[k]);
                    }
                }
            }
            auto rep = sales_tax::sales_tax_report(*db, p.start, p.end);
            ASSERT_TRUE(rep) << rep.error().display();
            EXPECT_EQ(rep->total_gross_sales, gross) << p.start << ".." << p.end;
            ASSERT_EQ(rep->jurisdictions.size(), 3u);
            Money taxable_sum;
            for (const auto& line : rep->jurisdictions) {
                const Expected& e = want[line.jurisdiction_id];
                EXPECT_EQ(line.total_taxable_sales, e.taxable) << p.start << " j" << line.jurisdiction_id;
                EXPECT_EQ(line.total_tax_collected, e.tax) << p.start << " j" << line.jurisdiction_id;
                EXPECT_EQ(line.invoice_count, static_cast<std::int64_t>(e.invoices.size())) << p.start;
                taxable_sum += e.taxable;
                auto draft = sales_tax::compute_sales_tax_filing(*db, line.jurisdiction_id, p.start, p.end);
                ASSERT_TRUE(draft) << draft.error().display();
                EXPECT_EQ(draft->gross_sales, e.gross);
                EXPECT_EQ(draft->taxable_sales, line.total_taxable_sales);
                EXPECT_EQ(draft->tax_collected, line.total_tax_collected);
                EXPECT_EQ(draft->exempt_sales, e.gross - line.total_taxable_sales);
            }
            EXPECT_EQ(rep->total_exempt_sales, gross - taxable_sum);
        }
        // The whole run's tax against the ledger: 2200 holds all of it, the
        // report all but what a rate of no jurisdiction collected.
        Money unreported_tax;
        for (const auto& inv : all) {
            if (!inv.journal_entry_id) continue;
            all_tax += inv.tax_amount;
            const auto collected = document_money::discounted_shares(inv.line_items, inv.discount_percent);
            for (std::size_t k = 0; k < inv.line_items.size(); ++k)
                if (inv.line_items[k].tax_rate_id == unreported) unreported_tax += collected.tax[k];
        }
        auto whole = sales_tax::sales_tax_report(*db, "2024-12-01", "2026-01-31");
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->total_tax_collected, all_tax - unreported_tax);
        EXPECT_EQ(Money::from_stored(-balance("2200")), all_tax);
    }

    std::mt19937 rng;
    std::vector<std::int64_t> jurisdictions;
    std::vector<std::pair<std::int64_t, double>> rates;
    std::map<std::int64_t, std::int64_t> jurisdiction_of;
    std::int64_t unreported = 0, default_rate = 0;
};

TEST_P(SalesTaxPropertyTest, ReportsAgreeWithTheInvoices) {
    for (int i = 0; i < 40; ++i) {
        const std::string where = fmt::format("seed {} step {}", GetParam(), i);
        step(where);
        check(where);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SalesTaxPropertyTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
