// A company file damaged on disk: the first statement that meets the
// damage marks it, and from then on nothing more is written into it while
// reads still answer.
#include "db/transaction.hpp"
#include "services/ledger/journal.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

using namespace corvanta;

namespace {

class DamagedFileTest : public test::LedgerTest {
protected:
    std::string bytes() {
        std::ifstream in(dir.file("accounting.db"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Overwrites the start of each page (its header and cell pointers).
    void garble(const std::vector<std::int64_t>& pages, std::int64_t page_size) {
        std::fstream f(dir.file("accounting.db"), std::ios::binary | std::ios::in | std::ios::out);
        const std::string junk(256, '\xA5');
        for (std::int64_t p : pages) {
            f.seekp((p - 1) * page_size);
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
        ASSERT_TRUE(f.good());
    }
};

TEST_F(DamagedFileTest, OnceAStatementFindsTheDamageNothingIsWritten) {
    {
        // Enough lines for the journal's lines to span many pages.
        auto g = db->lock();
        ASSERT_TRUE(db::with_transaction(g.connection(), [&]() -> Status {
            for (int i = 0; i < 3000; ++i)
                TRY(ledger::post_journal_entry(*db, entry(fmt::format("JE-{}", i), "2025-03-01",
                                                          {debit(account("6200"), 10), credit(account("1010"), 10)})));
            return {};
        }));
    }
    std::vector<std::int64_t> leaves;
    {
        auto g = db->lock();
        auto r = g->query_all(
            "SELECT pageno FROM dbstat WHERE name = 'journal_entry_lines' AND pagetype = 'leaf' ORDER BY pageno",
            [](const db::Row& row) { return row.get<std::int64_t>(0); });
        ASSERT_TRUE(r) << r.error().message;
        leaves = std::move(*r);
    }
    ASSERT_GT(leaves.size(), 20u);
    const auto page_size = value<std::int64_t>("PRAGMA page_size");
    db.reset();  // closed: the log is folded into the file
    garble({leaves[leaves.size() / 2], leaves[leaves.size() / 2 + 1], leaves[leaves.size() / 2 + 2]}, page_size);
    const std::string damaged = bytes();

    // Start-up reads nothing of the journal's lines and succeeds.
    auto reopened = company::open_company_file(dir.file("accounting.db"));
    ASSERT_TRUE(reopened) << reopened.error().message;
    db = *reopened;
    {
        auto g = db->lock();
        EXPECT_FALSE(g->is_damaged());
        auto read = g->query_value<double>("SELECT SUM(debit_amount) FROM journal_entry_lines");
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().display(), "Database error: database disk image is malformed");
        EXPECT_TRUE(db::is_damaged_file(read.error()));
        EXPECT_TRUE(g->is_damaged());
    }

    const std::string refused = "Database error: the company file is damaged; restore it from a backup";
    Reply posting = call("create_journal_entry", R"({"entry": {"entry_number": "JE-NEW", "entry_date": "2025-04-01",
        "lines": [{"account_id": 23, "debit_amount": 5}, {"account_id": 2, "credit_amount": 5}]}})");
    EXPECT_EQ(posting.text, refused);
    EXPECT_EQ(call("create_account", R"({"account": {"account_number": "6250", "name": "Storage",
        "account_type_id": 15}})")
                  .text,
              refused);
    {
        auto g = db->lock();
        auto batch = g->execute_batch("UPDATE company_settings SET company_name = 'x'");
        ASSERT_FALSE(batch);
        EXPECT_EQ(batch.error().display(), refused);
        auto savepoint = g->execute("SAVEPOINT s");
        ASSERT_FALSE(savepoint);
        EXPECT_EQ(savepoint.error().display(), refused);
    }
    // Reads that miss the damaged pages still answer.
    EXPECT_EQ(call_ok("get_accounts").size(), 30u);
    EXPECT_EQ(call_ok("get_company_settings")["company_name"], "My Company");

    dispatcher.reset();
    states.reset();
    db.reset();  // closed: nothing was left to fold in
    EXPECT_TRUE(bytes() == damaged);
}

}  // namespace
