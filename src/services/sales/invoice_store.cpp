// The invoice store: one invoice with its customer's name and lines, and
// the few single-purpose writes the ledger and the payments make.
#include "services/sales/invoice_store.hpp"
#include "core/dates.hpp"
#include "db/document_status.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "services/sales/customer_service.hpp"

#include <fmt/format.h>

namespace corvanta::sales {

namespace {

// The LEFT JOIN keeps an invoice readable when its customer row is gone; the three name columns
// are then NULL. A NULL reminder count or late fee is read as 0.
const std::string kInvoiceById =
    "SELECT " + db::column_list<Invoice>("i") +
    ", c.company_name AS company_name, c.first_name AS first_name, c.last_name AS last_name, "
    "COALESCE(i.reminder_count, 0) AS reminder_count, COALESCE(i.late_fee_amount, 0) AS late_fee_amount "
    "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id WHERE i.id = ?1";

// The id is left out so that SQLite assigns it; insert_invoice_line_item reads it back after the
// insert.
const db::WrittenColumns<InvoiceLineItem> kInvoiceLineItemWritten({"id"});
const std::string kInsertInvoiceLineItem = kInvoiceLineItemWritten.insert_into("invoice_line_items");

// Lines that share a line_order fall back to id, so their order is the same on every read.
const std::string kLinesOfInvoice = "SELECT " + db::column_list<InvoiceLineItem>() +
                                    " FROM invoice_line_items WHERE invoice_id = ?1 ORDER BY line_order, id";

// Sent, viewed and partial invoices past their due date (?2: the local
// today) turn overdue when they are read.
const std::string kOverdueRefreshOne = "UPDATE invoices SET status = 'overdue', updated_at = datetime('now') "
                                       "WHERE id = ?1 AND " +
                                       document_status::kFallsOverdue.of("status") + " AND due_date < ?2";

}  // namespace

// One hold of the lock covers the refresh, the row and the lines. The refresh must come before the
// SELECT, or the returned status could still be the old one. Its date test is strict: an invoice
// due today keeps its status, one due yesterday turns overdue.
Result<Invoice> load_invoice(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // A refresh that fails leaves the status as stored.
    (void)g->execute(kOverdueRefreshOne, id, dates::local_today_iso());
    Invoice inv = TRY(
        db::load_or_not_found<Invoice>(g.connection(), kInvoiceById, "Invoice", id, read_with_customer_name<Invoice>));
    // The invoice query reads no lines, so they are filled in here, once the invoice is known to
    // exist.
    inv.line_items = TRY(query_invoice_line_items(g.connection(), id));
    return inv;
}

// Takes the connection rather than the database so that load_invoice can call it under the lock it
// already holds. An invoice without lines gives an empty vector, not an error.
Result<std::vector<InvoiceLineItem>> query_invoice_line_items(db::Connection& conn, std::int64_t invoice_id) {
    return conn.query_all(kLinesOfInvoice, db::read_record<InvoiceLineItem>, invoice_id);
}

Result<std::vector<InvoiceLineItem>> list_invoice_line_items(db::Database& db, std::int64_t invoice_id) {
    auto g = db.lock();
    return query_invoice_line_items(g.connection(), invoice_id);
}

Result<std::int64_t> count_invoice_payments(db::Database& db, std::int64_t invoice_id) {
    auto g = db.lock();
    return g->query_value<std::int64_t>("SELECT COUNT(*) FROM payments WHERE invoice_id = ?1", invoice_id);
}

Result<std::int64_t> insert_invoice_line_item(db::Database& db, const InvoiceLineItem& l) {
    auto g = db.lock();
    TRY(kInvoiceLineItemWritten.execute(g.connection(), kInsertInvoiceLineItem, l));
    // SQLite keeps the last rowid per connection, so the lock must be held from the insert to this
    // read, or another insert's id could be returned.
    return g->last_insert_rowid();
}

Status set_invoice_journal_entry(db::Database& db, std::int64_t invoice_id, std::int64_t entry_id) {
    auto g = db.lock();
    TRY(g->execute("UPDATE invoices SET journal_entry_id = ?1, updated_at = datetime('now') WHERE id = ?2", entry_id,
                   invoice_id));
    return {};
}

Status clear_invoice_journal_entry(db::Database& db, std::int64_t invoice_id) {
    auto g = db.lock();
    TRY(g->execute("UPDATE invoices SET journal_entry_id = NULL, updated_at = datetime('now') WHERE id = ?1",
                   invoice_id));
    return {};
}

// Adds the amounts up as Money instead of using SQL SUM, which would give NULL for an invoice
// without payments.
Result<Money> sum_invoice_payments(db::Database& db, std::int64_t invoice_id) {
    auto g = db.lock();
    Money paid;
    TRY(g->query_each(
        "SELECT amount FROM payments WHERE invoice_id = ?1",
        [&](const db::Row& r) -> Status {
            paid += TRY(r.get<Money>(0));
            return {};
        },
        invoice_id));
    return paid;
}

// Stores the three values as the caller set them and works out none of them. paid_at is stamped on
// each save as paid and kept on any other status, so an invoice that goes from paid back to
// partial still has its earlier stamp.
Status update_invoice_payment_status(db::Database& db, const Invoice& inv) {
    // Must come first: the id is optional and is dereferenced in the update below.
    TRY(db::require_id(inv.id, "Invoice"));
    auto g = db.lock();
    TRY(g->execute("UPDATE invoices SET amount_paid = ?1, balance_due = ?2, status = ?3, "
                   "paid_at = CASE WHEN ?3 = 'paid' THEN datetime('now') ELSE paid_at END, "
                   "updated_at = datetime('now') WHERE id = ?4",
                   inv.amount_paid, inv.balance_due, enum_text(inv.status), *inv.id));
    return {};
}

}  // namespace corvanta::sales
