#pragma once
// How bank accounts and bank transactions are read: the one statement head
// of each, followed by the caller's own WHERE and ORDER BY. Rows are read
// by column name through the records' declarations.
#include "db/record_rows.hpp"
#include "models/banking.hpp"

#include <string>

namespace corvanta::banking {

// An account with the name and number of its ledger account.
inline const std::string& bank_account_select() {
    static const std::string sql = "SELECT " + db::column_list<BankAccount>("ba") +
                                   ", a.name AS ledger_account_name, a.account_number AS ledger_account_number "
                                   "FROM bank_accounts ba LEFT JOIN accounts a ON a.id = ba.ledger_account_id";
    return sql;
}

// A transaction with its account's name and its matched entry's number.
inline const std::string& bank_transaction_select() {
    static const std::string sql = "SELECT " + db::column_list<BankTransaction>("bt") +
                                   ", ba.name AS bank_account_name, je.entry_number AS matched_entry_number "
                                   "FROM bank_transactions bt LEFT JOIN bank_accounts ba ON ba.id = bt.bank_account_id "
                                   "LEFT JOIN journal_entries je ON je.id = bt.matched_journal_entry_id";
    return sql;
}

}  // namespace corvanta::banking
