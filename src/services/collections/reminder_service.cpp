// Late fees and payment reminders.
#include "services/collections/reminder_service.hpp"

#include "core/dates.hpp"
#include "db/document_status.hpp"
#include "db/transaction.hpp"
#include "services/company/settings_service.hpp"
#include "services/ledger/fixed_accounts.hpp"
#include "services/ledger/journal.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/invoice_store.hpp"

#include <fmt/format.h>

#include <charconv>
#include <climits>

namespace corvanta::collections {

namespace {

// The candidate conditions both lists share: open, issued, a balance left.
const std::string kOpenIssued = "i.balance_due > 0 AND " + document_status::kOpenInvoice.of("i.status");

// The left join keeps an invoice whose customer row is missing, which is why the name is later
// read with an empty fallback. The text stops at WHERE for each list to add its conditions.
const std::string kCandidateColumns =
    "SELECT " + db::column_list<Invoice>("i") + ", " + sales::kCustomerNameColumns +
    ", COALESCE(i.reminder_count, 0) AS reminder_count, COALESCE(i.late_fee_amount, 0) AS late_fee_amount "
    "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id WHERE ";

// The printf builds SQLite's date modifier: 5 grace days become "+5 days". An invoice due
// 2025-03-01 gives 2025-03-06, which must lie before today, so it is first listed on 2025-03-07.
const std::string kLateFeeCandidates =
    kCandidateColumns + kOpenIssued +
    " AND i.late_fee_applied_at IS NULL AND date(i.due_date, printf('%+d days', ?1)) < ?2 ORDER BY i.due_date, i.id";

const std::string kReminderCandidates =
    kCandidateColumns + kOpenIssued +
    " AND (i.next_reminder_date IS NULL OR i.next_reminder_date <= ?1) ORDER BY i.due_date, i.id";

// The fee goes on only while the invoice is still open and has none: the
// row as it stands under the lock decides, not the copy read before.
const std::string kApplyFee =
    "UPDATE invoices SET late_fee_amount = ?1, late_fee_applied_at = datetime('now'), total = total + ?1, "
    "balance_due = balance_due + ?1, status = CASE WHEN " +
    document_status::kMarkedOverdueByFee.of("status") +
    " THEN 'overdue' ELSE status END, updated_at = datetime('now') "
    "WHERE id = ?2 AND late_fee_applied_at IS NULL AND " +
    document_status::kOpenInvoice.of("status") + " AND balance_due > 0";

// Matches on the id alone, so a reminder can be recorded whatever the invoice's status, balance or
// next reminder date.
constexpr const char* kRecordReminder =
    "UPDATE invoices SET last_reminder_sent_at = datetime('now'), reminder_count = COALESCE(reminder_count, 0) + 1, "
    "next_reminder_date = ?1, updated_at = datetime('now') WHERE id = ?2";
// Repeats the conditions of kReminderCandidates against the row as it stands at the write, with ?3
// as today. The two must change together, or a run would list invoices that it then refuses to
// record.
const std::string kRecordReminderRechecked =
    "UPDATE invoices SET last_reminder_sent_at = datetime('now'), reminder_count = COALESCE(reminder_count, 0) + 1, "
    "next_reminder_date = ?1, updated_at = datetime('now') WHERE id = ?2 AND balance_due > 0 AND " +
    document_status::kOpenInvoice.of("status") + " AND (next_reminder_date IS NULL OR next_reminder_date <= ?3)";

constexpr const char* kReminderRecorded = "Reminder recorded. Use email service to send the actual email.";

// The arguments bind in order to ?1, ?2 and so on. The lock covers just this read, so a row may
// change before the caller acts on it, and the writers check again.
Result<std::vector<Invoice>> read_candidates(db::Database& db, const std::string& sql, const auto&... args) {
    auto g = db.lock();
    return g->query_all(sql, sales::read_with_customer_name<Invoice>, args...);
}

// The fee stands on both sides, as a debit to receivables and a credit to other income, so the
// entry balances. It is called inside apply_late_fee's transaction, so an account that cannot be
// found also undoes the fee on the invoice.
Status post_late_fee_entry(db::Database& db, const Invoice& inv, Money fee, const std::string& today) {
    const std::string text = fmt::format("Late fee - Invoice {}", inv.invoice_number);
    const std::int64_t receivables = TRY(ledger::find_account_id_by_number(db, fixed_accounts::kReceivables));
    const std::int64_t other_income = TRY(ledger::find_account_id_by_number(db, fixed_accounts::kOtherIncome));
    JournalEntry e = ledger::service_entry(today, text, "late_fee", inv.id);
    e.lines = {ledger::entry_line(receivables, text, fee, Money{}, 1),
               ledger::entry_line(other_income, text, Money{}, fee, 2)};
    TRY(ledger::post_journal_entry(db, e, ledger::EntryNumber::Generated));
    return {};
}

// Offsets after the due date: pieces that read as whole numbers, in order.
std::vector<int> reminder_offsets(std::string_view text) {
    // "7, 14, x, +30" gives 7, 14 and 30. A piece that does not read is dropped without a gap, so
    // later offsets move up one place, which matters because next_reminder_date picks them by
    // position.
    std::vector<int> out;
    while (true) {
        const auto comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front()))) piece.remove_prefix(1);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back()))) piece.remove_suffix(1);
        std::string_view digits = piece;
        // std::from_chars does not accept a leading plus, so one is taken off first.
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        int v = 0;
        if (!digits.empty() && digits.front() != '+') {
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            // The whole piece must be used up: "7d" stops at the d and is dropped, as is a number
            // too large for an int.
            if (ec == std::errc{} && end == digits.data() + digits.size()) out.push_back(v);
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace

// Whether late fees are enabled is not asked here. The run and apply_late_fee check that
// themselves.
Result<std::vector<Invoice>> list_late_fee_candidates(db::Database& db, const std::string& today) {
    const CompanySettings s = TRY(company::load_company_settings(db));
    return read_candidates(db, kLateFeeCandidates, s.late_fee_grace_days, today);
}

// A value of 1.5 percent on a balance of 250.00 gives 3.75. Zero and negative results are passed
// on as they are, and apply_late_fee refuses them.
std::optional<Money> late_fee_for(const CompanySettings& s, Money balance_due) {
    if (s.late_fee_type == "percent") return Money::round(s.late_fee_value * balance_due.units() / 100.0);
    // A flat fee is money: kept to the cent like every amount on the books.
    if (s.late_fee_type == "flat") return Money::round(s.late_fee_value);
    return std::nullopt;
}

Result<LateFeeResult> apply_late_fee(db::Database& db, std::int64_t invoice_id, const std::string& today) {
    // Held from the first read to the commit, so the balance the fee is worked out from is the
    // balance it is added to. Each failure inside returns an error, which rolls the transaction
    // back.
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<LateFeeResult> {
        const Invoice inv = TRY(sales::load_invoice(db, invoice_id));
        const CompanySettings s = TRY(company::load_company_settings(db));
        if (!s.late_fee_enabled) return fail(AppError::business_rule("Late fees are not enabled"));
        if (inv.late_fee_applied_at) return fail(AppError::business_rule("Late fee already applied to this invoice"));
        // As the run picks its candidates: the day after the due date and
        // the grace days have passed.
        const auto due = dates::read_iso(inv.due_date);
        const auto now = dates::read_iso(today);
        // The strict comparison matches the one in kLateFeeCandidates and has to stay in step with
        // it. A due date or today that cannot be read is refused as well.
        if (!due || !now || !(dates::add_days(*due, s.late_fee_grace_days) < *now))
            return fail(
                AppError::business_rule("Late fees apply only to invoices past their due date and grace period"));
        const std::optional<Money> fee = late_fee_for(s, inv.balance_due);
        // The test for a missing fee comes first because the other two dereference it.
        if (!fee || fee->sign() <= 0 || !fee->ok()) return fail(AppError::validation("Late fee amount is zero"));
        if (TRY(g->execute(kApplyFee, *fee, invoice_id)) != 1)
            return fail(AppError::business_rule("Late fees apply only to open issued invoices"));
        TRY(post_late_fee_entry(db, inv, *fee, today));
        // The invoice was read before the update, so its balance is still the old one and the fee
        // is added here to report the new balance.
        return LateFeeResult{invoice_id, inv.invoice_number, inv.customer_name.value_or(""), *fee,
                             inv.balance_due + *fee};
    });
}

Result<LateFeeRunResult> process_pending_late_fees(db::Database& db, const std::string& today) {
    const CompanySettings s = TRY(company::load_company_settings(db));
    LateFeeRunResult run;
    // Disabled fees are not an error for a run: it answers with zero counts and no results.
    if (!s.late_fee_enabled) return run;
    const auto candidates = TRY(list_late_fee_candidates(db, today));
    run.processed = static_cast<std::int64_t>(candidates.size());
    // Each fee commits in its own transaction, so one failure leaves the others standing. The
    // difference between processed and applied is the number of candidates left out.
    for (const auto& c : candidates) {
        // A candidate that fails (taken by another run, no fee) is left
        // out; the next run takes what is still due.
        auto r = apply_late_fee(db, *c.id, today);
        if (!r) continue;
        run.total_fees_applied += r->late_fee_amount;
        run.results.push_back(std::move(*r));
        ++run.applied;
    }
    return run;
}

Result<std::vector<Invoice>> list_reminder_candidates(db::Database& db, const std::string& today) {
    return read_candidates(db, kReminderCandidates, today);
}

// Ahead of the window before the due date, the answer is the window's first day: due 2025-03-31
// with 5 days gives 2025-03-26. From then on the offsets after the due date decide, picked by the
// number of reminders already recorded.
std::optional<std::string> next_reminder_date(const CompanySettings& s, const std::string& due_date,
                                              std::int32_t count_before, const std::string& today) {
    const auto due = dates::read_iso(due_date);
    const auto now = dates::read_iso(today);
    if (!due || !now) return std::nullopt;
    // Widened before the sign is turned, so even the smallest 32-bit value can be negated without
    // overflow.
    const auto window = dates::add_days(*due, -static_cast<long long>(s.reminder_days_before_due));
    if (*now < *due && *now < window) return dates::iso(window);
    const std::vector<int> offsets = reminder_offsets(s.reminder_days_after_due);
    // The reminder being recorded takes place count_before, so the next one is a place further.
    // With offsets 7, 14 and 30 and none recorded before, the next is 14 days after the due date.
    const std::size_t k = static_cast<std::size_t>(count_before) + 1;
    if (count_before < 0 || k >= offsets.size()) return std::nullopt;
    const auto next = dates::add_days(*due, offsets[k]);
    // A date already gone by is replaced by today: due 2025-03-01 plus 14 days is 2025-03-15, but
    // on 2025-03-20 the answer is 2025-03-20.
    return dates::iso(next > *now ? next : *now);
}

Result<ReminderResult> record_reminder(db::Database& db, std::int64_t invoice_id, const std::string& today,
                                       bool recheck) {
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<ReminderResult> {
        const Invoice inv = TRY(sales::load_invoice(db, invoice_id));
        const CompanySettings s = TRY(company::load_company_settings(db));
        // Uses the count as it was before this reminder. The update adds the one, so adding it
        // here too would skip an offset.
        const auto next = next_reminder_date(s, inv.due_date, inv.reminder_count, today);
        const std::int64_t changed = recheck ? TRY(g->execute(kRecordReminderRechecked, next, invoice_id, today))
                                             : TRY(g->execute(kRecordReminder, next, invoice_id));
        if (changed != 1)
            return fail(AppError::business_rule(fmt::format("Invoice {} no longer needs a reminder", invoice_id)));
        return ReminderResult{invoice_id, inv.invoice_number, inv.customer_name.value_or(""), true, kReminderRecorded};
    });
}

Result<ReminderRunResult> process_pending_reminders(db::Database& db, const std::string& today) {
    const CompanySettings s = TRY(company::load_company_settings(db));
    ReminderRunResult run;
    if (!s.reminder_enabled) return run;
    const auto candidates = TRY(list_reminder_candidates(db, today));
    run.processed = static_cast<std::int64_t>(candidates.size());
    // Unlike the late fee run, a failure here gets its own result with the error text, so sent and
    // failed add up to processed. Sent counts reminders recorded, as no mail goes out from this
    // loop.
    for (const auto& c : candidates) {
        auto r = record_reminder(db, *c.id, today, true);
        if (r) {
            ++run.sent;
            run.results.push_back(std::move(*r));
        } else {
            ++run.failed;
            run.results.push_back(
                ReminderResult{*c.id, c.invoice_number, c.customer_name.value_or(""), false, r.error().display()});
        }
    }
    return run;
}

}  // namespace corvanta::collections
