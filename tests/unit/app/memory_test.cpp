// What the program gives back after a large call: the book's page cache
// too, not only the allocator's free memory.
#include "app/memory.hpp"
#include "core/dispatch.hpp"
#include "core/json_args.hpp"
#include "services/company/company_file.hpp"
#include "unit/db_test_support.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace corvanta;

namespace {

int cache_used(db::Database& d) {
    int used = 0, highest = 0;
    auto g = d.lock();
    sqlite3_db_status(g->handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return used;
}

TEST(Memory, ALargeCallIsFollowedByTheBookPagesGivenBack) {
    test::TempDir dir;
    auto db = company::open_company_file(dir.file("accounting.db"));
    ASSERT_TRUE(db) << db.error().message;
    auto states = std::make_shared<States>();
    states->manage<db::Database>(*db);
    // 4 MB of rows, read whole by the call, which answers 2 MB.
    ASSERT_TRUE(
        (*db)->lock()->execute_batch("CREATE TABLE filler (b BLOB);"
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                                     "INSERT INTO filler SELECT randomblob(1000) FROM n;"));
    CommandTable t;
    t.add(command(
        "read_everything", Mode::Async,
        [](db::Database& d) -> Result<std::string> {
            auto g = d.lock();
            TRY(g->query_value<std::int64_t>("SELECT SUM(length(b)) FROM filler"));
            return std::string(std::size_t{2} << 20, 'x');
        },
        state<db::Database>("db")));
    Dispatcher dispatcher(std::move(t));
    app::release_memory_after_large_calls(dispatcher, states);

    ASSERT_TRUE(call_blocking(dispatcher, "read_everything", json::Value::object(), states).ok);
    EXPECT_GT(cache_used(**db), 3 << 20);
    // Given back a second after the call; waited for up to ten.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cache_used(**db) > (1 << 20) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LT(cache_used(**db), 1 << 20);
}

}  // namespace
