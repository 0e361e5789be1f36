// The audit writer on the schema's own audit_log table.
#include "db/audit.hpp"
#include "db/connection.hpp"
#include "unit/db_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace corvanta;
using namespace corvanta::db;
using ::testing::StartsWith;

namespace {

// Runs write_audit_log against a real database file in a temporary folder, then reads the table
// back with plain SQL. Each test starts from a fresh file at schema step 1, so the row ids begin
// at 1 and the expected texts can name them. The writer hands back an empty optional on success
// and the error text on failure, and the tests check both outcomes.
class AuditTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = open_database_at_version(dir.file("audit.db"), 1);  // step 1 creates audit_log
        ASSERT_TRUE(d) << d.error().message;
        db = *d;
    }
    // Each row as "id|table|record|action|old|new|user|stamped".
    std::vector<std::string> rows() {
        auto g = db->lock();
        // NULL becomes the text NULL because joining a NULL with || would make the whole row NULL.
        // The last part is 1 when the stamp lies within 60 seconds of now, so the expected texts
        // need no clock value.
        auto r = g->query_all(
            "SELECT id || '|' || table_name || '|' || record_id || '|' || action || '|' ||"
            " ifnull(old_values, 'NULL') || '|' || ifnull(new_values, 'NULL') || '|' ||"
            " ifnull(user_id, 'NULL') || '|' ||"
            " (abs(strftime('%s', timestamp) - strftime('%s', 'now')) < 60)"
            " FROM audit_log ORDER BY id",
            [](const Row& row) { return row.get<std::string>(0); });
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(std::vector<std::string>{});
    }
    test::TempDir dir;
    std::shared_ptr<Database> db;
};

TEST_F(AuditTest, WritesOneStampedRowPerChangeInOrder) {
    EXPECT_EQ(write_audit_log(*db, "vendors", 7, "INSERT", std::nullopt, R"({"name":"Acme"})"), std::nullopt);
    {
        // The caller may already hold the lock.
        auto g = db->lock();
        // This call runs while g is still in scope, so it would hang or fail if the writer could
        // not take the lock again on the same thread.
        EXPECT_EQ(write_audit_log(*db, "receipts", 3, "DELETE", R"({"id":3})", std::nullopt), std::nullopt);
    }
    EXPECT_THAT(rows(), ::testing::ElementsAre(R"(1|vendors|7|INSERT|NULL|{"name":"Acme"}|NULL|1)",
                                               R"(2|receipts|3|DELETE|{"id":3}|NULL|NULL|1)"));
}

TEST_F(AuditTest, FailureIsReturnedNotRaised) {
    {
        // The inner block releases the lock before the write, so the last check sees only what the
        // writer itself left held.
        auto g = db->lock();
        ASSERT_TRUE(g->execute_batch("DROP TABLE audit_log"));
    }
    auto failure = write_audit_log(*db, "vendors", 1, "UPDATE", "{}", "{}");
    ASSERT_TRUE(failure);
    // Only the start is compared, which leaves room for further detail after the database's own
    // message.
    EXPECT_THAT(*failure, StartsWith("Failed to write audit log: no such table: audit_log"));
    EXPECT_FALSE(db->held_by_current_thread());
}

}  // namespace
