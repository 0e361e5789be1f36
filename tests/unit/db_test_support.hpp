#pragma once
// A temporary folder for database tests, removed with everything in it; a
// query's rows as texts; all of a file's schema and rows, to compare two files.
#include "db/connection.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// What must match between two files: every schema object, every table's
// columns, every row (stamps only by their storage class, since the two files
// were stamped at different times) and the identifiers handed out so far.
struct FileSnapshot {
    TextRows objects;
    std::map<std::string, TextRows> columns;
    std::map<std::string, TextRows> rows;
};

inline FileSnapshot file_snapshot(db::Connection& c) {
    FileSnapshot s;
    s.objects = text_rows(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    for (auto& obj : s.objects) {
        if (obj[0] != "table") continue;
        const std::string& t = obj[1];
        s.columns[t] = text_rows(c, "PRAGMA table_info(" + t + ")");
        std::string select, every_column;
        for (auto& col : s.columns[t]) {
            const std::string& name = col[1];
            bool stamp = name == "timestamp" || name.ends_with("_at");
            select += (select.empty() ? "" : ", ") + (stamp ? "typeof(" + name + ")" : name);
            every_column += (every_column.empty() ? "" : ", ") + name;
        }
        // A table without row ids (the derived tables, a text index's own
        // tables) in the order of all its columns.
        std::string sql = obj[3];
        for (auto& ch : sql) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const bool rowid = sql.find("WITHOUT ROWID") == std::string::npos;
        std::string query = "SELECT ";
        query.append(select).append(" FROM ").append(t).append(" ORDER BY ").append(rowid ? "rowid" : every_column);
        s.rows[t] = text_rows(c, query);
    }
    return s;
}

inline void expect_same_file(const FileSnapshot& got, const FileSnapshot& want) {
    EXPECT_THAT(got.objects, ::testing::ContainerEq(want.objects));
    auto same_tables = [](const std::map<std::string, TextRows>& got, const std::map<std::string, TextRows>& want,
                          const char* what) {
        for (auto& [table, rows] : want) {
            auto it = got.find(table);
            if (it == got.end()) ADD_FAILURE() << "no table " << table;
            else EXPECT_EQ(it->second, rows) << what << " of " << table;
        }
    };
    same_tables(got.columns, want.columns, "columns");
    same_tables(got.rows, want.rows, "rows");
}

}  // namespace corvanta::test
