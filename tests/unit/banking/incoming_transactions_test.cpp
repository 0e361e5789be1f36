// Statement files and the bank feed store their transactions through one
// insert and one duplicate test: each source's row keeps every column it
// gives, and a transaction either source stored is held for the other.
#include "services/banking/simplefin_format.hpp"
#include "services/banking/simplefin_import.hpp"
#include "services/banking/simplefin_store.hpp"
#include "unit/banking/bank_test_support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace corvanta;

namespace {

using Columns = std::map<std::string, std::string>;

class IncomingTransactions : public test::BankTest {
protected:
    // Every column of the table (read from the file's schema, so a column
    // added later is seen too) by name, for the account's rows in insert
    // order: the id left out, the creation stamp only as stamped or not.
    std::vector<Columns> stored(std::int64_t bank) {
        auto g = db->lock();
        const auto names =
            test::text_rows(g.connection(), "SELECT name FROM pragma_table_info('bank_transactions') ORDER BY cid");
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < names.size(); ++i) sql += (i ? ", " : "") + names[i][0];
        sql += " FROM bank_transactions WHERE bank_account_id = " + std::to_string(bank) + " ORDER BY id";
        std::vector<Columns> out;
        for (const auto& values : test::text_rows(g.connection(), sql)) {
            Columns row;
            for (std::size_t i = 0; i < names.size(); ++i) row[names[i][0]] = values[i];
            row.erase("id");
            if (row["created_at"] != "NULL") row["created_at"] = "stamped";
            out.push_back(std::move(row));
        }
        return out;
    }

    SimplefinSyncResult feed(std::int64_t bank, const std::string& transactions) {
        SimplefinAccountMapping m;
        m.simplefin_account_id = "ACT-" + std::to_string(bank);
        m.simplefin_account_name = "Feed";
        m.bank_account_id = bank;
        m.is_active = true;
        auto id = banking::create_simplefin_mapping(*db, m);
        EXPECT_TRUE(id) << id.error().display();
        m.id = id.value_or(0);
        auto set = banking::simplefin_account_set_from_json(
            R"({"accounts":[{"id":")" + m.simplefin_account_id +
            R"(","name":"N","currency":"USD","balance":"1.00","balance-date":1700000000,"transactions":[)" +
            transactions + "]}]}");
        EXPECT_TRUE(set) << set.error();
        return banking::import_simplefin_transactions(*db, set.value_or(SimplefinAccountSet{}), {m});
    }
};

TEST_F(IncomingTransactions, AStatementRowAndAFeedRowOfOneTransactionEachKeepTheirColumns) {
    const std::int64_t checking = bank_account("Checking");
    const std::int64_t card = bank_account("Card");

    ParsedTransaction paper = row("2023-11-14", -12.50, "Cafe", "F1");
    paper.transaction_type = "DEBIT";
    paper.check_number = "7";
    paper.memo = "lunch";
    const BankImportResult from_file = import(checking, {paper});
    EXPECT_EQ(from_file.imported, 1);

    const std::string feed_row =
        R"({"id":"F1","posted":1700000000,"transacted_at":1699900000,"amount":"-12.50","description":"Cafe",)"
        R"("payee":"Cafe Co","memo":"lunch"})";
    const SimplefinSyncResult from_feed = feed(card, feed_row);
    EXPECT_EQ(from_feed.transactions_imported, 1);
    EXPECT_TRUE(from_feed.errors.empty());

    const Columns file_columns{
        {"bank_account_id", std::to_string(checking)},
        {"transaction_id", "F1"},
        {"transaction_date", "2023-11-14"},
        {"post_date", "NULL"},
        {"description", "Cafe"},
        {"original_description", "Cafe"},
        {"amount", "-12.5"},
        {"transaction_type", "DEBIT"},
        {"category", "NULL"},
        {"check_number", "7"},
        {"memo", "lunch"},
        {"payee", "NULL"},
        {"reconciliation_status", "unreconciled"},
        {"matched_journal_entry_id", "NULL"},
        {"reconciled_at", "NULL"},
        {"reconciled_by", "NULL"},
        {"import_batch_id", from_file.batch_id},
        {"created_at", "stamped"},
        {"updated_at", "NULL"},
    };
    EXPECT_EQ(stored(checking), std::vector<Columns>{file_columns});

    auto feed_rows = stored(card);
    ASSERT_EQ(feed_rows.size(), 1u);
    // The feed's own batch, one per account and run.
    EXPECT_EQ(feed_rows[0]["import_batch_id"].size(), 36u);
    EXPECT_NE(feed_rows[0]["import_batch_id"], from_file.batch_id);
    feed_rows[0].erase("import_batch_id");
    const Columns feed_columns{
        {"bank_account_id", std::to_string(card)},
        {"transaction_id", "F1"},
        {"transaction_date", "2023-11-13"},  // the day it was made, before the day it posted
        {"post_date", "2023-11-14"},
        {"description", "Cafe"},
        {"original_description", "Cafe"},
        {"amount", "-12.5"},
        {"transaction_type", "DEBIT"},
        {"category", "NULL"},
        {"check_number", "NULL"},
        {"memo", "lunch"},
        {"payee", "Cafe Co"},
        {"reconciliation_status", "unreconciled"},
        {"matched_journal_entry_id", "NULL"},
        {"reconciled_at", "NULL"},
        {"reconciled_by", "NULL"},
        {"created_at", "stamped"},
        {"updated_at", "NULL"},
    };
    EXPECT_EQ(feed_rows, std::vector<Columns>{feed_columns});

    // One duplicate test for both: what the file stored the feed skips, and
    // the other way round; nothing new is written.
    const SimplefinSyncResult again = feed(checking, feed_row);
    EXPECT_EQ(again.transactions_imported, 0);
    EXPECT_EQ(again.transactions_skipped, 1);
    const BankImportResult refiled = import(card, {paper});
    EXPECT_EQ(refiled.imported, 0);
    EXPECT_EQ(refiled.duplicates_skipped, 1);
    EXPECT_EQ(count("bank_transactions"), 2);
}

}  // namespace
