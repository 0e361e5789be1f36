#pragma once
// Imports through the command table as the import screen makes them.
#include "core/json_write.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace corvanta::test {

class DataImportTest : public LedgerTest {
protected:
    // One mapping per column whose key is not empty, in column order.
    static json::Value mappings(const std::vector<std::string>& keys) {
        json::Value out = json::Value::array();
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (!keys[i].empty())
                out.push_back({{"source_index", i}, {"source_header", "Column"}, {"target_field", keys[i]}});
        return out;
    }
    Reply run(const std::string& entity, const std::string& content, const json::Value& maps) {
        return call("execute_import",
                    json::to_text({{"entityType", entity}, {"content", content}, {"mappings", maps}}));
    }
    // The result of an import that must answer.
    json::Value import(const std::string& entity, const std::string& content, const std::vector<std::string>& keys) {
        Reply r = run(entity, content, mappings(keys));
        EXPECT_TRUE(r.ok) << r.text;
        json::Value v = r.ok ? json::Value::parse(r.text) : json::Value::object();
        if (r.ok) {
            EXPECT_EQ(v["total_rows"], v["imported"].get<int>() + v["skipped"].get<int>()) << r.text;
        }
        return v;
    }
    TextRows rows(std::string_view sql) {
        auto g = db->lock();
        return text_rows(g.connection(), sql);
    }
    // "row: message" per error of a result.
    static std::vector<std::string> errors(const json::Value& result) {
        std::vector<std::string> out;
        for (const auto& e : result["errors"])
            out.push_back(std::to_string(e["row"].get<int>()) + ": " + e["message"].get<std::string>());
        return out;
    }
};

}  // namespace corvanta::test
