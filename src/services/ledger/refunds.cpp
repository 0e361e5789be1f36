// The refund entry of a voided invoice or bill.
#include "services/ledger/refunds.hpp"

#include "core/dates.hpp"
#include "services/common/validators.hpp"
#include "services/ledger/fixed_accounts.hpp"
#include "services/ledger/journal.hpp"

#include <fmt/format.h>

#include <utility>

namespace corvanta::ledger {

namespace {

struct AccountNet {
    std::string account_number;
    Money debit, credit;
};

void add_to(std::vector<std::pair<std::int64_t, Money>>& through, std::int64_t account, Money amount) {
    for (auto& [id, sum] : through)
        if (id == account) {
            sum += amount;
            return;
        }
    through.emplace_back(account, amount);
}

}  // namespace

Result<std::int64_t> post_refund_entry(db::Database& db, const Refund& refund) {
    const std::int64_t party = TRY(find_account_id_by_number(db, refund.party_account));
    std::vector<std::pair<std::int64_t, Money>> through;  // cash account, amount back through it
    Money found;
    {
        auto g = db.lock();
        for (std::int64_t payment : refund.payment_ids) {
            auto nets = TRY(g->query_all(
                "SELECT a.account_number, MONEY_SUM(l.debit_amount) / 1e6, MONEY_SUM(l.credit_amount) / 1e6 "
                "FROM journal_entries e JOIN journal_entry_lines l ON l.journal_entry_id = e.id "
                "JOIN accounts a ON a.id = l.account_id "
                "WHERE e.source_type = ?1 AND e.source_id = ?2 AND l.account_id <> ?3 "
                "GROUP BY l.account_id ORDER BY MIN(l.id)",
                [](const db::Row& r) -> Result<AccountNet> {
                    return AccountNet{TRY(r.get<std::string>(0)), TRY(r.get<Money>(1)), TRY(r.get<Money>(2))};
                },
                refund.payment_source_type, payment, party));
            for (const auto& n : nets) {
                const Money moved = refund.cash_side == CashSide::Debited ? n.debit - n.credit : n.credit - n.debit;
                // Only into an account still in use: one deactivated since
                // is "Account {} not found", as every posting finds it.
                add_to(through, TRY(find_account_id_by_number(db, n.account_number)), moved);
                found += moved;
            }
        }
    }
    if (found != refund.amount)
        add_to(through, TRY(find_account_id_by_number(db, fixed_accounts::kChecking)), refund.amount - found);

    JournalEntry e = service_entry(refund.entry_date, refund.description, "refund", refund.document_id);
    auto line = [&](std::int64_t account, Money debit, Money credit) {
        e.lines.push_back(
            entry_line(account, refund.description, debit, credit, static_cast<std::int32_t>(e.lines.size() + 1)));
    };
    // The cash goes back the other way round from the payments: out where
    // they brought it in, in where they paid it out.
    auto cash_lines = [&](bool back_as_debit) {
        for (const auto& [account, amount] : through) {
            if (amount.is_zero()) continue;
            const bool debit = back_as_debit == (amount.sign() > 0);
            line(account, debit ? amount.abs() : Money{}, debit ? Money{} : amount.abs());
        }
    };
    if (refund.cash_side == CashSide::Debited) {
        line(party, refund.amount, Money{});
        cash_lines(false);
    } else {
        cash_lines(true);
        line(party, Money{}, refund.amount);
    }
    return post_journal_entry(db, e, EntryNumber::Generated);
}

Status check_refund_date(std::string_view refund_date, std::string_view document_date, std::string_view document,
                         const std::optional<std::string>& last_payment_date) {
    TRY(common::validate_date(refund_date, "Refund date"));
    // All are "YYYY-MM-DD", so the text order is the calendar's; a stored
    // date that is no date cannot be compared.
    if (dates::read_iso(document_date) && refund_date < document_date)
        return fail(AppError::validation(fmt::format("Refund date cannot be before the {} date", document)));
    if (last_payment_date && dates::read_iso(*last_payment_date) && refund_date < *last_payment_date)
        return fail(AppError::validation(fmt::format(
            "Refund date cannot be before {}, the date of the last payment it returns", *last_payment_date)));
    return {};
}

}  // namespace corvanta::ledger
