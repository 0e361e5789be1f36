// Far pages of the journal list are read from its other end: every page,
// whichever end it is read from, must be the page the plain LIMIT/OFFSET
// read gives, under each filter, before and after entries move and go.
#include "services/ledger/journal.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>

#include <random>

namespace corvanta::test {
namespace {

class JournalPagesTest : public LedgerTest {
protected:
    // `n` entries over about a year, several a day, posted or not, in an
    // order that is not the list's.
    void make_entries(int n) {
        std::mt19937 rng(7);
        std::string sql = "BEGIN;";
        for (int i = 0; i < n; ++i) {
            const int day = static_cast<int>(rng() % 360);
            const char* posted = rng() % 2 ? "1" : "0";
            sql += fmt::format("INSERT INTO journal_entries (entry_number, entry_date, is_posted) "
                               "VALUES ('T-{}', date('2025-01-01', '+{} days'), {});",
                               i, day, posted);
        }
        exec(sql + "COMMIT;");
    }

    std::vector<std::int64_t> plain_page(const JournalEntryFilter& f, int page, int per_page) {
        std::vector<std::int64_t> ids;
        auto g = db->lock();
        std::optional<std::int64_t> posted;
        if (f.is_posted) posted = *f.is_posted ? 1 : 0;
        auto r = g->query_each(
            "SELECT id FROM journal_entries WHERE (?1 IS NULL OR entry_date >= ?1) AND (?2 IS NULL OR entry_date <= ?2) "
            "AND (?3 IS NULL OR is_posted = ?3) ORDER BY entry_date DESC, id DESC LIMIT ?4 OFFSET ?5",
            [&](const db::Row& row) -> Status {
                ids.push_back(TRY(row.get<std::int64_t>(0)));
                return {};
            },
            f.date_from, f.date_to, posted, std::int64_t{per_page}, std::int64_t{page - 1} * per_page);
        EXPECT_TRUE(r);
        return ids;
    }

    // Every page of every filter, one past the end included.
    void expect_every_page_as_plain() {
        std::vector<JournalEntryFilter> filters(4);
        filters[1].date_from = "2025-03-01";
        filters[1].date_to = "2025-09-30";
        filters[2].is_posted = true;
        filters[3].is_posted = false;
        filters[3].date_to = "2025-06-15";
        const auto total = count("journal_entries");
        for (auto f : filters) {
            for (int per_page : {7, 50, 333}) {
                for (int page = 1; page <= total / per_page + 2; ++page) {
                    f.page = page;
                    f.per_page = per_page;
                    auto listed = ledger::list_journal_entries(*db, f);
                    ASSERT_TRUE(listed) << listed.error().message;
                    std::vector<std::int64_t> ids;
                    for (const auto& e : *listed) ids.push_back(*e.id);
                    ASSERT_EQ(ids, plain_page(f, page, per_page))
                        << "page " << page << " of " << per_page << ", from " << f.date_from.value_or("-") << " to "
                        << f.date_to.value_or("-") << ", posted " << (f.is_posted ? int(*f.is_posted) : -1);
                }
            }
        }
    }

    void expect_counts_as_entries() {
        auto g = db->lock();
        EXPECT_EQ(text_rows(g.connection(), "SELECT entry_date, is_posted, entry_count FROM journal_day_counts "
                                            "ORDER BY 1, 2"),
                  text_rows(g.connection(), "SELECT entry_date, COALESCE(is_posted, -1), COUNT(*) FROM journal_entries "
                                            "GROUP BY 1, 2 ORDER BY 1, 2"));
    }
};

TEST_F(JournalPagesTest, EveryPageFromEitherEndIsThePlainPage) {
    make_entries(2000);
    expect_counts_as_entries();
    expect_every_page_as_plain();

    // Entries moved to other days, posted, unposted and deleted keep the
    // counts, and so the pages, right.
    exec("UPDATE journal_entries SET entry_date = date(entry_date, '+40 days') WHERE id % 9 = 0;"
         "UPDATE journal_entries SET is_posted = 1 - COALESCE(is_posted, 0) WHERE id % 4 = 1;"
         "DELETE FROM journal_entries WHERE id % 7 = 3;");
    expect_counts_as_entries();
    expect_every_page_as_plain();
}

TEST_F(JournalPagesTest, CountsAreMadeForAFileThatHasNone) {
    make_entries(300);
    // A flag no filter matches is counted apart.
    exec("UPDATE journal_entries SET is_posted = NULL WHERE id % 13 = 2;");
    expect_counts_as_entries();
    exec("DROP TABLE journal_day_counts;");
    db.reset();
    auto d = company::open_company_file(dir.file("accounting.db"));
    ASSERT_TRUE(d) << d.error().message;
    db = *d;
    expect_counts_as_entries();
}

}  // namespace
}  // namespace corvanta::test
