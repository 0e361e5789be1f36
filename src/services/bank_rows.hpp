#pragma once
// How bank accounts and bank transactions are read: the one statement head
// of each, and its row form. Stored enumeration texts read back leniently.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/banking.hpp"

#include <string_view>

namespace corvanta::banking {

// Followed by the caller's own WHERE and ORDER BY.
inline constexpr std::string_view kBankAccountSelect =
    "SELECT ba.id, ba.name, ba.institution_name, ba.account_type, ba.account_number_last4, ba.ledger_account_id, "
    "ba.current_balance, ba.last_synced_at, ba.is_active, ba.created_at, ba.updated_at, "
    "a.name AS ledger_account_name, a.account_number AS ledger_account_number "
    "FROM bank_accounts ba LEFT JOIN accounts a ON a.id = ba.ledger_account_id";

inline constexpr std::string_view kBankTransactionSelect =
    "SELECT bt.id, bt.bank_account_id, bt.transaction_id, bt.transaction_date, bt.post_date, bt.description, "
    "bt.original_description, bt.amount, bt.transaction_type, bt.category, bt.check_number, bt.memo, bt.payee, "
    "bt.reconciliation_status, bt.matched_journal_entry_id, bt.reconciled_at, bt.reconciled_by, "
    "bt.import_batch_id, bt.created_at, ba.name AS bank_account_name, je.entry_number AS matched_entry_number "
    "FROM bank_transactions bt LEFT JOIN bank_accounts ba ON ba.id = bt.bank_account_id "
    "LEFT JOIN journal_entries je ON je.id = bt.matched_journal_entry_id";

// "credit", "creditcard" and "credit_card" are one type; unknown texts are other.
BankAccountType bank_account_type_from_str(std::string_view stored);
// Unknown texts are unreconciled.
ReconciliationStatus reconciliation_status_from_str(std::string_view stored);

Result<BankAccount> bank_account_from_row(const db::Row& r);
Result<BankTransaction> bank_transaction_from_row(const db::Row& r);

}  // namespace corvanta::banking
