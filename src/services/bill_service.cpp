/*
 * Stores vendor bills with their lines and keeps the ledger and the audit log in step with them.
 * Creating, editing, deleting, voiding and paying a bill each run in one transaction under the
 * database lock, so the bill, its journal entry and its audit row stand or fall together. The
 * methods call one another while already holding the lock and a transaction, so both must allow
 * nesting. Journal entries are made by the ledger service; this code decides when to call it and
 * with which state of the bill. Amounts arrive already worked out and are checked, not
 * recalculated.
 */
#include "services/bill_service.hpp"

#include "core/json_write.hpp"
#include "db/audit.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "db/validators.hpp"
#include "services/ledger_service.hpp"
#include "services/money.hpp"
#include "services/purchase_queries.hpp"

#include <fmt/format.h>

namespace corvanta::purchases {

namespace {

// The inner join means a bill whose vendor row is gone is not found at all, whereas the line query
// below uses a left join and keeps a line without an account.
const std::string kSelectBill = "SELECT " + db::column_list<Bill>("b") +
                                ", v.company_name AS vendor_name FROM bills b "
                                "JOIN vendors v ON v.id = b.vendor_id WHERE b.id = ?1";
const std::string kSelectBillLines = "SELECT " + db::column_list<BillLineItem>("bli") +
                                     ", a.name AS account_name FROM bill_line_items bli "
                                     "LEFT JOIN accounts a ON a.id = bli.account_id "
                                     "WHERE bli.bill_id = ?1 ORDER BY bli.line_order, bli.id";

// Each line at its position in the list, whatever line_order it carries.
Status insert_bill_lines(db::Connection& c, std::int64_t bill_id, const std::vector<BillLineItem>& lines) {
    // Positions count from 0, so three lines are stored as 0, 1 and 2, and kSelectBillLines, which
    // sorts by line_order, returns them in the order they were sent.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        TRY(c.execute("INSERT INTO bill_line_items (bill_id, account_id, description, quantity, unit_price, "
                      "line_total, line_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                      bill_id, l.account_id, l.description, l.quantity, l.unit_price, l.line_total,
                      static_cast<std::int64_t>(i)));
    }
    return {};
}

// Decides whether a new bill gets a journal entry: a void bill and one with a total of zero are
// stored without one.
bool posts(const Bill& b) { return b.status != BillStatus::void_ && money::exceeds(b.total, money::kHalfCent); }

// The status as the edit's audit row names it: "Unpaid", "Partial", ...
std::string status_name(BillStatus s) {
    std::string t(enum_text(s));
    // Shifts one ASCII letter to upper case, so the text must be non-empty and start with a
    // lower-case letter: "unpaid" becomes "Unpaid".
    t[0] = static_cast<char>(t[0] - 'a' + 'A');
    return t;
}

std::string audit_text(const json::Value& o) { return json::to_text(o); }

std::string number_and_total(const Bill& b) {
    return audit_text({{"bill_number", b.bill_number}, {"total", b.total}});
}

}  // namespace

// Runs before the lock is taken and returns the first failure, so the order of the checks decides
// which message the user sees when several things are wrong.
Status validate_bill(const Bill& b) {
    TRY(db::validate_not_empty(b.bill_number, "Bill number"));
    TRY(db::validate_date(b.bill_date, "Bill date"));
    TRY(db::validate_date(b.due_date, "Due date"));
    const std::pair<double, const char*> amounts[] = {{b.subtotal, "Subtotal"},
                                                      {b.tax_amount, "Tax amount"},
                                                      {b.total, "Total"},
                                                      {b.amount_paid, "Amount paid"},
                                                      {b.balance_due, "Balance due"}};
    for (const auto& [amount, label] : amounts) {
        TRY(db::validate_non_negative(amount, label));
        TRY(db::validate_amount(amount, label));
    }
    if (b.line_items.empty()) return fail(AppError::other("Bill must have at least one line item"));
    // Line totals do not go through validate_non_negative, unlike the amounts of the bill itself.
    for (const auto& l : b.line_items) TRY(db::validate_amount(l.line_total, "Line total"));
    return {};
}

// Takes the highest number behind the five characters "BILL-" and adds one. The cast compares
// numbers rather than text, so after BILL-999 and BILL-1000 the next is 1001. A suffix that is not
// a number counts as 0, and with no matching bill the result is 1. The query reserves nothing; the
// number is taken only once a bill is inserted with it.
Result<std::string> next_bill_number(db::Database& db) {
    return next_series_number(db,
                              "SELECT COALESCE(MAX(CAST(SUBSTR(bill_number, 6) AS INTEGER)), 0) + 1 FROM bills "
                              "WHERE bill_number LIKE 'BILL-%'",
                              "BILL-");
}

// Opens no transaction of its own, so a caller needs one around it; otherwise a failing line would
// leave the bill stored with part of its lines.
Result<std::int64_t> insert_bill(db::Database& db, const Bill& b) {
    auto g = db.lock();
    TRY(g->execute(
        "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, subtotal, tax_amount, total, "
        "amount_paid, balance_due, reference_number, notes, attachment_path, related_invoice_id, project_id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
        b.bill_number, b.vendor_id, b.bill_date, b.due_date, enum_text(b.status), b.subtotal, b.tax_amount, b.total,
        b.amount_paid, b.balance_due, b.reference_number, b.notes, b.attachment_path, b.related_invoice_id,
        b.project_id));
    // Must be read before the lines go in, because each line inserted replaces the last row id.
    // The lock keeps other inserts from coming between.
    std::int64_t id = g->last_insert_rowid();
    TRY(insert_bill_lines(g.connection(), id, b.line_items));
    return id;
}

// Takes the bill by value because it fills in the new id and clears the entry link before posting.
// It neither validates nor audits: create_bill adds both, and any other caller has to see to them
// itself.
Result<std::int64_t> create_bill_transaction(db::Database& db, Bill bill) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        bill.id = TRY(insert_bill(db, bill));
        // A link carried in from the caller would name an entry that does not belong to this new
        // bill.
        bill.journal_entry_id.reset();
        // The inner call posts the entry and yields its id, which is then written to the bill, so
        // the bill row has to exist first.
        if (posts(bill)) TRY(ledger::set_bill_journal_entry(db, *bill.id, TRY(ledger::post_bill(db, bill))));
        return *bill.id;
    });
}

Result<Bill> load_bill(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    auto bill = g->query_optional(kSelectBill, db::read_record<Bill>, id);
    if (!bill || !*bill) return fail(AppError::not_found(fmt::format("Bill {} not found", id)));
    Bill b = std::move(**bill);
    // The bill row and its lines are read under the same hold of the lock, so no edit can slip in
    // between the two queries.
    b.line_items = TRY(g->query_all(kSelectBillLines, db::read_record<BillLineItem>, id));
    return b;
}

Result<std::vector<BillListItem>> list_bills(db::Database& db, const BillFilter& f) {
    FilteredQuery q(
        "SELECT b.id, b.bill_number, b.vendor_id, v.company_name AS vendor_name, b.bill_date, b.due_date, "
        "b.status, b.total, b.balance_due FROM bills b JOIN vendors v ON v.id = b.vendor_id WHERE 1=1");
    // A present text applies as sent, an empty one too.
    if (f.vendor_id) q.add(" AND b.vendor_id = ?", *f.vendor_id);
    if (f.status) q.add(" AND b.status = ?", *f.status);
    if (f.date_from) q.add(" AND b.bill_date >= ?", *f.date_from);
    // Dates are compared as text. An empty date_to therefore matches no dated bill, while an empty
    // date_from lets all of them through.
    if (f.date_to) q.add(" AND b.bill_date <= ?", *f.date_to);
    q.append(" ORDER BY b.bill_date DESC, b.id DESC");
    auto g = db.lock();
    // Unfiltered, the list is every bill: sized once instead of grown (and
    // moved) a dozen times over.
    std::size_t every = 0;
    // Counted under the same lock as the list itself, so the count is still right when the rows
    // are read. With a filter it stays 0 and the extra query is spared.
    if (!f.vendor_id && !f.status && !f.date_from && !f.date_to)
        every = static_cast<std::size_t>(TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM bills")));
    return q.all(g.connection(), db::read_record<BillListItem>, every);
}

Result<std::int64_t> create_bill(db::Database& db, const Bill& bill) {
    TRY(validate_bill(bill));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        std::int64_t id = TRY(create_bill_transaction(db, bill));
        // Written inside the outer transaction, which also encloses the one in
        // create_bill_transaction, so a failing audit row fails the whole creation.
        TRY(db::write_audit_log(g.connection(), "bills", id, "INSERT", std::nullopt, number_and_total(bill)));
        return id;
    });
}

Status update_bill(db::Database& db, const Bill& bill) {
    TRY(validate_bill(bill));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        // Read before the UPDATE overwrites the row, since the audit row needs the old status and
        // total. The result is not checked here; a failed read leaves the old values empty.
        auto before = load_bill(db, bill.id.value_or(0));
        if (!bill.id) return fail(AppError::validation("Bill ID required"));
        // The number, the paid amount and the links stay; the status and
        // balance are stored as sent.
        TRY(g->execute(
            "UPDATE bills SET vendor_id = ?1, bill_date = ?2, due_date = ?3, status = ?4, subtotal = ?5, "
            "tax_amount = ?6, total = ?7, balance_due = ?8, reference_number = ?9, notes = ?10, "
            "attachment_path = ?11, updated_at = datetime('now') WHERE id = ?12",
            bill.vendor_id, bill.bill_date, bill.due_date, enum_text(bill.status), bill.subtotal, bill.tax_amount,
            bill.total, bill.balance_due, bill.reference_number, bill.notes, bill.attachment_path, *bill.id));
        // The lines are replaced as a whole, not matched one by one, so their ids change with each
        // edit and nothing should hold on to a line id.
        TRY(g->execute("DELETE FROM bill_line_items WHERE bill_id = ?1", *bill.id));
        TRY(insert_bill_lines(g.connection(), *bill.id, bill.line_items));
        // The bill is read back instead of passing the caller's copy, because the number, the paid
        // amount and the links are not taken from the caller. An id without a row, which the
        // UPDATE passes over silently, fails here at the latest.
        TRY(ledger::sync_bill_entry(db, TRY(load_bill(db, *bill.id))));
        std::string old_values =
            before ? audit_text({{"status", status_name(before->status)}, {"total", before->total}}) : "";
        return db::write_audit_log(g.connection(), "bills", *bill.id, "UPDATE", old_values,
                                   audit_text({{"status", status_name(bill.status)}, {"total", bill.total}}));
    });
}

Status delete_bill(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        auto before = load_bill(db, id);
        // A posted bill is refused first, so this message wins when the bill also has payments. An
        // unposted bill can still have payments, hence the separate count below.
        if (before && before->journal_entry_id)
            return fail(AppError::other("This bill is posted to your books and can't be deleted. Void it "
                                        "instead — that reverses its accounting entries."));
        if (TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM bill_payments WHERE bill_id = ?1", id)) > 0)
            return fail(AppError::validation("Cannot delete bill with existing payments. Mark as void instead."));
        // The lines go before the bill they refer to, so no line is left pointing at a missing
        // row.
        TRY(g->execute("DELETE FROM bill_line_items WHERE bill_id = ?1", id));
        TRY(g->execute("DELETE FROM bills WHERE id = ?1", id));
        return db::write_audit_log(g.connection(), "bills", id, "DELETE", before ? number_and_total(*before) : "",
                                   std::nullopt);
    });
}

// Writes only the audit row itself; whatever else a void changes is left to
// ledger::post_bill_void. Voiding twice therefore posts once but leaves two audit rows.
Status void_bill(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        Bill b = TRY(load_bill(db, id));
        // A void bill is posted nothing again; the void is still audited.
        if (b.status != BillStatus::void_) TRY(ledger::post_bill_void(db, b));
        return db::write_audit_log(g.connection(), "bills", id, "UPDATE",
                                   audit_text({{"bill_number", b.bill_number}}),
                                   audit_text({{"action", "void"}, {"refunded", b.amount_paid}}));
    });
}

// The amount is checked on its own before the lock is taken, then against the bill inside the
// transaction. With a balance due of 100.00, a payment of 100.01 is accepted and 100.02 is
// refused; the difference and the cent are both turned into micros first, so tiny binary
// remainders do not decide.
Result<std::int64_t> record_bill_payment(db::Database& db, const BillPayment& p) {
    TRY(db::validate_date(p.payment_date, "Payment date"));
    if (!money::above(p.amount, 0))
        return fail(AppError::validation("Payment amount must be greater than zero"));
    TRY(db::validate_amount(p.amount, "Payment amount"));
    // The bill's status and balance decide, so they are read inside the
    // transaction that books the payment.
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        Bill b = TRY(load_bill(db, p.bill_id));
        if (b.status == BillStatus::void_)
            return fail(AppError::validation("Cannot record a payment against a void bill"));
        // A cent over the balance is let through.
        if (money::micros(p.amount - b.balance_due) > money::micros(money::kCent))
            return fail(AppError::validation(
                fmt::format("Payment amount {:.2f} exceeds balance due {:.2f}", p.amount, b.balance_due)));
        // Gets the bill as just read in this transaction, so the ledger works from the same
        // balance the checks used. The id returned is the one the audit row files under
        // bill_payments.
        std::int64_t id = TRY(ledger::post_bill_payment(db, p, b));
        TRY(db::write_audit_log(g.connection(), "bill_payments", id, "INSERT", std::nullopt,
                                audit_text({{"amount", p.amount}, {"bill_id", p.bill_id}})));
        return id;
    });
}

// Newest payment first, with the higher id first on the same day. A bill that does not exist gives
// an empty list, not an error.
Result<std::vector<BillPayment>> list_bill_payments(db::Database& db, std::int64_t bill_id) {
    static const std::string sql = "SELECT " + db::column_list<BillPayment>() +
                                   " FROM bill_payments WHERE bill_id = ?1 ORDER BY payment_date DESC, id DESC";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<BillPayment>, bill_id);
}

// Can be run repeatedly, since an index that already exists is skipped. The date index needs no id
// column of its own: SQLite ends each index entry with the row id, which settles ties between
// bills of the same day.
Status ensure_bill_indexes(db::Database& db) {
    auto g = db.lock();
    // The vendor list sums each vendor's open balances from this index
    // alone, without reading the bills; the bill list walks the dates in
    // order (newest first, the id breaking ties) instead of sorting every
    // bill, and a month is a range of it.
    return g->execute_batch(
        "CREATE INDEX IF NOT EXISTS idx_bills_vendor_status_balance ON bills(vendor_id, status, balance_due);"
        "CREATE INDEX IF NOT EXISTS idx_bills_bill_date ON bills(bill_date);");
}

}  // namespace corvanta::purchases
