// Bank accounts, bank transactions, statement import, matching and
// reconciliation.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/banking/bank_accounts.hpp"
#include "services/banking/bank_import.hpp"
#include "services/banking/bank_matching.hpp"
#include "services/banking/bank_statement_import.hpp"
#include "services/banking/bank_transactions.hpp"

namespace corvanta::commands {

// Registers the bank commands, from accounts and transactions to import, matching and
// reconciliation. Each handler passes its arguments to the banking service, and all but the file
// parser work on the shared database. An import takes two calls: parse_bank_file turns text into
// rows, and import_bank_transactions stores the rows the caller sends for one account.
void register_bank_commands(CommandTable& t) {
    using db::Database;
    using I64 = std::int64_t;
    const auto db = state<Database>("db");
    // Seven commands share this argument: the payee and category updates, and the five that find,
    // match, reconcile, unmatch or exclude. get_bank_transaction reads "id" instead, so callers
    // must not swap the two names.
    const auto transaction_id = arg<I64>("transactionId");
    // Used by the import and the reconciliation summary; the commands on a single account read
    // "id".
    const auto bank_account_id = arg<I64>("bankAccountId");

    // ---- accounts
    t.add(command(
        "get_bank_accounts", Mode::Async, [](Database& d) { return banking::list_active_bank_accounts(d); }, db));
    t.add(command(
        "get_bank_account", Mode::Async, [](Database& d, I64 id) { return banking::load_bank_account(d, id); }, db,
        arg<I64>("id")));
    t.add(command(
        "create_bank_account", Mode::Async,
        [](Database& d, BankAccount a) { return banking::create_bank_account(d, a); }, db,
        arg<BankAccount>("account")));
    // No separate id is passed, so which account to change must come from the account object
    // itself.
    t.add(command(
        "update_bank_account", Mode::Async,
        [](Database& d, BankAccount a) { return banking::update_bank_account(d, a); }, db,
        arg<BankAccount>("account")));
    t.add(command(
        "delete_bank_account", Mode::Async, [](Database& d, I64 id) { return banking::delete_bank_account(d, id); }, db,
        arg<I64>("id")));

    // ---- transactions
    t.add(command(
        "get_bank_transactions", Mode::Async,
        [](Database& d, BankTransactionFilter f) { return banking::list_bank_transactions(d, f); }, db,
        arg<BankTransactionFilter>("filter")));
    t.add(command(
        "get_bank_transaction", Mode::Async, [](Database& d, I64 id) { return banking::load_bank_transaction(d, id); },
        db, arg<I64>("id")));
    t.add(command(
        "update_transaction_payee", Mode::Async,
        [](Database& d, I64 id, std::string payee) { return banking::set_transaction_payee(d, id, payee); }, db,
        transaction_id, arg<std::string>("payee")));
    // The descriptors after the handler follow its parameters in order: database, transaction,
    // category. Id and text differ in type here, but see match_bank_transaction, where two ids
    // stand side by side.
    t.add(command(
        "update_transaction_category", Mode::Async,
        [](Database& d, I64 id, std::string category) { return banking::set_transaction_category(d, id, category); },
        db, transaction_id, arg<std::string>("category")));

    // ---- import
    t.add(command(
        "parse_bank_file", Mode::Async,
        [](std::string content, std::string filename) { return banking::parse_bank_file(content, filename); },
        arg<std::string>("content"), arg<std::string>("filename")));
    // The rows come from the caller, not from an earlier parse kept here, so they may differ from
    // what parse_bank_file returned.
    t.add(command(
        "import_bank_transactions", Mode::Async,
        [](Database& d, I64 account, std::vector<ParsedTransaction> rows) {
            return banking::import_bank_transactions(d, account, rows);
        },
        db, bank_account_id, arg<std::vector<ParsedTransaction>>("transactions")));

    // ---- matching and reconciliation
    t.add(command(
        "find_transaction_matches", Mode::Async,
        [](Database& d, I64 id) { return banking::find_transaction_matches(d, id); }, db, transaction_id));
    // Both ids are plain 64-bit integers, so swapping them would still compile: the transaction
    // comes first, the journal entry second, in the handler and in the descriptors alike.
    t.add(command(
        "match_bank_transaction", Mode::Async,
        [](Database& d, I64 id, I64 entry) { return banking::match_bank_transaction(d, id, entry); }, db,
        transaction_id, arg<I64>("journalEntryId")));
    t.add(command(
        "reconcile_bank_transaction", Mode::Async,
        [](Database& d, I64 id) { return banking::reconcile_bank_transaction(d, id); }, db, transaction_id));
    t.add(command(
        "unmatch_bank_transaction", Mode::Async,
        [](Database& d, I64 id) { return banking::unmatch_bank_transaction(d, id); }, db, transaction_id));
    t.add(command(
        "exclude_bank_transaction", Mode::Async,
        [](Database& d, I64 id) { return banking::exclude_bank_transaction(d, id); }, db, transaction_id));
    // Takes an account, unlike the matching commands above, which each take a transaction.
    t.add(command(
        "get_reconciliation_summary", Mode::Async,
        [](Database& d, I64 account) { return banking::reconciliation_summary(d, account); }, db, bank_account_id));
}

}  // namespace corvanta::commands
