#pragma once
// A fresh company file for projects and time: customers, employees and
// projects made as the page makes them, and a timer clock the test sets,
// read on the local clock of the TZ the test names.
#include "unit/sales/catalog_test_support.hpp"
#include "unit/test_clock.hpp"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace corvanta::test {

class TimeTrackingTest : public CatalogTest {
protected:
    void SetUp() override {
        CatalogTest::SetUp();
        clock.emplace();
        use_zone("UTC");
        at("2026-03-04 09:00:00");
    }
    void TearDown() override {
        clock.reset();
        CatalogTest::TearDown();
    }

    // The local clock of the timers' entries.
    static void use_zone(const char* tz) { TestClock::zone(tz); }
    // The timers' clock stands at this UTC moment until moved.
    void at(const std::string& utc) { clock->at(utc); }
    void wait(std::chrono::seconds s) { clock->advance(s); }

    std::int64_t employee(const std::string& first, const std::string& last) {
        auto g = db->lock();
        EXPECT_TRUE(
            g->execute("INSERT INTO employees (first_name, last_name, pay_rate) VALUES (?1, ?2, 25)", first, last));
        return g->last_insert_rowid();
    }
    // A project through the command, with its extra JSON fields; gives its id.
    std::int64_t project(const std::string& name, const std::string& fields = "") {
        auto p = sent("create_project", "project",
                      fmt::format(R"({{"name": "{}"{}{}}})", name, fields.empty() ? "" : ", ", fields));
        return p.is_object() ? p["id"].get<std::int64_t>() : 0;
    }
    // A time entry through the command; gives its id.
    std::int64_t entry(const std::string& fields) {
        auto e = sent("create_time_entry", "entry", "{" + fields + "}");
        return e.is_object() ? e["id"].get<std::int64_t>() : 0;
    }
    std::int64_t start(const std::string& fields = "") {
        auto r =
            sent("start_timer", "timer",
                 fmt::format(R"({{"started_at": "2000-01-01 00:00:00"{}{}}})", fields.empty() ? "" : ", ", fields));
        return r.is_number() ? r.get<std::int64_t>() : 0;
    }
    Reply timer_call(const std::string& command, std::int64_t id) {
        return call(command, fmt::format(R"({{"timerId": {}}})", id));
    }
    json::Value stop(std::int64_t id) {
        Reply r = timer_call("stop_timer", id);
        EXPECT_TRUE(r.ok) << r.text;
        return r.ok ? json::Value::parse(r.text) : json::Value();
    }

    std::optional<TestClock> clock;
};

}  // namespace corvanta::test
