// The ledger side of sales: sales entries, sales-tax rows, customer
// payments, voids and deletes of invoices.
#include "services/sales/invoice_posting.hpp"

#include "core/money.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/company/combined_rates.hpp"
#include "services/company/settings_service.hpp"
#include "services/document_money/document_lines.hpp"
#include "services/inventory/stock_service.hpp"
#include "services/ledger/fixed_accounts.hpp"
#include "services/ledger/journal.hpp"
#include "services/ledger/refunds.hpp"
#include "services/sales/invoice_store.hpp"

#include <fmt/format.h>

#include <map>

namespace corvanta::sales {

namespace {

// The ledger link is set once the payment is posted.
const db::WrittenColumns<Payment> kPaymentColumns({"id", "journal_entry_id", "created_at"});
const std::string kInsertPayment = kPaymentColumns.insert_into("payments");
const db::WrittenColumns<SalesTaxCollected> kTaxColumns({"id", "collected_at"});
const std::string kInsertTax = kTaxColumns.insert_into("sales_tax_collected");

bool is_issued(InvoiceStatus s) {
    switch (s) {
        case InvoiceStatus::sent:
        case InvoiceStatus::viewed:
        case InvoiceStatus::partial:
        case InvoiceStatus::paid:
        case InvoiceStatus::overdue:
            return true;
        case InvoiceStatus::draft:
        case InvoiceStatus::void_:
            return false;
    }
    return false;
}

struct SalesAccounts {
    std::int64_t receivables, revenue, tax;
};

Result<SalesAccounts> sales_accounts(db::Database& db) {
    SalesAccounts a{};
    a.receivables = TRY(ledger::find_account_id_by_number(db, fixed_accounts::kReceivables));
    a.revenue = TRY(ledger::find_account_id_by_number(db, fixed_accounts::kSalesRevenue));
    a.tax = TRY(ledger::find_account_id_by_number(db, fixed_accounts::kSalesTaxPayable));
    return a;
}

// A stored sales entry fits while it books the invoice's date and, to the
// cent, its total on receivables, its net on revenue and its tax on sales
// tax, and nothing elsewhere: a moved date or another split between revenue
// and tax must not stay in the old period or in 2200.
bool entry_fits_invoice(const JournalEntry& stored, const Invoice& inv, const SalesAccounts& a) {
    if (stored.entry_date != inv.invoice_date) return false;
    std::map<std::int64_t, Money> net;  // debit less credit per account
    for (const auto& l : stored.lines) net[l.account_id] += l.debit_amount - l.credit_amount;
    auto off_by = [&](std::int64_t account, Money expected) {
        bool fits = net[account] == expected;
        net.erase(account);
        return !fits;
    };
    // The late fee has its own entry (late_fee source), not this one.
    if (off_by(a.receivables, inv.total - inv.late_fee_amount)) return false;
    if (off_by(a.revenue, -(inv.subtotal - inv.discount_amount))) return false;
    if (off_by(a.tax, -inv.tax_amount)) return false;
    for (const auto& [account, left] : net)
        if (!left.is_zero()) return false;
    return true;
}

Result<std::int64_t> post_sales_entry(db::Database& db, const Invoice& inv) {
    JournalEntry e = ledger::service_entry(inv.invoice_date, fmt::format("Invoice {} - Sales", inv.invoice_number),
                                           "invoice", inv.id);
    SalesAccounts a = TRY(sales_accounts(db));
    const std::string text = fmt::format("Invoice {}", inv.invoice_number);
    // Lines keep their numbers 1 to 3; one worth nothing is left out.
    JournalEntryLine lines[] = {ledger::entry_line(a.receivables, text, inv.total - inv.late_fee_amount, Money{}, 1),
                                ledger::entry_line(a.revenue, text, Money{}, inv.subtotal - inv.discount_amount, 2),
                                ledger::entry_line(a.tax, text + " tax", Money{}, inv.tax_amount, 3)};
    for (auto& l : lines)
        if (l.debit_amount.sign() > 0 || l.credit_amount.sign() > 0) e.lines.push_back(std::move(l));
    return ledger::post_journal_entry(db, e, ledger::EntryNumber::Generated);
}

// The sales entry of the invoice as loaded; `inv` learns the entry it has
// afterwards.
Result<std::optional<std::int64_t>> sync_invoice_entry(db::Database& db, Invoice& inv) {
    const std::int64_t invoice_id = *inv.id;
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::optional<std::int64_t>> {
        const bool issued = is_issued(inv.status);
        // Stock moves with the sale, as the entry does: out once issued (and
        // while payments keep a draft's sale standing), back in a draft.
        const bool sold =
            issued || (inv.status == InvoiceStatus::draft && TRY(sales::count_invoice_payments(db, invoice_id)) > 0);
        TRY(inventory::sync_invoice_stock(db, invoice_id, inv.line_items, sold, "invoice_edit"));
        if (inv.journal_entry_id) {
            if (!issued) {
                // Payments rest on the receivable the entry booked.
                if (TRY(sales::count_invoice_payments(db, invoice_id)) > 0) return std::nullopt;
            } else {
                JournalEntry stored = TRY(ledger::load_journal_entry(db, *inv.journal_entry_id));
                if (entry_fits_invoice(stored, inv, TRY(sales_accounts(db)))) return std::nullopt;
            }
            TRY(ledger::post_reversing_entry(db, *inv.journal_entry_id,
                                             fmt::format("Reversal of Invoice {}", inv.invoice_number)));
            TRY(sales::clear_invoice_journal_entry(db, invoice_id));
            inv.journal_entry_id.reset();
        }
        if (!issued) return std::nullopt;
        std::int64_t entry = TRY(post_sales_entry(db, inv));
        TRY(sales::set_invoice_journal_entry(db, invoice_id, entry));
        inv.journal_entry_id = entry;
        return entry;
    });
}

// The sales tax rows of the invoice as loaded, after its entry's sync.
Status rebuild_sales_tax_collected(db::Database& db, const Invoice& inv) {
    const std::int64_t invoice_id = *inv.id;
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        TRY(g->execute("DELETE FROM sales_tax_collected WHERE invoice_id = ?1", invoice_id));
        if (!inv.journal_entry_id || inv.tax_amount.is_zero()) return {};
        std::optional<std::int64_t> default_rate;
        for (const auto& r : TRY(company::list_active_tax_rates(db)))
            if (r.id && r.is_default && !default_rate) default_rate = r.id;
        const auto parts_of = TRY(company::rate_parts(db));
        struct Share {
            Money taxable, tax, counted;
        };
        std::map<std::int64_t, Share> shares;
        // Each line's share of the discounted amount and the tax it owes, as
        // the invoice charged them, so the rows add up to the invoice's tax
        // and to what 2200 holds, and each row's taxable is what was sold. A
        // combined rate's tax goes to its components' jurisdictions, each
        // with the whole share as its taxable; the share counts once in the
        // period's taxable sales, under the first. A tax typed on a line
        // naming no rate is reported under the default rate, and the line
        // keeps naming none.
        const document_money::DiscountedShares charged =
            document_money::discounted_shares(inv.line_items, inv.discount_percent);
        for (std::size_t i = 0; i < inv.line_items.size(); ++i) {
            const auto& line = inv.line_items[i];
            if (charged.tax[i].is_zero()) continue;
            const std::optional<std::int64_t> rate = line.tax_rate_id ? line.tax_rate_id : default_rate;
            if (!rate) continue;
            auto parts = parts_of.find(*rate);
            if (parts == parts_of.end()) continue;
            const Money sold = charged.taxable[i].sign() > 0 ? charged.taxable[i] : Money{};
            const auto taxes = company::split_tax(charged.tax[i], charged.taxable[i], parts->second);
            for (std::size_t k = 0; k < parts->second.size(); ++k) {
                const std::int64_t j = parts->second[k].jurisdiction_id;
                Share& s = shares[j];
                s.tax += taxes[k];
                // Two parts of one jurisdiction sell the line to it once.
                bool seen = false;
                for (std::size_t e = 0; e < k; ++e) seen = seen || parts->second[e].jurisdiction_id == j;
                if (!seen) s.taxable += sold;
                if (k == 0) s.counted += sold;
            }
        }
        for (const auto& [jurisdiction, share] : shares) {
            SalesTaxCollected row;
            row.invoice_id = invoice_id;
            row.jurisdiction_id = jurisdiction;
            row.taxable_amount = share.taxable;
            row.tax_amount = share.tax;
            row.invoice_date = inv.invoice_date;
            const std::int64_t id = TRY(insert_sales_tax_collected(db, row));
            TRY(g->execute("UPDATE sales_tax_collected SET counted_taxable_amount = ?1 WHERE id = ?2", share.counted,
                           id));
        }
        return {};
    });
}

}  // namespace

Result<std::optional<std::int64_t>> sync_invoice_books(db::Database& db, std::int64_t invoice_id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::optional<std::int64_t>> {
        // Loaded once for both: the entry's sync changes only the link.
        Invoice inv = TRY(sales::load_invoice(db, invoice_id));
        const auto posted = TRY(sync_invoice_entry(db, inv));
        TRY(rebuild_sales_tax_collected(db, inv));
        return posted;
    });
}

Result<std::int64_t> insert_sales_tax_collected(db::Database& db, const SalesTaxCollected& row) {
    auto g = db.lock();
    TRY(kTaxColumns.execute(g.connection(), kInsertTax, row));
    return g->last_insert_rowid();
}

Result<std::int64_t> post_invoice_payment(db::Database& db, Invoice& inv, const Payment& p) {
    TRY(db::require_id(inv.id, "Invoice"));
    const std::int64_t invoice_id = *inv.id;
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        if (inv.status == InvoiceStatus::draft) {
            // Paid before it was sent: issue it first, so the payment has
            // a receivable to settle.
            inv.status = InvoiceStatus::sent;
            TRY(sales::update_invoice_payment_status(db, inv));
            TRY(sync_invoice_books(db, invoice_id));
            inv = TRY(sales::load_invoice(db, invoice_id));
        }
        Payment row = p;
        row.invoice_id = invoice_id;
        TRY(kPaymentColumns.execute(g.connection(), kInsertPayment, row));
        const std::int64_t payment_id = g->last_insert_rowid();

        // Derived from the payments as stored, this one among them.
        inv.amount_paid = TRY(sales::sum_invoice_payments(db, invoice_id));
        inv.balance_due = inv.total - inv.amount_paid;
        inv.status = inv.balance_due.is_zero() ? InvoiceStatus::paid : InvoiceStatus::partial;
        TRY(sales::update_invoice_payment_status(db, inv));

        const std::string text = fmt::format("Payment for Invoice {}", inv.invoice_number);
        JournalEntry e = ledger::service_entry(p.payment_date, text, "payment", payment_id);
        std::int64_t checking = TRY(ledger::find_account_id_by_number(db, fixed_accounts::kChecking));
        std::int64_t receivables = TRY(ledger::find_account_id_by_number(db, fixed_accounts::kReceivables));
        e.lines = {ledger::entry_line(checking, text, p.amount, Money{}, 1),
                   ledger::entry_line(receivables, text, Money{}, p.amount, 2)};
        const std::int64_t entry = TRY(ledger::post_journal_entry(db, e, ledger::EntryNumber::Generated));
        TRY(g->execute("UPDATE payments SET journal_entry_id = ?1 WHERE id = ?2", entry, payment_id));
        return payment_id;
    });
}

Status post_invoice_void(db::Database& db, std::int64_t invoice_id, const Invoice& inv, std::string_view refund_date) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        if (inv.amount_paid.sign() > 0)
            TRY(ledger::check_refund_date(
                refund_date, inv.invoice_date, "invoice",
                TRY(g->query_row(
                    "SELECT MAX(payment_date) FROM payments WHERE invoice_id = ?1",
                    [](const db::Row& r) { return r.get<std::optional<std::string>>(0); }, invoice_id))));
        TRY(inventory::sync_invoice_stock(db, invoice_id, {}, false, "void"));
        if (inv.journal_entry_id) {
            TRY(ledger::post_reversing_entry(db, *inv.journal_entry_id,
                                             fmt::format("Void Invoice {}", inv.invoice_number)));
            TRY(sales::clear_invoice_journal_entry(db, invoice_id));
        }
        // The late fee's receivable goes with the sale.
        const auto fee_entries = TRY(g->query_all(
            "SELECT id FROM journal_entries WHERE source_type = 'late_fee' AND source_id = ?1 ORDER BY id",
            [](const db::Row& r) { return r.get<std::int64_t>(0); }, invoice_id));
        for (std::int64_t fee_entry : fee_entries)
            TRY(ledger::post_reversing_entry(db, fee_entry, fmt::format("Void Invoice {}", inv.invoice_number)));
        if (inv.amount_paid.sign() > 0) {
            // Back to the customer through the accounts the payments came in by.
            ledger::Refund refund{.entry_date = std::string(refund_date),
                                  .description = fmt::format("Refund for voided Invoice {}", inv.invoice_number),
                                  .document_id = invoice_id,
                                  .party_account = fixed_accounts::kReceivables,
                                  .amount = inv.amount_paid,
                                  .payment_source_type = "payment",
                                  .payment_ids = TRY(g->query_all(
                                      "SELECT id FROM payments WHERE invoice_id = ?1 ORDER BY id",
                                      [](const db::Row& r) { return r.get<std::int64_t>(0); }, invoice_id)),
                                  .cash_side = ledger::CashSide::Debited};
            TRY(ledger::post_refund_entry(db, refund));
        }
        // The sale is reversed, so the tax it collected is no longer owed.
        TRY(g->execute("DELETE FROM sales_tax_collected WHERE invoice_id = ?1", invoice_id));
        TRY(g->execute("UPDATE invoices SET status = 'void', balance_due = 0, amount_paid = 0, "
                       "updated_at = datetime('now') WHERE id = ?1",
                       invoice_id));
        return {};
    });
}

Status delete_invoice_and_restock(db::Database& db, std::int64_t invoice_id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        TRY(inventory::sync_invoice_stock(db, invoice_id, {}, false, "delete"));
        TRY(g->execute("DELETE FROM invoices WHERE id = ?1", invoice_id));
        return {};
    });
}

}  // namespace corvanta::sales
