#pragma once
// A temporary folder for database tests, removed with everything in it; a
// query's rows as texts.
#include "db/connection.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {
// Test failures show an amount as dollars and cents.
inline void PrintTo(const Money& m, std::ostream* os) { *os << m.text(); }
// Tests state amounts as plain numbers (EXPECT_EQ(bill.total, 250.5)); the
// program itself never compares money with a double.
inline bool operator==(const Money& m, double units) { return m.units() == units; }
}  // namespace corvanta

namespace corvanta::test {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvanta-db-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

using TextRows = std::vector<std::vector<std::string>>;

// Every row of a query with each value as its text; NULL reads "NULL".
inline TextRows text_rows(db::Connection& c, std::string_view sql) {
    TextRows out;
    auto st = c.query_each(sql, [&](const db::Row& r) -> Status {
        std::vector<std::string> row;
        for (int i = 0; i < r.column_count(); ++i) {
            auto p = sqlite3_column_text(r.raw(), i);
            row.emplace_back(p ? reinterpret_cast<const char*>(p) : "NULL");
        }
        out.push_back(std::move(row));
        return {};
    });
    EXPECT_TRUE(st) << st.error().message << "\n  in " << sql;
    return out;
}

}  // namespace corvanta::test
