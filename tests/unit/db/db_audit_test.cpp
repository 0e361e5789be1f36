// The audit writer on the schema's own audit_log table: the row belongs to
// the change's transaction, and its failure never fails the change unless
// the engine has ended the transaction with it.
#include "db/audit.hpp"
#include "db/connection.hpp"
#include "db/transaction.hpp"
#include "unit/db_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace corvanta;
using namespace corvanta::db;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class AuditTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = open_database_at_version(dir.file("audit.db"), 1);  // step 1 creates audit_log
        ASSERT_TRUE(d) << d.error().message;
        db = *d;
        auto g = db->lock();
        ASSERT_TRUE(g->execute_batch("CREATE TABLE change (v TEXT)"));
    }
    // Each row as "id|table|record|action|old|new|user|stamped".
    std::vector<std::string> rows() {
        auto g = db->lock();
        auto r = g->query_all("SELECT id || '|' || table_name || '|' || record_id || '|' || action || '|' ||"
                              " ifnull(old_values, 'NULL') || '|' || ifnull(new_values, 'NULL') || '|' ||"
                              " ifnull(user_id, 'NULL') || '|' ||"
                              " (abs(strftime('%s', timestamp) - strftime('%s', 'now')) < 60)"
                              " FROM audit_log ORDER BY id",
                              [](const Row& row) { return row.get<std::string>(0); });
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(std::vector<std::string>{});
    }
    std::int64_t changes() {
        auto g = db->lock();
        return g->query_value<std::int64_t>("SELECT COUNT(*) FROM change").value_or(-1);
    }
    // A change and its audit row in one transaction, as the services make them.
    Status audited_change(std::string_view v) {
        auto g = db->lock();
        return with_transaction(g.connection(), [&]() -> Status {
            TRY(g->execute("INSERT INTO change VALUES (?1)", v));
            return write_audit_log(g.connection(), "change", g->last_insert_rowid(), "INSERT", std::nullopt, v);
        });
    }
    test::TempDir dir;
    std::shared_ptr<Database> db;
};

TEST_F(AuditTest, RowsAreStampedAndBelongToTheChangesTransaction) {
    ASSERT_TRUE(audited_change(R"({"name":"Acme"})"));
    {
        // Outside a transaction the row is a transaction of its own.
        auto g = db->lock();
        ASSERT_TRUE(write_audit_log(g.connection(), "receipts", 3, "DELETE", R"({"id":3})", std::nullopt));
        EXPECT_TRUE(g->is_autocommit());
    }
    EXPECT_THAT(rows(), ElementsAre(R"(1|change|1|INSERT|NULL|{"name":"Acme"}|NULL|1)",
                                    R"(2|receipts|3|DELETE|{"id":3}|NULL|NULL|1)"));

    // A failure after the audit row takes the row back with the change.
    auto g = db->lock();
    auto r = with_transaction(g.connection(), [&]() -> Status {
        TRY(g->execute("INSERT INTO change VALUES ('later refused')"));
        TRY(write_audit_log(g.connection(), "change", 2, "INSERT", std::nullopt, "{}"));
        return fail(AppError::validation("refused after the audit"));
    });
    EXPECT_FALSE(r);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(changes(), 1);
}

TEST_F(AuditTest, AFailedRowLeavesTheChangeToCommit) {
    struct Case {
        const char* breakage;
        const char* reported;
    };
    const Case cases[] = {
        {"CREATE TEMP TRIGGER refuse_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit refused'); END",
         "audit refused"},
        {"ALTER TABLE audit_log RENAME TO audit_log_gone", "no such table: audit_log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        {
            auto g = db->lock();
            ASSERT_TRUE(g->execute_batch(c.breakage));
        }
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(audited_change("kept"));
        EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                    HasSubstr(std::string("Failed to write audit log: ") + c.reported));
        EXPECT_TRUE(db->lock()->is_autocommit());
    }
    EXPECT_EQ(changes(), 2);
    auto g = db->lock();
    EXPECT_EQ(g->query_value<std::int64_t>("SELECT COUNT(*) FROM audit_log_gone").value_or(-1), 0);
}

TEST_F(AuditTest, AFailureThatEndsTheTransactionFailsTheChange) {
    {
        // RAISE(ROLLBACK) ends the whole transaction, as a full disk or an
        // I/O error does inside the engine.
        auto g = db->lock();
        ASSERT_TRUE(g->execute_batch(
            "CREATE TEMP TRIGGER end_all BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END"));
    }
    auto r = audited_change("lost");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "disk full");
    EXPECT_EQ(changes(), 0);
    auto g = db->lock();
    EXPECT_TRUE(g->is_autocommit());
}

TEST_F(AuditTest, AnAuditedChangeRecordsWhatItFoundAndARefusedOneLeavesNothing) {
    // The new values are what the change counted inside its transaction.
    ASSERT_TRUE(audited(*db, "change", "INSERT", [&]() -> Result<AuditRow> {
        auto g = db->lock();
        TRY(g->execute("INSERT INTO change VALUES ('a')"));
        const auto n = TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM change"));
        return AuditRow{g->last_insert_rowid(), "", std::to_string(n)};
    }));
    auto refused = audited(*db, "change", "DELETE", [&]() -> Result<AuditRow> {
        auto g = db->lock();
        TRY(g->execute("INSERT INTO change VALUES ('b')"));
        return fail(AppError::validation("refused"));
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "refused");
    EXPECT_EQ(changes(), 1);
    EXPECT_THAT(rows(), ElementsAre("1|change|1|INSERT||1|NULL|1"));
}

}  // namespace
