// The ledger side of purchases: a bill's entry, its payments and its void.
#include "services/purchases/bill_posting.hpp"
#include "core/money.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/ledger/fixed_accounts.hpp"
#include "services/ledger/journal.hpp"
#include "services/ledger/refunds.hpp"

#include <fmt/format.h>

#include <map>

namespace corvanta::purchases {

namespace {

// The ledger link is set once the payment is posted.
const db::WrittenColumns<BillPayment> kPaymentColumns({"id", "journal_entry_id", "created_at"});
// Built once at start-up from kPaymentColumns, which must stay defined above it: globals in one
// source file are initialised in the order they are written.
const std::string kInsertPayment = kPaymentColumns.insert_into("bill_payments");

// The debit side of a bill's entry: one line per bill line with an
// amount, and a line for what the total holds beyond them (tax, freight)
// on `diff_account`.
std::vector<JournalEntryLine> bill_debit_lines(const Bill& bill, std::int64_t diff_account) {
    std::vector<JournalEntryLine> out;
    // Sum of the lines actually written, so the closing difference line can bring the debits up to
    // the bill's total.
    Money booked;
    for (const auto& item : bill.line_items) {
        if (item.line_total.is_zero()) continue;
        out.push_back(ledger::entry_line(item.account_id,
                                         fmt::format("Bill {} - {}", bill.bill_number, item.description),
                                         item.line_total, Money{}, static_cast<std::int32_t>(out.size() + 1)));
        booked += item.line_total;
    }
    // Lines of 100.00 and 50.00 on a bill totalling 162.00 leave 12.00 here, and the debits then
    // add up to the total that post_bill credits.
    const Money rest = bill.total - booked;
    if (!rest.is_zero())
        out.push_back(ledger::entry_line(diff_account, fmt::format("Bill {} - tax/other", bill.bill_number), rest,
                                         Money{}, static_cast<std::int32_t>(out.size() + 1)));
    return out;
}

// The account that takes the difference line: the first bill line's, even
// when that line itself is too small to book; payables for a bill without
// lines.
Result<std::int64_t> difference_account(db::Database& db, const Bill& bill) {
    if (!bill.line_items.empty()) return bill.line_items.front().account_id;
    return ledger::find_account_id_by_number(db, fixed_accounts::kPayables);
}

// Whether a stored entry still books the bill: same date, the same amount
// on every account's debit side and the total on the credit side, to the
// cent. Descriptions do not count.
Result<bool> entry_fits_bill(db::Database& db, const JournalEntry& stored, const Bill& bill) {
    if (stored.entry_date != bill.bill_date) return false;
    std::int64_t diff_account = TRY(difference_account(db, bill));
    // Net debit per account: the stored entry's debits go in, the ones the bill would book today
    // come out, and each account must end at zero. Neither line order nor splitting matters, so a
    // stored 60.00 and 40.00 on one account match a single line of 100.00.
    std::map<std::int64_t, Money> debits;
    Money credits;
    for (const auto& l : stored.lines) {
        debits[l.account_id] += l.debit_amount;
        credits += l.credit_amount;
    }
    // Indexing creates an account the stored entry lacks at zero, so a bill line moved to a new
    // account leaves a negative remainder there and a positive one on the old account. Either is
    // enough to fail the match.
    for (const auto& l : bill_debit_lines(bill, diff_account)) debits[l.account_id] -= l.debit_amount;
    for (const auto& [account, left] : debits)
        if (!left.is_zero()) return false;
    return credits == bill.total;
}

Result<bool> bill_has_payments(db::Database& db, std::int64_t bill_id) {
    auto g = db.lock();
    return TRY(g->query_value<std::int64_t>("SELECT EXISTS(SELECT 1 FROM bill_payments WHERE bill_id = ?1)",
                                            bill_id)) != 0;
}

// The ledger account behind a bank account; a bank account without one
// pays from the checking account.
Result<std::int64_t> bank_ledger_account(db::Database& db, std::int64_t bank_account_id) {
    std::optional<std::int64_t> ledger_account;
    {
        auto g = db.lock();
        // Two kinds of absence are kept apart: an unknown bank account is an error that ends the
        // call, while a known one with a NULL ledger account gives an empty optional and goes on
        // to the checking account.
        ledger_account = TRY(db::load_or_not_found<std::optional<std::int64_t>>(
            g.connection(), "SELECT ledger_account_id FROM bank_accounts WHERE id = ?1", "Bank account",
            bank_account_id, [](const db::Row& r) { return r.get<std::optional<std::int64_t>>(0); }));
    }
    if (ledger_account) return *ledger_account;
    return ledger::find_account_id_by_number(db, fixed_accounts::kChecking);
}

// The dereference relies on require_id having failed first for a bill that has no id yet.
Result<std::int64_t> bill_id_of(const Bill& bill) {
    TRY(db::require_id(bill.id, "Bill"));
    return *bill.id;
}

}  // namespace

// Debits each line's account and credits payables once with the whole total; the difference line
// keeps the two sides equal. The bill's row is not touched: the caller has to store the returned
// id with set_bill_journal_entry, or later edits and voids will not find the entry to reverse.
Result<std::int64_t> post_bill(db::Database& db, const Bill& bill) {
    std::int64_t bill_id = TRY(bill_id_of(bill));
    JournalEntry e = ledger::service_entry(
        bill.bill_date, fmt::format("Bill {} - {}", bill.bill_number, bill.vendor_name.value_or("")), "bill", bill_id);
    std::int64_t payables = TRY(ledger::find_account_id_by_number(db, fixed_accounts::kPayables));
    e.lines = bill_debit_lines(bill, TRY(difference_account(db, bill)));
    e.lines.push_back(ledger::entry_line(payables, fmt::format("Bill {} - Accounts Payable", bill.bill_number), Money{},
                                         bill.total, static_cast<std::int32_t>(e.lines.size() + 1)));
    return ledger::post_journal_entry(db, e, ledger::EntryNumber::Generated);
}

Status set_bill_journal_entry(db::Database& db, std::int64_t bill_id, std::int64_t entry_id) {
    auto g = db.lock();
    TRY(g->execute("UPDATE bills SET journal_entry_id = ?1, updated_at = datetime('now') WHERE id = ?2", entry_id,
                   bill_id));
    return {};
}

// Called right after an entry has been reversed, so a later sync or void does not reverse the same
// entry a second time.
Status clear_bill_journal_entry(db::Database& db, std::int64_t bill_id) {
    auto g = db.lock();
    TRY(g->execute("UPDATE bills SET journal_entry_id = NULL, updated_at = datetime('now') WHERE id = ?1", bill_id));
    return {};
}

// Expects the bill as it now stands in the database, lines included; update_bill reloads it after
// writing the rows. The reversal, the cleared link, the new entry and its link share one
// transaction, since a stop between them would leave the bill pointing at the wrong entry.
Result<std::optional<std::int64_t>> sync_bill_entry(db::Database& db, const Bill& bill) {
    std::int64_t bill_id = TRY(bill_id_of(bill));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::optional<std::int64_t>> {
        const std::string reversal = fmt::format("Reversal of Bill {}", bill.bill_number);
        if (bill.status == BillStatus::void_) {
            // A void bill with payments keeps its entry: the payments'
            // entries rest on the payable it booked.
            if (!bill.journal_entry_id || TRY(bill_has_payments(db, bill_id))) return bill.journal_entry_id;
            TRY(ledger::post_reversing_entry(db, *bill.journal_entry_id, reversal));
            TRY(clear_bill_journal_entry(db, bill_id));
            return std::nullopt;
        }
        if (bill.journal_entry_id) {
            JournalEntry stored = TRY(ledger::load_journal_entry(db, *bill.journal_entry_id));
            if (TRY(entry_fits_bill(db, stored, bill))) return bill.journal_entry_id;
            TRY(ledger::post_reversing_entry(db, *bill.journal_entry_id, reversal));
            TRY(clear_bill_journal_entry(db, bill_id));
        }
        // Tested only after the old entry has been dealt with, so a bill edited down to zero still
        // gets its earlier posting reversed and ends with no entry.
        if (bill.total.is_zero()) return std::nullopt;
        std::int64_t entry = TRY(post_bill(db, bill));
        TRY(set_bill_journal_entry(db, bill_id, entry));
        return entry;
    });
}

// Of `bill` only the number is used, for the texts; the amounts are read afresh by p.bill_id. Void
// bills and amounts above the balance are not refused here: record_bill_payment checks both
// beforehand, inside the same transaction.
Result<std::int64_t> post_bill_payment(db::Database& db, const BillPayment& p, const Bill& bill) {
    if (p.amount.sign() <= 0) return fail(AppError::validation("Payment amount must be positive"));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        TRY(kPaymentColumns.execute(g.connection(), kInsertPayment, p));
        // Must be read before the journal entry is posted, because further inserts on this
        // connection would replace the value.
        std::int64_t payment_id = g->last_insert_rowid();

        // What the bill's payments add up to, this one included, never
        // the stored figure moved by one more amount.
        struct Stored {
            Money total, paid;
        };
        // Runs after the insert so that the new payment is in the sum. MONEY_SUM answers in
        // millionths, hence the division by 1e6.
        Stored s = TRY(g->query_row(
            "SELECT COALESCE(b.total, 0), (SELECT MONEY_SUM(bp.amount) / 1e6 FROM bill_payments bp "
            "WHERE bp.bill_id = b.id) FROM bills b WHERE b.id = ?1",
            [](const db::Row& r) -> Result<Stored> { return Stored{TRY(r.get<Money>(0)), TRY(r.get<Money>(1))}; },
            p.bill_id));
        const Money paid = s.paid;
        const Money balance = s.total - paid;
        // With a total of 100.00 and 60.00 paid before, a payment of 40.00 leaves 0.00 and gives
        // paid, while one of 25.00 leaves 15.00 and gives partial. Unpaid cannot arise, as the
        // payment just stored is above zero.
        std::string status(enum_text(balance.sign() <= 0 ? BillStatus::paid : BillStatus::partial));
        TRY(g->execute("UPDATE bills SET amount_paid = ?1, balance_due = ?2, status = ?3, "
                       "updated_at = datetime('now') WHERE id = ?4",
                       paid, balance, status, p.bill_id));

        const std::string text = fmt::format("Payment for Bill {}", bill.bill_number);
        // The source type and payment id tie the entry to its payment; post_bill_void hands the
        // same type and ids to the refund, so the two texts must stay equal.
        JournalEntry e = ledger::service_entry(p.payment_date, text, "bill_payment", payment_id);
        std::int64_t payables = TRY(ledger::find_account_id_by_number(db, fixed_accounts::kPayables));
        std::int64_t cash = p.bank_account_id ? TRY(bank_ledger_account(db, *p.bank_account_id))
                                              : TRY(ledger::find_account_id_by_number(db, fixed_accounts::kChecking));
        // Debiting payables takes back part of what post_bill credited there; the same amount
        // leaves the bank or checking account.
        e.lines = {ledger::entry_line(payables, text, p.amount, Money{}, 1),
                   ledger::entry_line(cash, text, Money{}, p.amount, 2)};
        TRY(ledger::post_journal_entry(db, e, ledger::EntryNumber::Generated));
        return payment_id;
    });
}

// Works from the amount_paid and journal_entry_id in `bill`, so it needs a freshly loaded one.
// void_bill loads it inside its audited write and skips this call when the bill is already void.
Status post_bill_void(db::Database& db, const Bill& bill, std::string_view refund_date) {
    std::int64_t bill_id = TRY(bill_id_of(bill));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        // The refund date matters only when there is money to return. It is checked before
        // anything is posted, against the bill date and the latest payment date.
        if (bill.amount_paid.sign() > 0)
            TRY(ledger::check_refund_date(
                refund_date, bill.bill_date, "bill",
                TRY(g->query_row(
                    "SELECT MAX(payment_date) FROM bill_payments WHERE bill_id = ?1",
                    [](const db::Row& r) { return r.get<std::optional<std::string>>(0); }, bill_id))));
        // A bill with a zero total was never posted and has nothing to reverse.
        if (bill.journal_entry_id) {
            TRY(ledger::post_reversing_entry(db, *bill.journal_entry_id,
                                             fmt::format("Void Bill {}", bill.bill_number)));
            TRY(clear_bill_journal_entry(db, bill_id));
        }
        // Reversing the bill alone would leave payables off by what was paid. For a bill of 100.00
        // with 40.00 paid, payables hold a credit of 100.00 and debits of 40.00 and 100.00; the
        // refund's 40.00 credit brings them back to zero.
        if (bill.amount_paid.sign() > 0) {
            // Back from the vendor into the accounts the payments left from.
            ledger::Refund refund{.entry_date = std::string(refund_date),
                                  .description = fmt::format("Refund for voided Bill {}", bill.bill_number),
                                  .document_id = bill_id,
                                  .party_account = fixed_accounts::kPayables,
                                  .amount = bill.amount_paid,
                                  .payment_source_type = "bill_payment",
                                  .payment_ids = TRY(g->query_all(
                                      "SELECT id FROM bill_payments WHERE bill_id = ?1 ORDER BY id",
                                      [](const db::Row& r) { return r.get<std::int64_t>(0); }, bill_id)),
                                  .cash_side = ledger::CashSide::Credited};
            TRY(ledger::post_refund_entry(db, refund));
        }
        // Status and figures change together, so the void bill no longer counts as open or carries
        // a balance.
        TRY(g->execute("UPDATE bills SET status = ?1, balance_due = 0, amount_paid = 0, "
                       "updated_at = datetime('now') WHERE id = ?2",
                       enum_text(BillStatus::void_), bill_id));
        return {};
    });
}

}  // namespace corvanta::purchases
