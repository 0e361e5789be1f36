#pragma once
// A fresh company file for the mileage tests: vehicles, rates and trips
// made through the command table as the page makes them, and customers and
// projects written by SQL as their own subsystems store them.
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::test {

class MileageTest : public LedgerTest {
protected:
    json::Value args(const std::string& key, const json::Value& v) { return json::Value{{key, v}}; }
    Reply call_json(const std::string& command, const json::Value& a) { return call(command, a.dump()); }
    json::Value ok_json(const std::string& command, const json::Value& a) { return call_ok(command, a.dump()); }

    std::int64_t vehicle(const json::Value& v) {
        json::Value r = ok_json("create_vehicle", args("vehicle", v));
        return r.is_object() ? r["id"].get<std::int64_t>() : 0;
    }
    std::int64_t vehicle(const char* name) { return vehicle(json::Value{{"name", name}}); }

    std::int64_t rate(const std::string& date, double per_mile, const std::string& type = "standard") {
        json::Value r =
            ok_json("create_mileage_rate",
                    args("rate", {{"effective_date", date}, {"rate_per_mile", per_mile}, {"rate_type", type}}));
        return r.is_object() ? r["id"].get<std::int64_t>() : 0;
    }

    // A trip of `miles` at 0.70 a mile; `extra` keys are added or replace.
    static json::Value trip(const std::string& date, double miles, const json::Value& extra = json::Value::object()) {
        json::Value e = {{"entry_date", date}, {"starting_location", "Office"}, {"ending_location", "Client"},
                         {"distance", miles},  {"rate_per_mile", 0.7},          {"total_amount", miles * 0.7}};
        for (auto it = extra.begin(); it != extra.end(); ++it) e[it.key()] = it.value();
        return e;
    }
    std::int64_t entry(const json::Value& e) {
        json::Value r = ok_json("create_mileage_entry", args("entry", e));
        return r.is_object() ? r["id"].get<std::int64_t>() : 0;
    }
    std::int64_t entry(const std::string& date, double miles, const json::Value& extra = json::Value::object()) {
        return entry(trip(date, miles, extra));
    }

    std::int64_t customer(const std::string& company, const std::string& first = "", const std::string& last = "") {
        auto g = db->lock();
        auto text = [](const std::string& s) { return s.empty() ? std::optional<std::string>() : s; };
        EXPECT_TRUE(g->execute("INSERT INTO customers (company_name, first_name, last_name) VALUES (?1, ?2, ?3)",
                               text(company), text(first), text(last)));
        return g->last_insert_rowid();
    }
    std::int64_t project(const std::string& name) {
        auto g = db->lock();
        EXPECT_TRUE(g->execute("INSERT INTO projects (name) VALUES (?1)", name));
        return g->last_insert_rowid();
    }

    // One key of every element of a list result.
    template <typename T>
    static std::vector<T> column(const json::Value& list, const std::string& key) {
        std::vector<T> out;
        for (const auto& row : list) out.push_back(row[key].get<T>());
        return out;
    }
    // What a write could change, to show that a refused one changed nothing.
    std::string books_state() {
        return fmt::format("{}|{}|{}|{}", count("vehicles"), count("mileage_rates"), count("mileage_entries"),
                           count("audit_log")) +
               "|" +
               value<std::string>(
                   "SELECT COALESCE(group_concat(v, ';'), '') FROM (SELECT id || ':' || name || ':' || "
                   "is_active AS v FROM vehicles UNION ALL SELECT id || ':' || status || ':' || distance "
                   "FROM mileage_entries UNION ALL SELECT id || ':' || rate_per_mile FROM mileage_rates)");
    }
};

}  // namespace corvanta::test
