#pragma once
// A new company file for ledger tests, with the seeded chart, and a few
// readers of what the journal holds.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "models/ledger.hpp"
#include "services/company/company_file.hpp"
#include "services/ledger/trial_balance.hpp"
#include "services/purchases/bill_service.hpp"
#include "support/company_template.hpp"
#include "unit/books_state.hpp"
#include "unit/db_test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::test {

class LedgerTest : public ::testing::Test {
protected:
    // A copy of a new company file, opened as the program opens it.
    void SetUp() override {
        copy_company_template(CompanyTemplate::opened, dir.file("accounting.db"));
        auto d = company::open_company_file(dir.file("accounting.db"));
        ASSERT_TRUE(d) << d.error().message;
        db = *d;
    }

    // Runs SQL that must work (test set-up); gives the last inserted id.
    std::int64_t exec(const std::string& sql) {
        auto g = db->lock();
        auto r = g->execute_batch(sql);
        EXPECT_TRUE(r) << r.error().message << " in " << sql;
        return g->last_insert_rowid();
    }
    template <typename T, typename... A>
    T value(const std::string& sql, const A&... args) {
        auto g = db->lock();
        auto r = g->query_value<T>(sql, args...);
        EXPECT_TRUE(r) << r.error().message << " in " << sql;
        return r.value_or(T{});
    }
    std::int64_t count(const std::string& table) { return value<std::int64_t>("SELECT COUNT(*) FROM " + table); }
    // "table|record id|action|old values|new values" per audit row, oldest
    // first; NULL for absent values.
    std::vector<std::string> audit_rows() {
        auto g = db->lock();
        auto r =
            g->query_all("SELECT table_name || '|' || record_id || '|' || action || '|' || "
                         "ifnull(old_values, 'NULL') || '|' || ifnull(new_values, 'NULL') FROM audit_log ORDER BY id",
                         [](const db::Row& row) { return row.get<std::string>(0); });
        EXPECT_TRUE(r);
        return r.value_or(std::vector<std::string>{});
    }

    // The seeded chart keeps ids 1 to 30; tests name accounts by number.
    std::int64_t account(const std::string& number) {
        return value<std::int64_t>("SELECT id FROM accounts WHERE account_number = ?1", number);
    }
    double balance(const std::string& number) {
        return value<double>("SELECT current_balance FROM accounts WHERE account_number = ?1", number);
    }
    // The same to the cent, for exact comparisons of money.
    Money balance_cents(const std::string& number) {
        return value<Money>("SELECT current_balance FROM accounts WHERE account_number = ?1", number);
    }
    // What an entry posts to an account on one side ("debit_amount" or
    // "credit_amount"), summed exactly.
    Money posted(std::int64_t entry, const std::string& number, std::string_view side) {
        return value<Money>(fmt::format("SELECT MONEY_SUM(l.{}) / 1e6 FROM journal_entry_lines l JOIN accounts a ON "
                                        "a.id = l.account_id WHERE l.journal_entry_id = ?1 AND a.account_number = ?2",
                                        side),
                            entry, number);
    }
    void deactivate(const std::string& number) {
        auto g = db->lock();
        ASSERT_TRUE(g->execute("UPDATE accounts SET is_active = 0 WHERE account_number = ?1", number));
    }

    static JournalEntryLine debit(std::int64_t account, double amount, std::int32_t order = 0) {
        JournalEntryLine l;
        l.account_id = account;
        l.debit_amount = Money::from_input(amount);
        l.line_order = order;
        return l;
    }
    static JournalEntryLine credit(std::int64_t account, double amount, std::int32_t order = 0) {
        JournalEntryLine l;
        l.account_id = account;
        l.credit_amount = Money::from_input(amount);
        l.line_order = order;
        return l;
    }
    // An entry as a file from before whole cents may hold it (a fraction of
    // a cent, sides apart by less than one): written by SQL, as the journal
    // refuses it now. Gives the entry's id.
    struct OldLine {
        std::int64_t account;
        double debit, credit;
    };
    std::int64_t old_entry(const std::string& number, const std::string& date, const std::vector<OldLine>& lines,
                           bool posted = true, const std::optional<std::string>& description = "Entry") {
        auto g = db->lock();
        EXPECT_TRUE(g->execute("INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
                               "VALUES (?1, ?2, ?3, ?4)",
                               number, date, description, posted ? 1 : 0));
        const std::int64_t id = g->last_insert_rowid();
        int order = 0;
        for (const auto& l : lines)
            EXPECT_TRUE(g->execute("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
                                   "credit_amount, line_order) VALUES (?1, ?2, ?3, ?4, ?5)",
                                   id, l.account, l.debit, l.credit, order++));
        return id;
    }
    static JournalEntry entry(std::string number, std::string date, std::vector<JournalEntryLine> lines) {
        JournalEntry e;
        e.entry_number = std::move(number);
        e.entry_date = std::move(date);
        e.is_posted = true;
        e.lines = std::move(lines);
        return e;
    }

    // "account:debit:credit" per line of the entry, in line order.
    std::vector<std::string> lines_of(std::int64_t entry_id) {
        auto g = db->lock();
        auto r = g->query_all(
            "SELECT a.account_number || ':' || printf('%.2f', l.debit_amount) || ':' || "
            "printf('%.2f', l.credit_amount) FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
            "WHERE l.journal_entry_id = ?1 ORDER BY l.line_order, l.id",
            [](const db::Row& row) { return row.get<std::string>(0); }, entry_id);
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(std::vector<std::string>{});
    }

    // The trial balance as the straightforward grouped query over the
    // journal lines gives it: the oracle of the day totals.
    std::vector<TrialBalanceEntry> direct_trial_balance(const std::string& as_of) {
        auto g = db->lock();
        auto r = g->query_all(
            "SELECT a.account_number, a.name AS account_name, at.normal_balance, "
            "MONEY_SUM(jel.debit_amount) AS debits, MONEY_SUM(jel.credit_amount) AS credits "
            "FROM accounts a LEFT JOIN account_types at ON a.account_type_id = at.id "
            "LEFT JOIN journal_entry_lines jel ON jel.account_id = a.id "
            "LEFT JOIN journal_entries je ON je.id = jel.journal_entry_id "
            "WHERE a.is_active = 1 AND (je.entry_date <= ?1 OR je.entry_date IS NULL) GROUP BY a.id "
            "HAVING SUM(jel.debit_amount) > 0 OR SUM(jel.credit_amount) > 0 ORDER BY a.account_number",
            [](const db::Row& row) { return ledger::trial_balance_line_from_row(row); }, as_of);
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(std::vector<TrialBalanceEntry>{});
    }

    // ---- bills as purchases stores them --------------------------------
    struct BillLine {
        std::string account_number;
        double amount;
    };
    std::int64_t vendor(const std::string& name) {
        auto g = db->lock();
        EXPECT_TRUE(g->execute("INSERT INTO vendors (company_name) VALUES (?1)", name));
        return g->last_insert_rowid();
    }
    // A bill with its lines; balance_due starts at the total.
    std::int64_t insert_bill(std::int64_t vendor_id, const std::string& number, const std::string& date, double total,
                             const std::vector<BillLine>& lines) {
        auto g = db->lock();
        EXPECT_TRUE(g->execute("INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, total, balance_due) "
                               "VALUES (?1, ?2, ?3, ?3, ?4, ?4)",
                               number, vendor_id, date, total));
        std::int64_t id = g->last_insert_rowid();
        write_bill_lines(id, lines);
        return id;
    }
    void write_bill_lines(std::int64_t bill_id, const std::vector<BillLine>& lines) {
        auto g = db->lock();
        EXPECT_TRUE(g->execute("DELETE FROM bill_line_items WHERE bill_id = ?1", bill_id));
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(
                g->execute("INSERT INTO bill_line_items (bill_id, account_id, description, line_total, line_order) "
                           "VALUES (?1, (SELECT id FROM accounts WHERE account_number = ?2), ?3, ?4, ?5)",
                           bill_id, lines[i].account_number, "Item " + std::to_string(i + 1), lines[i].amount,
                           static_cast<int>(i)));
    }
    // The stored bill as purchases reads it.
    Bill load_bill(std::int64_t id) {
        auto b = purchases::load_bill(*db, id);
        EXPECT_TRUE(b) << b.error().message;
        return b.value_or(Bill{});
    }

    // One call through the real command table, as the page makes it.
    Reply call(const std::string& command, const std::string& args = "{}") {
        if (!dispatcher) {
            dispatcher = std::make_unique<Dispatcher>(commands::build_command_table());
            states = std::make_shared<States>();
            states->manage<db::Database>(db);
        }
        return call_blocking(*dispatcher, command, json::Value::parse(args), states);
    }
    json::Value call_ok(const std::string& command, const std::string& args = "{}") {
        Reply r = call(command, args);
        EXPECT_TRUE(r.ok) << command << ": " << r.text;
        return r.ok ? json::Value::parse(r.text) : json::Value();
    }

    // Calls a command that must be refused with `text` (its display text),
    // and finds the books as they were.
    void expect_refused(const std::string& command, const std::string& args, const std::string& text) {
        const BooksState before = books_state(*db);
        Reply r = call(command, args);
        EXPECT_FALSE(r.ok) << command << " " << args << " answered " << r.text;
        EXPECT_EQ(r.text, text) << command << " " << args;
        SCOPED_TRACE(command + " " + args + " changed the books");
        expect_same_books(books_state(*db), before);
    }

    TempDir dir;
    std::shared_ptr<db::Database> db;
    std::shared_ptr<States> states;
    std::unique_ptr<Dispatcher> dispatcher;
};

}  // namespace corvanta::test
