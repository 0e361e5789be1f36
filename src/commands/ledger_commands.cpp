// The chart of accounts, the journal and the trial balance.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/common/validators.hpp"
#include "services/ledger/accounts.hpp"
#include "services/ledger/journal.hpp"
#include "services/ledger/trial_balance.hpp"

namespace corvanta::commands {

// Accounts, journal entries and the trial balance share the database state and reach the ledger
// service through thin lambdas. Journal entries can be loaded, listed and created, and no update
// or delete is registered for them here. The trial balance is the one command that checks its
// input before calling the service.
void register_ledger_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");

    // Calls list_active_accounts, so the general command name should not be read as a promise of
    // every account.
    t.add(command("get_accounts", Mode::Async, [](Database& d) { return ledger::list_active_accounts(d); }, db));
    t.add(command(
        "get_account", Mode::Async, [](Database& d, std::int64_t id) { return ledger::load_account(d, id); }, db,
        arg<std::int64_t>("id")));
    t.add(command(
        "create_account", Mode::Async, [](Database& d, Account a) { return ledger::create_account(d, a); }, db,
        arg<Account>("account")));
    t.add(command(
        "update_account", Mode::Async, [](Database& d, Account a) { return ledger::update_account(d, a); }, db,
        arg<Account>("account")));
    t.add(command("get_account_types", Mode::Async, [](Database& d) { return ledger::list_account_types(d); }, db));
    t.add(command(
        "get_journal_entry", Mode::Async,
        [](Database& d, std::int64_t id) { return ledger::load_journal_entry(d, id); }, db, arg<std::int64_t>("id")));
    t.add(command(
        "get_journal_entries", Mode::Async,
        [](Database& d, JournalEntryFilter f) { return ledger::list_journal_entries(d, f); }, db,
        arg<JournalEntryFilter>("filter")));
    t.add(command(
        "create_journal_entry", Mode::Async,
        [](Database& d, JournalEntry e) { return ledger::create_journal_entry(d, e); }, db,
        arg<JournalEntry>("entry")));
    t.add(command(
        "get_trial_balance", Mode::Async,
        [](Database& d, std::string as_of) -> Result<TrialBalance> {
            // Checked before the report is built: a bad date returns its error here and
            // trial_balance is not called. The second argument is the label for the date being
            // checked.
            TRY(common::validate_date(as_of, "As of date"));
            return ledger::trial_balance(d, as_of);
        },
        db, arg<std::string>("asOfDate")));
}

}  // namespace corvanta::commands
