#pragma once
// What a refused call must leave as it was: the trial balance and the
// number of rows in every table of the file (records, lines, entries, the
// audit log, the derived tables).
#include "db/connection.hpp"
#include "services/ledger/trial_balance.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvanta::test {

struct BooksState {
    std::vector<std::string> trial_balance;  // "account debit credit" per line
    std::map<std::string, std::int64_t> rows;
    bool operator==(const BooksState&) const = default;
};

inline BooksState books_state(db::Database& db) {
    BooksState s;
    auto tb = ledger::trial_balance(db, "2100-12-31");
    EXPECT_TRUE(tb) << tb.error().display();
    if (tb)
        for (const auto& e : tb->entries)
            s.trial_balance.push_back(fmt::format("{} {} {}", e.account_number, e.debit_balance, e.credit_balance));
    auto g = db.lock();
    auto tables =
        g->query_all("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
                     [](const db::Row& r) { return r.get<std::string>(0); });
    EXPECT_TRUE(tables);
    for (const auto& t : tables.value_or(std::vector<std::string>{})) {
        auto n = g->query_value<std::int64_t>(fmt::format("SELECT COUNT(*) FROM \"{}\"", t));
        EXPECT_TRUE(n) << t;
        s.rows[t] = n.value_or(-1);
    }
    return s;
}

// Fails naming what moved.
inline void expect_same_books(const BooksState& after, const BooksState& before) {
    EXPECT_EQ(after.trial_balance, before.trial_balance);
    for (const auto& [table, n] : before.rows) EXPECT_EQ(after.rows.at(table), n) << "rows of " << table;
}

}  // namespace corvanta::test
