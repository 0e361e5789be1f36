#pragma once
// The program's clock and time zone for one test: "today" and the timers
// read the moment set here, on the local calendar of the zone set here.
// Both are put back when the clock goes.
#include "core/dates.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace corvanta::test {

class TestClock {
public:
    TestClock() {
        if (const char* tz = std::getenv("TZ")) saved_zone_ = tz;
        auto shared = moment_;
        dates::set_clock([shared] { return *shared; });
    }
    ~TestClock() {
        dates::set_clock(nullptr);
        if (saved_zone_) setenv("TZ", saved_zone_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    // The local calendar's zone, as TZ names it ("Pacific/Kiritimati").
    static void zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    // The clock stands at this UTC moment, "YYYY-MM-DD HH:MM:SS", until moved.
    void at(const std::string& utc) {
        const auto day = dates::read_iso(utc.substr(0, 10));
        int h = -1, m = -1, s = -1;
        ASSERT_TRUE(day && utc.size() == 19 && std::sscanf(utc.c_str() + 11, "%2d:%2d:%2d", &h, &m, &s) == 3) << utc;
        *moment_ =
            std::chrono::sys_days{*day} + std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s);
    }
    void advance(std::chrono::seconds s) { *moment_ += s; }

private:
    std::shared_ptr<std::chrono::system_clock::time_point> moment_ =
        std::make_shared<std::chrono::system_clock::time_point>();
    std::optional<std::string> saved_zone_;
};

}  // namespace corvanta::test
