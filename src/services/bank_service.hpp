#pragma once
// Banking: bank accounts linked to ledger accounts, their transactions,
// statement import, matching to journal entries and the reconciliation
// states. Nothing here posts to the ledger; reconciliation changes only
// the bank transaction.
//
// Every operation takes the re-entrant database lock itself; the writes
// that belong together (an import with its account stamp, a change with its
// audit row) run in one transaction, joined when the caller has one open.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/banking.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::banking {

// ---- bank accounts ------------------------------------------------------------
// "Account name cannot be empty", "Institution name cannot be blank".
Status validate_bank_account(const BankAccount& account);
// Inactive accounts too; "Bank account {} not found" for any failure.
Result<BankAccount> load_bank_account(db::Database& db, std::int64_t id);
// The active accounts by name, byte-wise.
Result<std::vector<BankAccount>> list_active_bank_accounts(db::Database& db);
Result<BankAccount> create_bank_account(db::Database& db, const BankAccount& account);
// The bare "Bank account ID required" without an id.
Result<BankAccount> update_bank_account(db::Database& db, const BankAccount& account);
// Deactivates; the row, its transactions and mappings stay.
Status delete_bank_account(db::Database& db, std::int64_t id);

// ---- bank transactions -----------------------------------------------------------
// "Bank transaction {} not found" for any failure.
Result<BankTransaction> load_bank_transaction(db::Database& db, std::int64_t id);
// One page, newest date first, then the newest row.
Result<std::vector<BankTransaction>> list_bank_transactions(db::Database& db, const BankTransactionFilter& filter);
// An unknown id changes nothing and is no error.
Status set_transaction_payee(db::Database& db, std::int64_t transaction_id, std::string_view payee);
Status set_transaction_category(db::Database& db, std::int64_t transaction_id, std::string_view category);

// ---- import ----------------------------------------------------------------------
// Stores every transaction the account does not hold yet, as unreconciled
// rows under one new batch id, and stamps the account: all or nothing. A
// transaction with an id is a duplicate when the account holds that id;
// one without is a duplicate while the account holds as many rows of its
// date, amount and description as the call has shown so far.
Result<BankImportResult> import_bank_transactions(db::Database& db, std::int64_t bank_account_id,
                                                  const std::vector<ParsedTransaction>& transactions);

// ---- matching ----------------------------------------------------------------------
// One journal line in the week around a bank transaction.
struct MatchCandidate {
    std::int64_t journal_entry_id = 0;
    std::string entry_date;
    std::optional<std::string> description;
    double debit_amount = 0;
    double credit_amount = 0;
};

// The bank side as scoring reads it.
struct MatchTarget {
    std::int64_t transaction_id = 0;
    std::string date;
    std::string description;
    double amount = 0;
};

// The candidate's score and reasons, or nothing when it scores below 0.3
// or has no amount on the side that pairs with the bank line (debits for
// money in, credits for money out).
std::optional<TransactionMatch> score_match(const MatchTarget& target, const MatchCandidate& candidate);
// The ten best of candidates given nearest date first; equal scores keep
// that order.
std::vector<TransactionMatch> best_matches(const MatchTarget& target, const std::vector<MatchCandidate>& candidates);
// Unclaimed journal lines within seven days, scored.
Result<std::vector<TransactionMatch>> find_transaction_matches(db::Database& db, std::int64_t transaction_id);

// ---- reconciliation states ----------------------------------------------------------
// Each moves from any state; an unknown transaction id changes nothing.
Status match_bank_transaction(db::Database& db, std::int64_t transaction_id, std::int64_t journal_entry_id);
Status reconcile_bank_transaction(db::Database& db, std::int64_t transaction_id);
Status unmatch_bank_transaction(db::Database& db, std::int64_t transaction_id);
Status exclude_bank_transaction(db::Database& db, std::int64_t transaction_id);
// Counts by stored state and the unreconciled sum, read together.
Result<ReconciliationSummary> reconciliation_summary(db::Database& db, std::int64_t bank_account_id);

// ---- company file -------------------------------------------------------------------
// The index that lets matching tell claimed entries quickly; made when
// missing (it is not part of the schema version).
Status ensure_bank_indexes(db::Database& db);

}  // namespace corvanta::banking

namespace corvanta::json {

template <>
struct RecordTraits<banking::MatchCandidate> {
    static constexpr std::string_view name = "MatchCandidate";
    static const auto& fields() {
        using C = banking::MatchCandidate;
        static const auto f = make_fields(
            field("journal_entry_id", &C::journal_entry_id), field("entry_date", &C::entry_date),
            field("description", &C::description), field("debit_amount", &C::debit_amount),
            field("credit_amount", &C::credit_amount));
        return f;
    }
};

}  // namespace corvanta::json
