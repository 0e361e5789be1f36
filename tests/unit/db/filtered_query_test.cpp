// Lists built from optional conditions: each value is bound once under the
// next number, however often its fragment names it, and only the
// conditions given reach the statement.
#include "db/filtered_query.hpp"
#include "unit/db_test_support.hpp"

#include <gtest/gtest.h>

using namespace corvanta;

namespace {

// Builds statements piece by piece, checks the SQL text they end up with, and runs them against a
// small table whose rows are chosen so that a wrong binding changes the ids returned.
class FilteredQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = db::open_plain_connection(dir_.file("f.db"));
        ASSERT_TRUE(c) << c.error().message;
        conn_.emplace(std::move(*c));
        ASSERT_TRUE(
            conn_->execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, code TEXT, active INTEGER);"
                                 "INSERT INTO t VALUES (1, 'Alpha', 'X1', 1), (2, 'Beta', 'AL', 0),"
                                 " (3, 'Gamma', 'G', 1), (4, 'Alder', 'Z', 1);"));
    }
    // A failed query is reported with its SQL and gives an empty list, so the caller's comparison
    // still runs.
    std::vector<std::int64_t> ids(const sql::FilteredQuery& q) {
        auto r = q.all(*conn_, [](const db::Row& row) { return row.get<std::int64_t>(0); });
        EXPECT_TRUE(r) << r.error().message << " in " << q.sql();
        return r.value_or(std::vector<std::int64_t>{});
    }

    // Declared before the connection, so it is destroyed after it and the database file is closed
    // by then.
    test::TempDir dir_;
    std::optional<db::Connection> conn_;
};

TEST_F(FilteredQueryTest, NumbersEachValueOnceWhereverItsFragmentNamesIt) {
    sql::FilteredQuery q("SELECT id FROM t WHERE 1=1");
    // LIKE ignores ASCII case, so 'Al%' matches Alpha and Alder by name and Beta by its code AL:
    // rows 1, 2 and 4. The active condition drops 2, and limit 1 with offset 1 leaves 4.
    q.add(" AND (name LIKE ? OR code LIKE ?)", std::string("Al%"));
    q.add(" AND active = ?", std::int64_t{1});
    q.append(" ORDER BY id");
    q.add_page(1, 1);
    EXPECT_EQ(q.sql(), "SELECT id FROM t WHERE 1=1 AND (name LIKE ?1 OR code LIKE ?1) AND active = ?2 ORDER BY id "
                       "LIMIT ?3 OFFSET ?4");
    EXPECT_EQ(ids(q), std::vector<std::int64_t>{4});

    // No condition given: every row, and the page's parameters come first.
    sql::FilteredQuery every("SELECT id FROM t WHERE 1=1 ORDER BY id");
    // The arguments are limit, then offset. SQLite reads a negative limit as no limit, so skipping
    // two of the four rows leaves 3 and 4.
    every.add_page(-1, 2);
    EXPECT_EQ(ids(every), (std::vector<std::int64_t>{3, 4}));
}

TEST_F(FilteredQueryTest, ValueReadsTheFirstColumnOrNothing) {
    sql::FilteredQuery count("SELECT COUNT(*) FROM t WHERE 1=1");
    count.add(" AND active = ?", std::int64_t{0});
    EXPECT_EQ(count.value<std::int64_t>(*conn_).value(), 1);
    sql::FilteredQuery none("SELECT id FROM t WHERE 1=1");
    none.add(" AND name = ?", std::string("Delta"));
    // No matching row is a success with the value 0, unlike the statement below, whose table does
    // not exist and which gives an error.
    EXPECT_EQ(none.value<std::int64_t>(*conn_).value(), 0);
    sql::FilteredQuery broken("SELECT id FROM missing WHERE 1=1");
    EXPECT_FALSE(broken.value<std::int64_t>(*conn_));
}

TEST_F(FilteredQueryTest, AnAmountIsBoundAsTheNumberItIs) {
    ASSERT_TRUE(conn_->execute_batch("CREATE TABLE m (id INTEGER PRIMARY KEY, amount REAL);"
                                     "INSERT INTO m VALUES (1, 1.25), (2, 1.5), (3, 2), (4, 100.26);"));
    // 1.5 <= amount <= 100.25: neither truncated to 1 nor rounded to 100.
    sql::FilteredQuery q("SELECT id FROM m WHERE 1=1");
    // Were 1.5 cut to 1, row 1 with 1.25 would come in as well.
    q.add(" AND amount >= ?", 1.5);
    q.add(" AND amount <= ?", 100.25);
    q.append(" ORDER BY id");
    EXPECT_EQ(ids(q), (std::vector<std::int64_t>{2, 3}));
}

}  // namespace
