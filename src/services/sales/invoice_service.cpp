// The invoice service: whole invoices saved with their lines, stock and
// ledger in one transaction, and the checks and lists of the invoice
// commands.
#include "services/sales/invoice_service.hpp"
#include "core/dates.hpp"
#include "db/audit.hpp"
#include "db/document_status.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/audit_text.hpp"
#include "services/common/numbering.hpp"
#include "services/common/validators.hpp"
#include "services/document_money/document_lines.hpp"
#include "services/inventory/stock_service.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/document_pages.hpp"
#include "services/sales/document_search.hpp"
#include "services/sales/invoice_posting.hpp"
#include "services/sales/invoice_store.hpp"
#include "services/time_tracking/time_entries.hpp"

#include <fmt/format.h>

#include <cmath>

namespace corvanta::sales {

namespace {

// A save writes the document's own fields; the stamps of sending, viewing,
// paying, reminding and late fees, and the ledger link, are other writes'.
const db::WrittenColumns<Invoice> kInvoiceInserted({"id", "sent_at", "viewed_at", "paid_at", "journal_entry_id",
                                                    "last_reminder_sent_at", "next_reminder_date",
                                                    "late_fee_applied_at", "created_at", "updated_at"});
const std::string kInsertInvoice = kInvoiceInserted.insert_into("invoices");
// The estimate an invoice came from stays as it was made.
const db::WrittenColumns<Invoice> kInvoiceUpdated({"id", "estimate_id", "sent_at", "viewed_at", "paid_at",
                                                   "journal_entry_id", "last_reminder_sent_at", "next_reminder_date",
                                                   "late_fee_applied_at", "created_at", "updated_at"});
const std::string kUpdateInvoice = kInvoiceUpdated.update_by_id("invoices", "updated_at = datetime('now')");

// The invoices of one stored status (and `condition`), `order` by the
// list's keys, the first ?2 of them, off the status's index.
std::string invoices_of_status(std::string_view status, std::string_view condition, std::string_view order) {
    return fmt::format("SELECT id, invoice_date FROM (SELECT id, invoice_date FROM invoices WHERE status = '{0}'{1} "
                       "ORDER BY invoice_date {2}, id {2} LIMIT ?2)",
                       status, condition, order);
}

// The invoices that have fallen due and are yet to turn overdue (?1: the
// local today): each status's first ?2 off its index, one after the other,
// for the caller to merge. One walk over every open invoice in the list's
// order would test each against its due date.
std::string fallen_due(std::string_view order) {
    static_assert(!document_status::kFallsOverdue.negated);
    std::string arms;
    for (std::string_view status : document_status::kFallsOverdue.statuses)
        arms += (arms.empty() ? "" : " UNION ALL ") + invoices_of_status(status, " AND due_date < ?1", order);
    return arms;
}

// Whether any invoice has fallen due and is yet to turn, asked of the open
// invoices' day totals (their key is the status and due date), so the
// bell and the list read no invoice on the days none has.
const std::string kOverdueFallenDue = "SELECT EXISTS (SELECT 1 FROM open_invoice_day_totals WHERE " +
                                      document_status::kFallsOverdue.of("status") + " AND due_date < ?1)";

// One piece of the day's turn: the oldest ?2 fallen due. Each statement
// of the piece reads the same invoices, as none of them changes before the
// last one turns them.
const std::string kOverduePiece = "SELECT id FROM (" + fallen_due("ASC") + " ORDER BY invoice_date, id LIMIT ?2)";
// What a piece's invoices hold of the open invoices' day totals, by their
// stored status and due date, each invoice rounded as the totals' triggers
// round it.
const std::string kOverduePieceSums =
    "SELECT status, due_date, SUM(CAST(round(COALESCE(balance_due, 0) * 1000000) AS INTEGER)) AS micros, "
    "COUNT(*) AS invoices FROM invoices WHERE id IN (" +
    kOverduePiece + ") GROUP BY status, due_date";
// The piece moves the day totals by its own sums, from the statuses that
// fall overdue to 'overdue', a statement each way; the row in
// open_invoice_overdue_turns tells the invoices' triggers that the UPDATE's
// rows are moved already (the other derived sums hold nothing the turn
// changes), so no trigger body runs an invoice.
const std::string kOverdueTurnBegins = "INSERT INTO open_invoice_overdue_turns (due_before) VALUES (?1)";
const std::string kOverduePieceMovedIn =
    "INSERT INTO open_invoice_day_totals (status, due_date, balance_micros, invoice_count) "
    "SELECT 'overdue', due_date, SUM(micros), SUM(invoices) FROM (" +
    kOverduePieceSums +
    ") GROUP BY due_date "
    "ON CONFLICT (status, due_date) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros, "
    "invoice_count = invoice_count + excluded.invoice_count";
const std::string kOverduePieceMovedOut =
    "UPDATE open_invoice_day_totals AS t SET balance_micros = t.balance_micros - p.micros, "
    "invoice_count = t.invoice_count - p.invoices FROM (" +
    kOverduePieceSums + ") AS p WHERE t.status = p.status AND t.due_date = p.due_date";
const std::string kOverdueDayTotalsLeft = "DELETE FROM open_invoice_day_totals WHERE " +
                                          document_status::kFallsOverdue.of("status") +
                                          " AND due_date < ?1 AND invoice_count <= 0";
const std::string kOverduePieceTurned =
    "UPDATE invoices SET status = 'overdue', updated_at = datetime('now') WHERE id IN (" + kOverduePiece + ")";
const std::string kOverdueTurnEnds = "DELETE FROM open_invoice_overdue_turns";

// A search finds its invoices by walking the list's order and testing each
// invoice (quick when matches are many: the page fills early), or from the
// few it can match, found by number in invoice_number_search and by
// customer in idx_invoices_customer_date, then sorted.
const detail::DocumentList kInvoiceList{
    fmt::format("SELECT i.id, i.invoice_number, i.customer_id, {}, i.invoice_date, i.due_date, i.status, "
                "i.total, i.balance_due FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id WHERE 1=1",
                kCustomerNameColumns),
    "SELECT COUNT(*) FROM invoices i", "i", "invoice_date", "invoice_number"};

std::string audit_status_total(InvoiceStatus status, Money total) {
    json::Value v = json::Value::object();
    v["status"] = std::string(enum_text(status));
    v["total"] = audit::number(total);
    return audit::text(v);
}

// The lines of the invoice; their stock moves with the ledger (sync_ledger).
Status insert_invoice_lines(db::Database& db, std::int64_t invoice_id, std::vector<InvoiceLineItem>& lines) {
    for (auto& line : lines) {
        line.invoice_id = invoice_id;
        TRY(insert_invoice_line_item(db, line));
    }
    return {};
}

// The ledger and the stock brought in line with the stored invoice; the
// record learns the entry it has afterwards.
Status sync_ledger(db::Database& db, std::int64_t invoice_id, Invoice& inv) {
    if (auto posted = TRY(sales::sync_invoice_books(db, invoice_id))) inv.journal_entry_id = posted;
    return {};
}

Status insert_invoice(db::Database& db, Invoice& inv) {
    if (inv.invoice_number.empty())
        inv.invoice_number = TRY(numbering::next_document_number(db, numbering::DocumentKind::invoice));
    std::int64_t id;
    {
        auto g = db.lock();
        TRY(kInvoiceInserted.execute(g.connection(), kInsertInvoice, inv));
        id = g->last_insert_rowid();
    }
    inv.id = id;
    TRY(insert_invoice_lines(db, id, inv.line_items));
    return sync_ledger(db, id, inv);
}

const char* const kVoidEditRefusal = "Void an invoice with Void; a void invoice cannot be edited";

}  // namespace

Status validate_invoice_lines(const Invoice& inv) {
    if (inv.customer_id == 0) return fail(AppError::validation("Customer is required"));
    if (inv.line_items.empty()) return fail(AppError::validation("At least one line item is required"));
    for (const auto& l : inv.line_items) {
        if (l.description.empty()) return fail(AppError::validation("Line item description is required"));
        if (!(l.quantity > 0)) return fail(AppError::validation("Line item quantity must be positive"));
    }
    return {};
}

void compute_invoice_totals(Invoice& inv, std::span<const std::optional<double>> rates,
                            std::span<const std::optional<double>> priced_quantities) {
    document_money::compute_document_totals(inv, rates, priced_quantities);
    // A late fee once applied stays part of what the customer owes.
    inv.total += inv.late_fee_amount;
    inv.balance_due = inv.total - inv.amount_paid;
}

namespace {

// A status an edit asks for that the payments contradict: a draft with
// payments, or paid or partly paid without any (with payments, paid or
// partial follows from the balance the edit leaves).
Status check_status_against_payments(const Invoice& inv, bool has_payments) {
    if (inv.status == InvoiceStatus::draft && has_payments)
        return fail(AppError::business_rule("An invoice with payments can't be set back to draft; void it instead"));
    if (inv.status == InvoiceStatus::partial && !has_payments)
        return fail(AppError::business_rule("An invoice without payments can't be partly paid; record a payment"));
    if (inv.status == InvoiceStatus::paid && !has_payments && inv.balance_due.sign() > 0)
        return fail(AppError::business_rule("An invoice without payments can't be marked paid; record a payment"));
    return {};
}

// What the books derive for a document that is not void: amount_paid is
// the sum of its payments and the balance what remains; payments make it
// paid or partial, and without them an edit keeps to draft or its issued
// status. A total below what was paid is refused, and an edit's status the
// payments contradict (an edit of the `stored` invoice, whose unchanged
// lines keep their taxes, or a new one `checked` as an edit is).
Status derive_invoice_balance(db::Database& db, Invoice& inv, Money paid, bool has_payments,
                              std::span<const std::optional<double>> priced_quantities, const Invoice* stored = nullptr,
                              bool checked = false) {
    inv.amount_paid = paid;
    auto rates = TRY(document_money::line_rates(db, inv));
    if (stored) document_money::keep_saved_taxes(rates, inv, *stored);
    compute_invoice_totals(inv, rates, priced_quantities);
    if (inv.balance_due.sign() < 0)
        return fail(AppError::validation(
            fmt::format("Total {:.2f} is below the {:.2f} already paid", inv.total, inv.amount_paid)));
    if (stored || checked) TRY(check_status_against_payments(inv, has_payments));
    if (has_payments) inv.status = inv.balance_due.is_zero() ? InvoiceStatus::paid : InvoiceStatus::partial;
    else if (inv.status == InvoiceStatus::paid || inv.status == InvoiceStatus::partial)
        inv.status = InvoiceStatus::sent;
    // Written overdue when already past due, as the first read would turn
    // it: one write, not a write and a turn that moves every open total.
    if (document_status::kFallsOverdue.holds(enum_text(inv.status)) && inv.due_date < dates::local_today_iso())
        inv.status = InvoiceStatus::overdue;
    return {};
}

// The line each billed entry was handed over as, found by its hours to the
// cent and its rate, is priced on the entry's minutes: 50 minutes at 100
// bill 83.33, not the 83.00 of the 0.83 hours shown. A line changed since
// no longer matches and is priced as it reads.
std::vector<std::optional<double>> time_priced_quantities(const std::vector<InvoiceLineItem>& lines,
                                                          std::span<const time_tracking::BilledTime> time) {
    std::vector<std::optional<double>> out(lines.size());
    for (const auto& t : time) {
        const double hours = t.minutes / 60.0;
        const double shown = std::round(hours * 100.0) / 100.0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (out[i] || lines[i].product_id) continue;
            if (std::fabs(lines[i].quantity - shown) < 1e-9 && lines[i].unit_price == t.rate) {
                out[i] = hours;
                break;
            }
        }
    }
    return out;
}

// A new invoice, with the time entries it bills checked before it is
// written and billed by it after, all in one transaction; `checked`, the
// status asked for is held against its payments (none) as an edit's is.
Result<Invoice> insert_new_invoice(db::Database& db, Invoice inv, std::span<const std::int64_t> time_entry_ids,
                                   bool checked = false) {
    TRY(validate_invoice_lines(inv));
    // A void invoice made this way would take stock that nothing returns.
    if (inv.status == InvoiceStatus::void_) return fail(AppError::validation("A new invoice cannot be void"));
    // Only the late-fee run puts a fee on an invoice.
    inv.late_fee_amount = Money{};
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<Invoice> {
        const auto time = TRY(time_tracking::billable_time(db, inv.customer_id, time_entry_ids));
        // Payments come only through record_payment.
        TRY(derive_invoice_balance(db, inv, Money{}, false, time_priced_quantities(inv.line_items, time), nullptr,
                                   checked));
        TRY(common::validate_amount(inv.total, "Total"));
        TRY(insert_invoice(db, inv));
        TRY(time_tracking::bill_time_entries(db, *inv.id, time_entry_ids));
        return inv;
    });
}

}  // namespace

Status validate_invoice(const Invoice& inv, bool number_required) {
    if (number_required) TRY(common::validate_not_empty(inv.invoice_number, "Invoice number"));
    TRY(common::validate_date(inv.invoice_date, "Invoice date"));
    TRY(common::validate_date(inv.due_date, "Due date"));
    TRY(document_money::validate_document_amounts(inv));
    TRY(common::validate_non_negative(inv.discount_amount, "Discount amount"));
    TRY(common::validate_percent(inv.discount_percent, "Discount percent"));
    TRY(document_money::validate_document_lines(inv));
    if (inv.line_items.empty()) return fail(AppError::validation("Invoice must have at least one line item").as_bare());
    return {};
}

Result<Invoice> create_invoice_transaction(db::Database& db, Invoice inv) {
    return insert_new_invoice(db, std::move(inv), {});
}

Status update_invoice_record(db::Database& db, std::int64_t invoice_id, Invoice& inv) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        TRY(db::require_id(inv.id, "Invoice"));
        TRY(kInvoiceUpdated.execute(g.connection(), kUpdateInvoice, inv, invoice_id));
        TRY(g->execute("DELETE FROM invoice_line_items WHERE invoice_id = ?1", invoice_id));
        TRY(insert_invoice_lines(db, invoice_id, inv.line_items));
        return sync_ledger(db, invoice_id, inv);
    });
}

Result<Invoice> convert_estimate_to_invoice(db::Database& db, Invoice inv, std::int64_t estimate_id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<Invoice> {
        Invoice saved = TRY(create_invoice_transaction(db, std::move(inv)));
        if (!saved.id) return fail(AppError::internal("Created invoice missing ID"));
        TRY(g->execute("UPDATE estimates SET status = 'converted', converted_to_invoice_id = ?1, "
                       "converted_at = datetime('now'), updated_at = datetime('now') WHERE id = ?2",
                       *saved.id, estimate_id));
        return saved;
    });
}

const detail::DocumentSearch kInvoiceSearch{"invoices", "invoice_number_search", "invoice_number"};

namespace {

// The page of a list whose overdue statuses are already refreshed.
Result<std::vector<InvoiceListItem>> invoice_page(db::Database& db, const InvoiceFilter& f) {
    const db::PageWindow window = db::page_window(f.page, f.per_page, db::kListPages);
    const auto pattern = TRY(common::search_pattern(f.search));
    auto g = db.lock();
    const bool overdue = f.overdue_only.value_or(false);
    detail::DocumentFilter filter{f.status, f.customer_id, f.date_from, f.date_to, overdue, pattern, std::nullopt};
    filter.candidates = TRY(detail::search_candidates(g.connection(), kInvoiceSearch, pattern));
    return detail::document_page(g.connection(), kInvoiceList, filter, window,
                                 read_with_customer_name<InvoiceListItem>);
}

}  // namespace

Result<std::vector<InvoiceListItem>> list_invoices(db::Database& db, const InvoiceFilter& f) {
    turn_overdue(db, dates::local_today_iso());
    return invoice_page(db, f);
}

Result<std::int64_t> turn_overdue_piece(db::Database& db, std::string_view today, std::int64_t max_invoices) {
    auto g = db.lock();
    // Only a shortcut: the UPDATE chooses its invoices itself.
    if (TRY(g->query_value<std::int64_t>(kOverdueFallenDue, today)) == 0) return 0;
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        TRY(g->execute(kOverdueTurnBegins, today));
        TRY(g->execute(kOverduePieceMovedIn, today, max_invoices));
        TRY(g->execute(kOverduePieceMovedOut, today, max_invoices));
        TRY(g->execute(kOverdueDayTotalsLeft, today));
        TRY(g->execute(kOverduePieceTurned, today, max_invoices));
        const std::int64_t turned = g->changes();
        TRY(g->execute(kOverdueTurnEnds));
        return turned;
    });
}

void turn_overdue(db::Database& db, std::string_view today) {
    while (true) {
        auto turned = turn_overdue_piece(db, today);
        if (!turned || *turned < kOverdueTurnPiece) return;
    }
}

Result<OverdueInvoices> overdue_invoices(db::Database& db, std::string_view today, std::int32_t limit) {
    // Summed off the day totals (one row a status and due date), not
    // counted over every overdue invoice.
    static const std::string count =
        "SELECT (SELECT COALESCE(SUM(invoice_count), 0) FROM open_invoice_day_totals WHERE status = 'overdue') + "
        "(SELECT COALESCE(SUM(invoice_count), 0) FROM open_invoice_day_totals WHERE " +
        document_status::kFallsOverdue.of("status") + " AND due_date < ?1)";
    auto items = [](std::string_view fallen_due) {
        return fmt::format("SELECT i.id, i.invoice_number, i.customer_id, {}, i.invoice_date, i.due_date, "
                           "'overdue' AS status, i.total, i.balance_due FROM ({}{} ORDER BY invoice_date DESC, "
                           "id DESC LIMIT ?2) f JOIN invoices i ON i.id = f.id "
                           "LEFT JOIN customers c ON c.id = i.customer_id ORDER BY f.invoice_date DESC, f.id DESC",
                           kCustomerNameColumns, invoices_of_status("overdue", "", "DESC"), fallen_due);
    };
    // The newest overdue, merged with the newest fallen due while any
    // is yet to turn.
    static const std::string overdue = items("");
    static const std::string with_fallen_due = items(" UNION ALL " + fallen_due("DESC"));
    OverdueInvoices out;
    auto g = db.lock();
    const bool turning = TRY(g->query_value<std::int64_t>(kOverdueFallenDue, today)) != 0;
    out.items =
        TRY(g->query_all(turning ? with_fallen_due : overdue, read_with_customer_name<InvoiceListItem>, today, limit));
    out.count = TRY(g->query_value<std::int64_t>(count, today));
    return out;
}

Result<Invoice> create_invoice(db::Database& db, const Invoice& invoice, std::span<const std::int64_t> time_entry_ids) {
    TRY(validate_invoice(invoice, false));
    Invoice saved;
    TRY(db::audited(db, "invoices", "INSERT", [&]() -> Result<db::AuditRow> {
        saved = TRY(insert_new_invoice(db, invoice, time_entry_ids, true));
        json::Value v = json::Value::object();
        v["invoice_number"] = saved.invoice_number;
        v["total"] = audit::number(saved.total);
        return db::AuditRow{*saved.id, std::nullopt, audit::text(v)};
    }));
    return saved;
}

Result<Invoice> update_invoice(db::Database& db, Invoice inv) {
    TRY(validate_invoice(inv, true));
    TRY(validate_invoice_lines(inv));
    TRY(db::require_id(inv.id, "Invoice"));
    const std::int64_t id = *inv.id;
    if (inv.status == InvoiceStatus::void_) return fail(AppError::business_rule(kVoidEditRefusal));
    auto g = db.lock();
    TRY(db::audited(db, "invoices", "UPDATE", [&]() -> Result<db::AuditRow> {
        // What was paid is the ledger's, not the page's: a stale copy
        // would skew the balance and a later refund.
        Invoice stored = TRY(load_invoice(db, id));
        if (stored.status == InvoiceStatus::void_) return fail(AppError::business_rule(kVoidEditRefusal));
        // The fee's entry stays posted, so the fee stays on the invoice and
        // the invoice stays issued; the page's copy of either counts for
        // nothing.
        if (stored.late_fee_applied_at && inv.status == InvoiceStatus::draft)
            return fail(
                AppError::business_rule("An invoice with a late fee can't be set back to draft; void it instead"));
        inv.late_fee_amount = stored.late_fee_amount;
        inv.reminder_count = stored.reminder_count;
        const bool has_payments = TRY(count_invoice_payments(db, id)) > 0;
        const auto time = TRY(time_tracking::billed_time(db, id));
        TRY(derive_invoice_balance(db, inv, TRY(sum_invoice_payments(db, id)), has_payments,
                                   time_priced_quantities(inv.line_items, time), &stored));
        TRY(common::validate_amount(inv.total, "Total"));
        TRY(update_invoice_record(db, id, inv));
        // Paid by the edit (its total brought down to what was paid): stamped
        // as a payment stamps it; no longer paid, no longer stamped.
        TRY(g->execute(
            "UPDATE invoices SET paid_at = CASE WHEN status = 'paid' THEN COALESCE(paid_at, datetime('now')) "
            "END WHERE id = ?1",
            id));
        inv.paid_at = TRY(g->query_value<std::optional<std::string>>("SELECT paid_at FROM invoices WHERE id = ?1", id));
        inv.journal_entry_id =
            TRY(g->query_value<std::optional<std::int64_t>>("SELECT journal_entry_id FROM invoices WHERE id = ?1", id));
        return db::AuditRow{id, audit_status_total(stored.status, stored.total),
                            audit_status_total(inv.status, inv.total)};
    }));
    return inv;
}

Status void_invoice(db::Database& db, std::int64_t id, const std::optional<std::string>& refund_date) {
    if (refund_date) TRY(common::validate_date(*refund_date, "Refund date"));
    TRY(db::audited(db, "invoices", "UPDATE", [&]() -> Result<db::AuditRow> {
        Invoice inv = TRY(load_invoice(db, id));
        Money refunded;
        // Voiding again changes nothing; the audit row still records it.
        if (inv.status != InvoiceStatus::void_) {
            refunded = inv.amount_paid;
            TRY(sales::post_invoice_void(db, id, inv, refund_date.value_or(dates::local_today_iso())));
            TRY(time_tracking::unbill_time_entries(db, id));
        }
        json::Value before = json::Value::object();
        before["invoice_number"] = inv.invoice_number;
        json::Value after = json::Value::object();
        after["action"] = "void";
        after["refunded"] = audit::number(refunded);
        return db::AuditRow{id, audit::text(before), audit::text(after)};
    }));
    return {};
}

Status delete_invoice(db::Database& db, std::int64_t id) {
    TRY(db::audited(db, "invoices", "DELETE", [&]() -> Result<db::AuditRow> {
        auto inv = load_invoice(db, id);
        std::string old_values;
        if (inv) {
            if (inv->status == InvoiceStatus::void_)
                return fail(AppError::business_rule("A void invoice can't be deleted; it stays on record.").as_bare());
            if (inv->journal_entry_id || TRY(count_invoice_payments(db, id)) > 0)
                return fail(
                    AppError::business_rule("This invoice has been issued or has payments and can't be deleted. "
                                            "Void it instead \u2014 that reverses its accounting entries.")
                        .as_bare());
            json::Value v = json::Value::object();
            v["invoice_number"] = inv->invoice_number;
            v["total"] = audit::number(inv->total);
            old_values = audit::text(v);
        }
        TRY(time_tracking::unbill_time_entries(db, id));
        TRY(sales::delete_invoice_and_restock(db, id));
        return db::AuditRow{id, old_values, std::nullopt};
    }));
    return {};
}

Result<Payment> record_payment(db::Database& db, Payment p) {
    TRY(common::validate_date(p.payment_date, "Payment date"));
    TRY(common::validate_amount(p.amount, "Payment amount"));
    if (p.amount.sign() <= 0) return fail(AppError::validation("Payment amount must be greater than zero"));
    TRY(db::audited(db, "payments", "INSERT", [&]() -> Result<db::AuditRow> {
        // Checked against the invoice as stored now, under the lock: two
        // payments checked apart would both pass.
        Invoice inv = TRY(load_invoice(db, p.invoice_id));
        if (inv.status == InvoiceStatus::void_)
            return fail(AppError::business_rule("Cannot record a payment against a void invoice"));
        if (p.amount > inv.balance_due)
            return fail(AppError::validation(
                fmt::format("Payment amount {:.2f} exceeds balance due {:.2f}", p.amount, inv.balance_due)));
        p.id = TRY(sales::post_invoice_payment(db, inv, p));
        json::Value v = json::Value::object();
        v["amount"] = audit::number(p.amount);
        v["invoice_id"] = p.invoice_id;
        return db::AuditRow{*p.id, std::nullopt, audit::text(v)};
    }));
    return p;
}

Result<std::vector<Payment>> list_invoice_payments(db::Database& db, std::int64_t invoice_id) {
    static const std::string sql = "SELECT " + db::column_list<Payment>() +
                                   " FROM payments WHERE invoice_id = ?1 ORDER BY payment_date DESC, id DESC";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<Payment>, invoice_id);
}

Result<std::vector<CustomerPayment>> list_customer_payments(db::Database& db, std::int64_t customer_id) {
    static const std::string sql = "SELECT " + db::column_list<CustomerPayment>("p") +
                                   ", i.invoice_number AS invoice_number FROM payments p "
                                   "JOIN invoices i ON i.id = p.invoice_id WHERE i.customer_id = ?1 "
                                   "ORDER BY p.payment_date DESC, p.id DESC";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<CustomerPayment>, customer_id);
}

}  // namespace corvanta::sales
