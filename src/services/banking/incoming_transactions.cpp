// The duplicate test and the insert that statement files and the bank feed
// share.
#include "services/banking/incoming_transactions.hpp"

#include "db/record_rows.hpp"

namespace corvanta::banking {

namespace {

// What an import gives a row; its category, match and reconciliation
// stamps are later writes', its creation stamp the database's.
const db::WrittenColumns<BankTransaction> kBankTransactionWritten({"id", "category", "matched_journal_entry_id",
                                                                   "reconciled_at", "reconciled_by", "created_at"});
const std::string kInsert = kBankTransactionWritten.insert_into("bank_transactions");

Result<bool> is_held(db::Connection& c, const HeldTest& t) {
    if (t.transaction_id) {
        // "+" keeps the engine on the transaction-id index: the account's
        // own index would walk all its rows per lookup.
        auto held = TRY(c.query_optional(
            "SELECT 1 FROM bank_transactions WHERE transaction_id = ?2 AND +bank_account_id = ?1",
            [](const db::Row& r) { return r.get<std::int64_t>(0); }, t.bank_account_id, *t.transaction_id));
        return held.has_value();
    }
    const auto like = TRY(c.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM bank_transactions WHERE transaction_date = ?2 AND +bank_account_id = ?1 "
        "AND amount = ?3 AND description = ?4",
        t.bank_account_id, t.date, t.amount, t.description));
    return like >= t.nth;
}

}  // namespace

Result<Incoming> store_unless_held(db::Connection& c, const HeldTest& test,
                                   const std::function<Result<BankTransaction>()>& make) {
    if (TRY(is_held(c, test))) return Incoming::held;
    const BankTransaction row = TRY(make());
    TRY(kBankTransactionWritten.execute(c, kInsert, row));
    return Incoming::stored;
}

}  // namespace corvanta::banking
