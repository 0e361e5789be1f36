// Far pages of the bank transaction list are read from its other end over
// the count kept per account: every page, whichever end it is read from,
// must be the page the plain LIMIT/OFFSET read gives, before and after
// transactions move between accounts and go.
#include "services/banking/bank_transactions.hpp"
#include "unit/banking/bank_test_support.hpp"

#include <random>

namespace corvanta::test {
namespace {

class BankTransactionPagesTest : public BankTest {
protected:
    std::vector<std::int64_t> plain_page(const BankTransactionFilter& f, int page, int per_page) {
        std::vector<std::int64_t> ids;
        auto g = db->lock();
        auto r = g->query_each(
            "SELECT id FROM bank_transactions WHERE (?1 IS NULL OR bank_account_id = ?1) "
            "AND (?2 IS NULL OR reconciliation_status = ?2) ORDER BY transaction_date DESC, id DESC "
            "LIMIT ?3 OFFSET ?4",
            [&](const db::Row& row) -> Status {
                ids.push_back(TRY(row.get<std::int64_t>(0)));
                return {};
            },
            f.bank_account_id, f.reconciliation_status, std::int64_t{per_page}, std::int64_t{page - 1} * per_page);
        EXPECT_TRUE(r);
        return ids;
    }

    // Every page of each account's list, of every account's and of one
    // account's unreconciled ones, one past the end included.
    void expect_every_page_as_plain(const std::vector<std::int64_t>& accounts) {
        std::vector<BankTransactionFilter> filters(1);
        for (std::int64_t a : accounts) filters.push_back({.bank_account_id = a});
        filters.push_back({.bank_account_id = accounts[0], .reconciliation_status = "unreconciled"});
        const auto total = count("bank_transactions");
        for (auto f : filters) {
            for (int per_page : {7, 60}) {
                for (int page = 1; page <= total / per_page + 2; ++page) {
                    f.page = page;
                    f.per_page = per_page;
                    auto listed = banking::list_bank_transactions(*db, f);
                    ASSERT_TRUE(listed) << listed.error().message;
                    std::vector<std::int64_t> ids;
                    for (const auto& t : *listed) ids.push_back(*t.id);
                    ASSERT_EQ(ids, plain_page(f, page, per_page))
                        << "page " << page << " of " << per_page << ", account " << f.bank_account_id.value_or(0);
                }
            }
        }
    }

    void expect_counts_as_transactions() {
        auto g = db->lock();
        EXPECT_EQ(text_rows(g.connection(), "SELECT bank_account_id, transaction_count "
                                            "FROM bank_account_transaction_counts ORDER BY 1"),
                  text_rows(g.connection(), "SELECT bank_account_id, COUNT(*) FROM bank_transactions "
                                            "GROUP BY 1 ORDER BY 1"));
    }
};

TEST_F(BankTransactionPagesTest, EveryPageFromEitherEndIsThePlainPage) {
    const std::vector<std::int64_t> accounts{bank_account("Operating"), bank_account("Savings")};
    std::mt19937 rng(11);
    for (std::size_t k = 0; k < accounts.size(); ++k) {
        std::vector<ParsedTransaction> rows;
        const int count = 400 + 150 * static_cast<int>(k);
        rows.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            rows.push_back(row(fmt::format("2025-{:02}-{:02}", 1 + rng() % 12, 1 + rng() % 28), 1 + i % 90,
                               fmt::format("t{}-{}", k, i)));
        import(accounts[k], rows);
    }
    exec("UPDATE bank_transactions SET reconciliation_status = 'matched' WHERE id % 5 = 0;");
    expect_counts_as_transactions();
    expect_every_page_as_plain(accounts);

    // Transactions moved to the other account and deleted keep the counts,
    // and so the pages, right.
    exec(fmt::format("UPDATE bank_transactions SET bank_account_id = {} WHERE id % 6 = 1;"
                     "DELETE FROM bank_transactions WHERE id % 7 = 3;",
                     accounts[1]));
    expect_counts_as_transactions();
    expect_every_page_as_plain(accounts);

    // A file without the counts has them made when opened.
    exec("DROP TABLE bank_account_transaction_counts;");
    db.reset();
    auto d = company::open_company_file(dir.file("accounting.db"));
    ASSERT_TRUE(d) << d.error().message;
    db = *d;
    expect_counts_as_transactions();
}

}  // namespace
}  // namespace corvanta::test
