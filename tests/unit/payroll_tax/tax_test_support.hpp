#pragma once
// A fresh company file for the payroll tax table tests (without the
// built-in tables unless a test seeds them): the ledger tests' fixture with
// counts and texts read by SQL, and calls made from JSON values.
#include "unit/ledger/ledger_test_support.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::test {

class TaxTablesTest : public LedgerTest {
protected:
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
    Reply call_value(const std::string& command, const json::Value& args) { return call(command, args.dump()); }
};

}  // namespace corvanta::test
