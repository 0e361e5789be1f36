#pragma once
// A fresh company file for the payroll tax table tests (without the
// built-in tables unless a test seeds them), with plain SQL helpers and
// calls through the real command table.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/company_file.hpp"
#include "unit/db_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::test {

class TaxTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    template <typename... A>
    std::int64_t count(const std::string& sql, const A&... args) {
        return value<std::int64_t>(sql, args...);
    }
    // Column 0 of every row, as text.
    template <typename... A>
    std::vector<std::string> texts(const std::string& sql, const A&... args) {
        auto g = db->lock();
        auto r = g->query_all(sql, [](const db::Row& row) { return row.get<std::string>(0); }, args...);
        EXPECT_TRUE(r) << r.error().message << " in " << sql;
        return r.value_or(std::vector<std::string>{});
    }

    // One call through the real command table, as the page makes it.
    Reply call(const std::string& command, const std::string& args = "{}") {
        return call_value(command, json::Value::parse(args));
    }
    Reply call_value(const std::string& command, json::Value args) {
        if (!dispatcher) {
            dispatcher = std::make_unique<Dispatcher>(commands::build_command_table());
            states = std::make_shared<States>();
            states->manage<db::Database>(db);
        }
        return call_blocking(*dispatcher, command, std::move(args), states);
    }
    json::Value call_ok(const std::string& command, const std::string& args = "{}") {
        Reply r = call(command, args);
        EXPECT_TRUE(r.ok) << command << ": " << r.text;
        return r.ok ? json::Value::parse(r.text) : json::Value();
    }

    TempDir dir;
    std::shared_ptr<db::Database> db;
    std::shared_ptr<States> states;
    std::unique_ptr<Dispatcher> dispatcher;
};

}  // namespace corvanta::test
