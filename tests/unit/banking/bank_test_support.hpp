/*
 * Gives banking tests short helpers that set up data through the real services and read the result
 * back with SQL. A test first makes a bank account, then imports rows built by row() into it and
 * posts entries with journal(); the ids returned tie these together. A helper whose service call
 * fails records a test failure and returns 0 or an empty result, so the test runs on and later
 * checks may fail as a consequence.
 */
#pragma once
// A fresh company file for banking tests: bank accounts, imported
// transactions and journal entries to match them with.
#include "services/banking/bank_accounts.hpp"
#include "services/banking/bank_statement_import.hpp"
#include "services/ledger/journal.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::test {

class BankTest : public LedgerTest {
protected:
    // A checking account linked to 1010 Checking Account.
    std::int64_t bank_account(const std::string& name = "Operating") {
        BankAccount a;
        a.name = name;
        // Every account made here shares ledger account 1010, so an entry on 1010 can belong to
        // any of them.
        a.ledger_account_id = account("1010");
        auto r = banking::create_bank_account(*db, a);
        EXPECT_TRUE(r) << r.error().display();
        return r ? *r->id : 0;
    }

    static ParsedTransaction row(std::string date, double amount, std::string description,
                                 std::optional<std::string> fitid = std::nullopt) {
        ParsedTransaction t;
        t.date = std::move(date);
        t.amount = Money::from_input(amount);
        t.description = std::move(description);
        t.transaction_id = std::move(fitid);
        return t;
    }

    BankImportResult import(std::int64_t account_id, const std::vector<ParsedTransaction>& rows) {
        auto r = banking::import_bank_transactions(*db, account_id, rows);
        EXPECT_TRUE(r) << r.error().display();
        return r.value_or(BankImportResult{});
    }

    // The id of the one transaction imported with this description.
    std::int64_t transaction(const std::string& description) {
        // The description must be unique in the test, or the row found is not certain.
        return value<std::int64_t>("SELECT id FROM bank_transactions WHERE description = ?1", description);
    }

    // A posted two-line entry: debit `debit_number`, credit `credit_number`.
    std::int64_t journal(const std::string& date, double amount, std::optional<std::string> description,
                         const std::string& debit_number = "1010", const std::string& credit_number = "4000") {
        // The counter gives each entry its own number, JE-T1, JE-T2 and so on, within one test.
        JournalEntry e = entry(fmt::format("JE-T{}", ++entries_), date,
                               {debit(account(debit_number), amount, 1), credit(account(credit_number), amount, 2)});
        e.description = std::move(description);
        auto id = ledger::post_journal_entry(*db, e);
        EXPECT_TRUE(id) << id.error().display();
        return id.value_or(0);
    }

    std::string state_of(std::int64_t transaction_id) {
        // Puts three columns in one text to compare: a row with no entry and no time reads
        // "unreconciled|-|-".
        return value<std::string>(
            "SELECT reconciliation_status || '|' || ifnull(matched_journal_entry_id, '-') || '|' || "
            "iif(reconciled_at IS NULL, '-', 'stamped') FROM bank_transactions WHERE id = ?1",
            transaction_id);
    }

private:
    int entries_ = 0;
};

}  // namespace corvanta::test
