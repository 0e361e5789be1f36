/*
 * Turns database rows into bank account and bank transaction records. Values are taken by column
 * position, so a query has to select its columns in exactly the order read here. Two helpers turn
 * stored words into enum values regardless of case, and the row functions use them for the type
 * and status columns. A failed read ends the conversion with its error, so a half-filled record is
 * not returned.
 */
#include "services/bank_rows.hpp"

#include "db/helpers.hpp"

namespace corvanta::banking {

BankAccountType bank_account_type_from_str(std::string_view stored) {
    std::string t = db::to_lower_full(stored);
    // "CreditCard" is lowered to "creditcard" and caught here, as is "credit"; other words go to
    // the general lookup, with `other` as the fallback.
    if (t == "credit" || t == "creditcard") return BankAccountType::credit_card;
    return enum_from_stored(t, BankAccountType::other);
}

ReconciliationStatus reconciliation_status_from_str(std::string_view stored) {
    return enum_from_stored(db::to_lower_full(stored), ReconciliationStatus::unreconciled);
}

// Needs 13 columns, positions 0 to 12.
Result<BankAccount> bank_account_from_row(const db::Row& r) {
    BankAccount a;
    a.id = TRY(r.get<std::int64_t>(0));
    a.name = TRY(r.get<std::string>(1));
    a.institution_name = TRY(r.get<std::optional<std::string>>(2));
    // The view is used up within this statement, so nothing refers to the row's text later.
    a.account_type = bank_account_type_from_str(TRY(r.get<std::string_view>(3)));
    a.account_number_last4 = TRY(r.get<std::optional<std::string>>(4));
    a.ledger_account_id = TRY(r.get<std::int64_t>(5));
    a.current_balance = TRY(r.get<double>(6));
    a.last_synced_at = TRY(r.get<std::optional<std::string>>(7));
    a.is_active = TRY(r.flag(8));
    a.created_at = TRY(r.get<std::optional<std::string>>(9));
    a.updated_at = TRY(r.get<std::optional<std::string>>(10));
    a.ledger_account_name = TRY(r.get<std::optional<std::string>>(11));
    a.ledger_account_number = TRY(r.get<std::optional<std::string>>(12));
    return a;
}

// Needs 21 columns, positions 0 to 20; a column inserted midway shifts all reads after it.
Result<BankTransaction> bank_transaction_from_row(const db::Row& r) {
    using OptText = std::optional<std::string>;
    BankTransaction t;
    t.id = TRY(r.get<std::int64_t>(0));
    t.bank_account_id = TRY(r.get<std::int64_t>(1));
    t.transaction_id = TRY(r.get<OptText>(2));
    t.transaction_date = TRY(r.get<std::string>(3));
    t.post_date = TRY(r.get<OptText>(4));
    t.description = TRY(r.get<std::string>(5));
    t.original_description = TRY(r.get<OptText>(6));
    t.amount = TRY(r.get<double>(7));
    t.transaction_type = TRY(r.get<OptText>(8));
    t.category = TRY(r.get<OptText>(9));
    t.check_number = TRY(r.get<OptText>(10));
    t.memo = TRY(r.get<OptText>(11));
    t.payee = TRY(r.get<OptText>(12));
    t.reconciliation_status = reconciliation_status_from_str(TRY(r.get<std::string_view>(13)));
    t.matched_journal_entry_id = TRY(r.get<std::optional<std::int64_t>>(14));
    t.reconciled_at = TRY(r.get<OptText>(15));
    t.reconciled_by = TRY(r.get<OptText>(16));
    t.import_batch_id = TRY(r.get<OptText>(17));
    t.created_at = TRY(r.get<OptText>(18));
    t.bank_account_name = TRY(r.get<OptText>(19));
    t.matched_entry_number = TRY(r.get<OptText>(20));
    return t;
}

}  // namespace corvanta::banking
