#include "services/purchases/bill_service.hpp"

#include "core/json_write.hpp"
#include "core/money.hpp"
#include "db/audit.hpp"
#include "db/document_status.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/money_sum.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/audit_text.hpp"
#include "services/common/validators.hpp"
#include "services/purchases/bill_posting.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace corvanta::purchases {

namespace {

const std::string kSelectBill = "SELECT " + db::column_list<Bill>("b") +
                                ", v.company_name AS vendor_name FROM bills b "
                                "JOIN vendors v ON v.id = b.vendor_id WHERE b.id = ?1";
const std::string kSelectBillLines = "SELECT " + db::column_list<BillLineItem>("bli") +
                                     ", a.name AS account_name FROM bill_line_items bli "
                                     "LEFT JOIN accounts a ON a.id = bli.account_id "
                                     "WHERE bli.bill_id = ?1 ORDER BY bli.line_order, bli.id";

const db::WrittenColumns<Bill> kBillInserted({"id", "journal_entry_id", "created_at", "updated_at"});
const std::string kInsertBill = kBillInserted.insert_into("bills");
// The number and the links stay; the status, the paid amount and the
// balance are the ones the edit worked out from the bill's payments.
const db::WrittenColumns<Bill> kBillUpdated({"id", "bill_number", "journal_entry_id", "related_invoice_id",
                                             "project_id", "created_at", "updated_at"});
const std::string kUpdateBill = kBillUpdated.update_by_id("bills", "updated_at = datetime('now')");
const db::WrittenColumns<BillLineItem> kBillLineItemWritten({"id"});
const std::string kInsertBillLineItem = kBillLineItemWritten.insert_into("bill_line_items");

// Each line at its position in the list, whatever line_order it carries.
Status insert_bill_lines(db::Connection& c, std::int64_t bill_id, const std::vector<BillLineItem>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        BillLineItem row = lines[i];
        row.bill_id = bill_id;
        row.line_order = static_cast<decltype(row.line_order)>(i);
        TRY(kBillLineItemWritten.execute(c, kInsertBillLineItem, row));
    }
    return {};
}

bool posts(const Bill& b) { return b.status != BillStatus::void_ && !b.total.is_zero(); }

// Each line's total is its quantity times its price, to the cent: what the
// form computed is not taken.
void price_lines(Bill& b) {
    for (auto& l : b.line_items) l.line_total = Money::round(l.quantity * l.unit_price);
}

// The paid amount is what the bill's payments add up to, the balance what
// the total leaves of it; the status follows from the two.
void settle(Bill& b, Money paid) {
    b.amount_paid = paid;
    b.balance_due = b.total - paid;
    b.status = paid.is_zero() ? BillStatus::unpaid : b.balance_due.is_zero() ? BillStatus::paid : BillStatus::partial;
}

Result<Money> paid_on(db::Connection& c, std::int64_t bill_id) {
    Money paid;
    TRY(c.query_each(
        "SELECT amount FROM bill_payments WHERE bill_id = ?1",
        [&](const db::Row& r) -> Status {
            paid += TRY(r.get<Money>(0));
            return {};
        },
        bill_id));
    return paid;
}

// The bill's entry is described with the vendor's name as its row holds it,
// whatever name (or none) the caller sent, so a bill from the form reads as
// a converted one does.
Status name_vendor(db::Connection& c, Bill& b) {
    b.vendor_name = TRY(c.query_optional(
        "SELECT company_name FROM vendors WHERE id = ?1", [](const db::Row& r) { return r.get<std::string>(0); },
        b.vendor_id));
    return {};
}

// The status as the edit's audit row names it: "Unpaid", "Partial", ...
std::string status_name(BillStatus s) {
    std::string t(enum_text(s));
    t[0] = static_cast<char>(t[0] - 'a' + 'A');
    return t;
}

const std::string kListHead =
    "SELECT b.id, b.bill_number, b.vendor_id, v.company_name AS vendor_name, b.bill_date, b.due_date, "
    "b.status, b.total, b.balance_due FROM bills b JOIN vendors v ON v.id = b.vendor_id";

// Neither paid nor void, in any case, as the stored status is read (an
// unknown text is unpaid): on the day totals, keyed by the stored status,
// and (with the open indexes' condition before it, so the planner may use
// them) on the bills.
const std::string kOpenAnyCase = document_status::kOpenBill.of("lower(t.status)");
const std::string kOpenBills = document_status::kOpenBill.of("t.status") + " AND " + kOpenAnyCase;

// How a filter's status and dates are tested: off an index that leads with
// them (the list and the counts), or in whatever index the statement reads
// (a vendor's open bills' sums, from an index that holds them further
// along).
enum class FilterColumns { indexed, tested };

// A present text applies as sent, an empty one too. `table` is the bills'
// alias in the statement (a fixed name of this file).
void add_filter(sql::FilteredQuery& q, const BillFilter& f, FilterColumns use, std::string_view table = "t") {
    const std::string_view plus = use == FilterColumns::tested ? "+" : "";
    auto condition = [&](std::string_view column, std::string_view test) {
        return fmt::format(" AND {}{}.{} {} ?", plus, table, column, test);
    };
    if (f.vendor_id) q.add(fmt::format(" AND {}.vendor_id = ?", table), *f.vendor_id);
    if (f.status) q.add(condition("status", "="), *f.status);
    if (f.date_from) q.add(condition("bill_date", ">="), *f.date_from);
    if (f.date_to) q.add(condition("bill_date", "<="), *f.date_to);
}

// How many bills the filter matches. Those of one open status (neither
// 'paid' nor 'void' as stored) are counted off open_bill_day_totals, which
// holds them by status and bill date: counting the 640,000 unpaid bills of
// a large book off their index took 40 ms. Without a condition the engine
// counts the table's pages, not its rows.
Result<std::int64_t> count_bills(db::Connection& c, const BillFilter& f) {
    const bool filtered = f.vendor_id || f.status || f.date_from || f.date_to;
    const bool one_open_status = !f.vendor_id && f.status && *f.status != "paid" && *f.status != "void";
    sql::FilteredQuery count(one_open_status
                                 ? "SELECT COALESCE(SUM(t.bill_count), 0) FROM open_bill_day_totals t WHERE 1=1"
                             : filtered ? "SELECT COUNT(*) FROM bills t WHERE 1=1"
                                        : "SELECT COUNT(*) FROM bills");
    add_filter(count, f, FilterColumns::indexed);
    return count.value<std::int64_t>(c);
}

std::string number_and_total(const Bill& b) {
    return audit::text({{"bill_number", b.bill_number}, {"total", audit::number(b.total)}});
}

}  // namespace

Status validate_bill(const Bill& b) {
    TRY(common::validate_not_empty(b.bill_number, "Bill number"));
    TRY(common::validate_date(b.bill_date, "Bill date"));
    TRY(common::validate_date(b.due_date, "Due date"));
    // The paid amount and the balance are the service's to work out.
    const std::pair<Money, const char*> amounts[] = {
        {b.subtotal, "Subtotal"}, {b.tax_amount, "Tax amount"}, {b.total, "Total"}};
    for (const auto& [amount, label] : amounts) TRY(common::validate_non_negative_amount(amount, label));
    if (b.line_items.empty()) return fail(AppError::validation("Bill must have at least one line item").as_bare());
    // As an order's lines: a line takes back nothing (a credit is no bill).
    for (const auto& l : b.line_items) {
        TRY(common::validate_non_negative(l.quantity, "Quantity"));
        TRY(common::validate_non_negative(l.unit_price, "Unit price"));
        TRY(common::validate_amount(Money::round(l.quantity * l.unit_price), "Line total"));
    }
    return {};
}

Result<std::int64_t> insert_bill(db::Database& db, const Bill& b) {
    auto g = db.lock();
    TRY(kBillInserted.execute(g.connection(), kInsertBill, b));
    std::int64_t id = g->last_insert_rowid();
    TRY(insert_bill_lines(g.connection(), id, b.line_items));
    return id;
}

Result<std::int64_t> create_bill_transaction(db::Database& db, Bill bill, LineTotals totals) {
    if (totals == LineTotals::priced) price_lines(bill);
    // A bill made void owes nothing and is not posted.
    if (bill.status == BillStatus::void_) bill.amount_paid = bill.balance_due = Money{};
    else settle(bill, Money{});
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        TRY(name_vendor(g.connection(), bill));
        bill.id = TRY(insert_bill(db, bill));
        bill.journal_entry_id.reset();
        if (posts(bill)) TRY(purchases::set_bill_journal_entry(db, *bill.id, TRY(purchases::post_bill(db, bill))));
        return *bill.id;
    });
}

Result<Bill> load_bill(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    Bill b = TRY(db::load_or_not_found<Bill>(g.connection(), kSelectBill, "Bill", id));
    b.line_items = TRY(g->query_all(kSelectBillLines, db::read_record<BillLineItem>, id));
    return b;
}

Result<std::vector<BillListItem>> list_bills(db::Database& db, const BillFilter& f) {
    const db::PageWindow window = db::page_window(f.page, f.per_page, db::kListPages);
    auto g = db.lock();
    if (window.limit < 0) {
        // Every row from the start: read in the date index's order at once
        // (through a list of ids, 100,000 of them were sorted again).
        sql::FilteredQuery every(kListHead + " WHERE 1=1");
        add_filter(every, f, FilterColumns::indexed, "b");
        every.append(" ORDER BY b.bill_date DESC, b.id DESC");
        return every.all(g.connection(), db::read_record<BillListItem>);
    }
    // The page's ids come off the date indexes alone (idx_bills_bill_date,
    // _status_date, _vendor_date), so the bills a far page passes over are
    // never read; the vendors are joined for the page's rows only.
    db::PageRead page{window.limit, window.offset, false};
    if (db::may_read_from_end(window)) page = db::read_from_nearer_end(window, TRY(count_bills(g.connection(), f)));
    // A far page is read from the list's other end, in the reverse order.
    const char* order = page.from_end ? " ASC" : " DESC";
    sql::FilteredQuery q(kListHead + " WHERE b.id IN (SELECT t.id FROM bills t WHERE 1=1");
    add_filter(q, f, FilterColumns::indexed);
    q.append(std::string(" ORDER BY t.bill_date") + order + ", t.id" + order);
    q.add_page(page.limit, page.offset);
    q.append(std::string(") ORDER BY b.bill_date") + order + ", b.id" + order);
    auto rows = TRY(q.all(g.connection(), db::read_record<BillListItem>));
    if (page.from_end) std::reverse(rows.begin(), rows.end());
    return rows;
}

Result<BillListTotals> bill_list_totals(db::Database& db, const BillFilter& f, std::string_view today) {
    BillListTotals t;
    // The open bills' sums: a vendor's from its own bills (the front of
    // idx_bills_open_balances), the others' from open_bill_day_totals,
    // which has the same status and date columns. Both answer the exact
    // sums as MONEY_SUM writes them.
    static const std::string of_vendor = "SELECT MONEY_SUM(t.balance_due) AS open,"
                                         " MONEY_SUM(CASE WHEN t.due_date >= ?1 AND t.due_date <= date(?1, '+7 days')"
                                         " THEN t.balance_due END) AS week,"
                                         " MONEY_SUM(CASE WHEN t.due_date < ?1 THEN t.balance_due END) AS overdue"
                                         " FROM bills t WHERE " +
                                         kOpenBills;
    static const std::string of_all =
        "SELECT CAST(COALESCE(SUM(t.balance_micros), 0) AS TEXT) AS open,"
        " CAST(COALESCE(SUM(CASE WHEN t.due_date >= ?1 AND t.due_date <= date(?1, '+7 days')"
        " THEN t.balance_micros END), 0) AS TEXT) AS week,"
        " CAST(COALESCE(SUM(CASE WHEN t.due_date < ?1 THEN t.balance_micros END), 0) AS TEXT)"
        " AS overdue FROM open_bill_day_totals t WHERE " +
        kOpenAnyCase;
    sql::FilteredQuery open(f.vendor_id ? of_vendor : of_all);
    open.bind(std::string(today));
    add_filter(open, f, f.vendor_id ? FilterColumns::tested : FilterColumns::indexed);
    sql::FilteredQuery paid("SELECT MONEY_SUM(t.total) AS paid FROM bills t"
                            " WHERE lower(t.status) = 'paid' AND t.bill_date >= date(?1, 'start of month')");
    paid.bind(std::string(today));
    add_filter(paid, f, FilterColumns::indexed);

    auto g = db.lock();
    t.bill_count = TRY(count_bills(g.connection(), f));
    TRY(open.each(g.connection(), [&](const db::Row& r) -> Status {
        t.total_unpaid = TRY(money_sum::column(r, "open")).money();
        t.due_this_week = TRY(money_sum::column(r, "week")).money();
        t.overdue = TRY(money_sum::column(r, "overdue")).money();
        return {};
    }));
    TRY(paid.each(g.connection(), [&](const db::Row& r) -> Status {
        t.paid_this_month = TRY(money_sum::column(r, "paid")).money();
        return {};
    }));
    return t;
}

Result<OverdueBills> overdue_bills(db::Database& db, std::string_view today, std::int64_t limit) {
    OverdueBills out;
    auto g = db.lock();
    // The statuses one seek each (the smallest after the one before), then
    // each open one's days due before ?1.
    static const std::string overdue_count =
        "WITH RECURSIVE s(status) AS (SELECT MIN(status) FROM open_bill_day_totals UNION ALL "
        "SELECT (SELECT MIN(t.status) FROM open_bill_day_totals t WHERE t.status > s.status) FROM s "
        "WHERE s.status IS NOT NULL) "
        "SELECT COALESCE(SUM(d.bill_count), 0) FROM s JOIN open_bill_day_totals d ON d.status = s.status WHERE " +
        document_status::kOpenBill.of("lower(s.status)") + " AND d.due_date < ?1";
    out.count = TRY(g->query_value<std::int64_t>(overdue_count, today));
    // The items walk idx_bills_open_by_date newest first and stop at the
    // limit ("+" keeps the planner off the due-date index, whose range
    // reads every row). The walk starts at the newest bill date that has an
    // overdue bill (NULL when none has), found over the day totals' date
    // index: the open bills of the month before it, none of them due yet,
    // are passed over there in a few rows, not one by one.
    static const std::string newest_due = "SELECT MAX(bill_date) FROM (SELECT t.bill_date FROM open_bill_day_totals t "
                                          "WHERE " +
                                          kOpenAnyCase + " AND t.due_date < ?1 ORDER BY t.bill_date DESC LIMIT 1)";
    const auto newest = TRY(g->query_value<std::optional<std::string>>(newest_due, today));
    static const std::string items = kListHead + " WHERE b.id IN (SELECT t.id FROM bills t WHERE " + kOpenBills +
                                     " AND +t.due_date < ?1 AND t.bill_date <= ?3"
                                     " ORDER BY t.bill_date DESC, t.id DESC LIMIT ?2)"
                                     " ORDER BY b.bill_date DESC, b.id DESC";
    out.items = TRY(g->query_all(items, db::read_record<BillListItem>, today, limit, newest));
    return out;
}

Result<std::int64_t> create_bill(db::Database& db, const Bill& bill) {
    TRY(validate_bill(bill));
    return db::audited_insert(db, "bills", number_and_total(bill), [&] { return create_bill_transaction(db, bill); });
}

Status update_bill(db::Database& db, const Bill& sent) {
    TRY(validate_bill(sent));
    Bill bill = sent;
    price_lines(bill);
    auto g = db.lock();
    TRY(db::audited(db, "bills", "UPDATE", [&]() -> Result<db::AuditRow> {
        auto before = load_bill(db, bill.id.value_or(0));
        TRY(db::require_id(bill.id, "Bill"));
        // Read inside the write, so a form opened before a payment cannot
        // carry the old balance past it.
        if (before && before->status == BillStatus::void_)
            return fail(AppError::business_rule("A void bill cannot be edited"));
        const Money paid = TRY(paid_on(g.connection(), *bill.id));
        if (bill.total < paid)
            return fail(
                AppError::validation(fmt::format("Total {:.2f} is below the {:.2f} already paid", bill.total, paid)));
        settle(bill, paid);
        TRY(kBillUpdated.execute(g.connection(), kUpdateBill, bill, *bill.id));
        TRY(g->execute("DELETE FROM bill_line_items WHERE bill_id = ?1", *bill.id));
        TRY(insert_bill_lines(g.connection(), *bill.id, bill.line_items));
        TRY(purchases::sync_bill_entry(db, TRY(load_bill(db, *bill.id))));
        std::string old_values =
            before ? audit::text({{"status", status_name(before->status)}, {"total", audit::number(before->total)}})
                   : "";
        return db::AuditRow{*bill.id, old_values,
                            audit::text({{"status", status_name(bill.status)}, {"total", audit::number(bill.total)}})};
    }));
    return {};
}

Status delete_bill(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    TRY(db::audited(db, "bills", "DELETE", [&]() -> Result<db::AuditRow> {
        auto before = load_bill(db, id);
        if (before && before->journal_entry_id)
            return fail(AppError::business_rule("This bill is posted to your books and can't be deleted. Void it "
                                                "instead — that reverses its accounting entries.")
                            .as_bare());
        if (TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM bill_payments WHERE bill_id = ?1", id)) > 0)
            return fail(AppError::business_rule("Cannot delete bill with existing payments. Mark as void instead."));
        TRY(g->execute("DELETE FROM bill_line_items WHERE bill_id = ?1", id));
        TRY(g->execute("DELETE FROM bills WHERE id = ?1", id));
        return db::AuditRow{id, before ? number_and_total(*before) : "", std::nullopt};
    }));
    return {};
}

Status void_bill(db::Database& db, std::int64_t id, const std::optional<std::string>& refund_date) {
    if (refund_date) TRY(common::validate_date(*refund_date, "Refund date"));
    TRY(db::audited(db, "bills", "UPDATE", [&]() -> Result<db::AuditRow> {
        Bill b = TRY(load_bill(db, id));
        // A void bill is posted nothing again; the void is still audited.
        if (b.status != BillStatus::void_)
            TRY(purchases::post_bill_void(db, b, refund_date.value_or(dates::local_today_iso())));
        return db::AuditRow{
            id, audit::text({{"bill_number", b.bill_number}}),
            audit::text({{"action", "void"},
                         {"refunded", audit::number(b.status == BillStatus::void_ ? Money{} : b.amount_paid)}})};
    }));
    return {};
}

Result<std::int64_t> record_bill_payment(db::Database& db, const BillPayment& p) {
    TRY(common::validate_date(p.payment_date, "Payment date"));
    TRY(common::validate_amount(p.amount, "Payment amount"));
    if (p.amount.sign() <= 0) return fail(AppError::validation("Payment amount must be greater than zero"));
    // The bill's status and balance decide, so they are read inside the
    // transaction that books the payment.
    return db::audited(db, "bill_payments", "INSERT", [&]() -> Result<db::AuditRow> {
        Bill b = TRY(load_bill(db, p.bill_id));
        if (b.status == BillStatus::void_)
            return fail(AppError::business_rule("Cannot record a payment against a void bill"));
        if (p.amount > b.balance_due)
            return fail(AppError::validation(
                fmt::format("Payment amount {:.2f} exceeds balance due {:.2f}", p.amount, b.balance_due)));
        return db::AuditRow{TRY(purchases::post_bill_payment(db, p, b)), std::nullopt,
                            audit::text({{"amount", audit::number(p.amount)}, {"bill_id", p.bill_id}})};
    });
}

Result<std::vector<BillPayment>> list_bill_payments(db::Database& db, std::int64_t bill_id) {
    static const std::string sql = "SELECT " + db::column_list<BillPayment>() +
                                   " FROM bill_payments WHERE bill_id = ?1 ORDER BY payment_date DESC, id DESC";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<BillPayment>, bill_id);
}

}  // namespace corvanta::purchases
