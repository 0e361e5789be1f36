/*
 * Checks reading and pruning of the audit log against rows inserted by SQL with fixed timestamps.
 * Reads go through the commands, with filters given as JSON; pruning is also called directly with
 * a chosen time, so that the cut-off can be tested to the day. Timestamps are stored as text, and
 * their order as text is what the filters and limits work on.
 */
#include "services/protection/audit_queries.hpp"
#include "unit/protection/protection_test_support.hpp"
#include "unit/test_clock.hpp"

#include <gtest/gtest.h>

using namespace corvanta;

namespace {

class AuditLog : public test::ProtectedBooks {
protected:
    // The doubled braces are fmt's escape for literal ones, so new_values becomes {"n":0}, {"n":1}
    // and so on.
    void add(const std::string& table, int record, const std::string& action, const std::string& stamp, int times = 1) {
        for (int i = 0; i < times; ++i)
            exec(fmt::format("INSERT INTO audit_log (table_name, record_id, action, old_values, new_values, timestamp) "
                             "VALUES ('{}', {}, '{}', NULL, '{{\"n\":{}}}', '{}')",
                             table, record, action, i, stamp));
    }
    std::size_t count(const std::string& filter) {
        return call_ok("get_audit_log", R"({"filter":)" + filter + "}").size();
    }
};

TEST_F(AuditLog, FiltersCompareAsStoredAndLimitAsTheEngineDoes) {
    // Only the rows added here may count, as the cases expect exact totals.
    exec("DELETE FROM audit_log");
    add("customers", 1, "INSERT", "2025-01-01 00:00:00");
    add("customers", 1, "UPDATE", "2025-01-15 12:00:00");
    add("customers", 2, "DELETE", "2025-01-31 00:00:00");
    add("vendors", 1, "INSERT", "2025-01-31 23:59:59");
    add("vendors", 3, "INSERT", "2024-12-31 23:59:59");
    // Brings the total to 5 + 520 = 525, above the 500 returned when no limit is given.
    add("bulk", 9, "UPDATE", "2025-02-01 00:00:00", 520);

    // A limit of -1 means no limit in SQLite. A date_to of 2025-01-31 leaves out that whole day,
    // because a longer text sorts after its own prefix: 3 rows, against 5 once the time is given.
    // The array form fills the fields by position.
    struct Case {
        const char* filter;
        std::size_t rows;
    } cases[] = {
        {"{}", 500},
        {R"({"limit":0})", 0},
        {R"({"limit":-1})", 525},
        {R"({"table_name":"customers"})", 3},
        {R"({"table_name":"customers","record_id":1})", 2},
        {R"({"action":"insert"})", 0},
        {R"({"action":"INSERT"})", 3},
        {R"({"date_from":"2025-01-01","table_name":"customers"})", 3},
        {R"({"date_to":"2025-01-31"})", 3},
        {R"({"date_to":"2025-01-31 23:59:59"})", 5},
        {R"(["vendors", null, null, null, null, 1])", 1},
        {R"({"table_name":null,"unknown":5,"limit":2})", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(count(c.filter), c.rows) << c.filter;

    auto newest = call_ok("get_audit_log", R"({"filter":{"table_name":"vendors"}})");
    EXPECT_EQ(
        newest[0].dump(),
        R"({"action":"INSERT","id":)" + newest[0]["id"].dump() +
            R"(,"new_values":"{\"n\":0}","old_values":null,"record_id":1,"table_name":"vendors","timestamp":"2025-01-31 23:59:59","user_id":null})");
    EXPECT_EQ(newest[1]["timestamp"], "2024-12-31 23:59:59");
    EXPECT_TRUE(call_error("get_audit_log", R"({"filter":null})")
                    .starts_with("invalid args `filter` for command `get_audit_log`"));
    // Asking for everything takes an empty object; a null or absent filter is refused.
    EXPECT_TRUE(call_error("get_audit_log").starts_with("invalid args `filter`"));
}

TEST_F(AuditLog, ARecordsHistoryIsItsNewestHundred) {
    // 151 rows for one record, with the latest stamp once, so the cap and the order both show.
    add("invoices", 7, "UPDATE", "2025-03-01 10:00:00", 150);
    add("invoices", 7, "UPDATE", "2025-03-02 10:00:00");
    auto history = call_ok("get_record_audit_history", R"({"tableName":"invoices","recordId":7})");
    ASSERT_EQ(history.size(), 100u);
    EXPECT_EQ(history[0]["timestamp"], "2025-03-02 10:00:00");
    EXPECT_EQ(call_ok("get_record_audit_history", R"({"tableName":"invoices","recordId":8})").dump(), "[]");
}

TEST_F(AuditLog, PruneKeepsTheCutOffDayAndRefusesShortRetention) {
    exec("DELETE FROM audit_log");
    // Thirty days before this moment is 2025-03-01.
    EXPECT_EQ(protection::prune_audit_log(*db, 30, 1743379200).value(), 0) << "an empty log";  // 2025-03-31 00:00 UTC
    add("a", 1, "INSERT", "2025-02-28 23:59:59");
    add("a", 2, "INSERT", "2025-03-01 00:00:00");
    add("a", 3, "INSERT", "2025-03-30 08:00:00");
    auto refused = protection::prune_audit_log(*db, 29, 1743379200);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Retention period must be at least 30 days");
    EXPECT_EQ(call_error("prune_audit_log", R"({"retentionDays":-5})"), "Retention period must be at least 30 days");
    EXPECT_EQ(value("SELECT COUNT(*) FROM audit_log"), "3");
    // An hour later the cut-off is still the start of 2025-03-01 and not 01:00, so record 2,
    // stamped at midnight, stays and only record 1 goes.
    EXPECT_EQ(protection::prune_audit_log(*db, 30, 1743379200 + 3600).value(), 1);
    EXPECT_EQ(value("SELECT group_concat(record_id) FROM audit_log"), "2,3");
    // A cut-off before any date there is deletes nothing.
    EXPECT_EQ(call_ok("prune_audit_log", R"({"retentionDays":9223372036854775807})"), 0);
    // The largest 64-bit number of days must not wrap round into a cut-off that deletes rows.
    EXPECT_EQ(value("SELECT COUNT(*) FROM audit_log"), "2");
    // The command cuts by the program's clock: 30 days before 2025-04-01
    // is 2025-03-02, so only the row of 2025-03-01 goes.
    test::TestClock clock;
    clock.at("2025-04-01 00:00:00");
    EXPECT_EQ(call_ok("prune_audit_log", R"({"retentionDays":30})"), 1);
    EXPECT_EQ(value("SELECT group_concat(record_id) FROM audit_log"), "3");
}

}  // namespace
