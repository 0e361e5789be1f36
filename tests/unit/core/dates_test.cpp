// Calendar dates as each reader of the books takes them: the same calendar
// everywhere, and the years each field accepts.
#include "core/dates.hpp"
#include "services/banking/bank_import.hpp"
#include "services/common/validators.hpp"
#include "services/data_import/data_import_service.hpp"
#include "services/time_tracking/timer_clock.hpp"
#include "unit/test_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace corvanta;

namespace {

const std::string kNotYmd = "Date must be in YYYY-MM-DD format";
const std::string kNoDay = "Date must be a valid date in YYYY-MM-DD format";
const std::string kNoDate = "Date cannot be empty";

// What each reader makes of one text: the shared check's message ("" when
// it passes), and whether the other readers take it as a day.
struct ReaderCase {
    std::string text;
    std::string check;  // common::validate_date, years 1900 to 2100
    bool schedule;      // recurring invoices and reminders, years 0000 to 9999
    bool bank;          // dates of bank statement files, years 0001 to 9999
    bool stamp;         // the date of a stored stamp "YYYY-MM-DD HH:MM:SS", years 1678 to 2261
    bool import;        // an ISO date in an import file, the shared check's years
};

TEST(Dates, EachReaderTakesTheDaysOfOneCalendarInItsYears) {
    const ReaderCase cases[] = {
        {"2026-02-03", "", true, true, true, true},
        {"2024-02-29", "", true, true, true, true},  // leap year
        {"2000-02-29", "", true, true, true, true},  // divisible by 400
        {"1900-01-01", "", true, true, true, true},
        {"2100-12-31", "", true, true, true, true},
        {"2025-02-29", kNoDay, false, false, false, false},
        {"1900-02-29", kNoDay, false, false, false, false},  // divisible by 100 only
        {"2026-02-30", kNoDay, false, false, false, false},
        {"2026-04-31", kNoDay, false, false, false, false},
        {"2026-00-10", kNoDay, false, false, false, false},
        {"2026-13-01", kNoDay, false, false, false, false},
        {"2026-01-00", kNoDay, false, false, false, false},
        {"2026-01-32", kNoDay, false, false, false, false},
        // The years: the shared check 1900 to 2100, bank files from year 1,
        // schedules from year 0, stamps those the clock's nanoseconds hold
        // (a stamp of year 9999 overflowed them).
        {"1899-12-31", kNoDay, true, true, true, false},
        {"2101-01-01", kNoDay, true, true, true, false},
        {"1678-01-01", kNoDay, true, true, true, false},
        {"2261-12-31", kNoDay, true, true, true, false},
        {"1677-12-31", kNoDay, true, true, false, false},
        {"2262-01-01", kNoDay, true, true, false, false},
        {"9999-12-31", kNoDay, true, true, false, false},
        {"0001-01-01", kNoDay, true, true, false, false},
        {"0000-01-01", kNoDay, true, false, false, false},
        {"0000-02-29", kNoDay, true, false, false, false},  // year 0 is a leap year
        // The form: four, two and two ASCII digits and nothing more.
        {"2026-2-3", kNoDay, false, false, false, false},
        {"2026-02-3", kNoDay, false, false, false, false},
        {"26-02-03", kNoDay, false, false, false, false},
        {"02026-02-03", kNoDay, false, false, false, false},
        {"+202-02-03", kNoDay, false, false, false, false},
        {"2026-+2-03", kNoDay, false, false, false, false},
        {"2026-02-03x", kNoDay, false, false, false, false},
        {"2026-02-03 ", kNoDay, false, false, false, false},
        {" 2026-02-03", kNoDay, false, false, false, false},
        {"2026-0a-03", kNoDay, false, false, false, false},
        {"\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x96-02-03", kNoDay, false, false, false, false},  // fullwidth
        {"2026/02/03", kNotYmd, false, false, false, false},
        {"20260203", kNotYmd, false, false, false, false},
        {"-001-01-01", kNotYmd, false, false, false, false},
        {"2026-02-03-", kNotYmd, false, false, false, false},
        {"", kNoDate, false, false, false, false},
        {"   ", kNoDate, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto checked = common::validate_date(c.text, "Date");
        EXPECT_EQ(checked ? "" : checked.error().message, c.check);
        EXPECT_EQ(dates::read_iso(c.text).has_value(), c.schedule);
        EXPECT_EQ(banking::is_real_date(c.text), c.bank);
        EXPECT_EQ(time_tracking::read_db_datetime(c.text + " 12:30:00").has_value(), c.stamp);
        EXPECT_EQ(data_import::read_import_date(c.text).has_value(), c.import);
    }
}

TEST(Dates, DaysCountOnAcrossMonthsLeapDaysAndTheEndsOfTheYears) {
    using dates::Date;
    const struct {
        const char* from;
        std::int64_t days;
        const char* to;
    } cases[] = {
        {"2024-02-28", 1, "2024-02-29"}, {"2025-02-28", 1, "2025-03-01"},   {"2024-03-01", -1, "2024-02-29"},
        {"2025-12-31", 1, "2026-01-01"}, {"2026-01-31", 30, "2026-03-02"},  {"1970-01-01", -1, "1969-12-31"},
        {"2026-02-03", 0, "2026-02-03"}, {"0000-01-01", 365, "0000-12-31"},  // year 0 has 366 days
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const std::optional<Date> from = dates::read_iso(c.from);
        ASSERT_TRUE(from);
        EXPECT_EQ(dates::iso(dates::add_days(*from, c.days)), c.to);
    }
    EXPECT_EQ(dates::iso(dates::date_of_day(dates::kFirstDay)), "0000-01-01");
    EXPECT_EQ(dates::iso(dates::date_of_day(dates::kLastDay)), "9999-12-31");
    EXPECT_EQ(dates::day_number(*dates::read_iso("1970-01-01")), 0);
    // The UTC day of a moment: floor division, and nothing past the years.
    EXPECT_EQ(dates::utc_date_of_seconds(-1), dates::read_iso("1969-12-31"));
    EXPECT_EQ(dates::utc_date_of_seconds(dates::kLastDay * 86400 + 86399), dates::read_iso("9999-12-31"));
    EXPECT_FALSE(dates::utc_date_of_seconds(dates::kLastDay * 86400 + 86400));
    EXPECT_FALSE(dates::utc_date_of_seconds(dates::kFirstDay * 86400 - 1));
}

// The user's day is the local calendar date of the program's clock, in
// the TZ the process runs under: far east of Greenwich it runs ahead of
// the UTC date, far west it lags, each side of both midnights.
TEST(Dates, TodayIsTheLocalCalendarDateOfTheClock) {
    struct Case {
        const char* zone;
        const char* utc;
        const char* local;
    };
    const Case cases[] = {
        {"Pacific/Kiritimati", "2026-06-10 09:59:59", "2026-06-10"},  // local 23:59:59
        {"Pacific/Kiritimati", "2026-06-10 10:00:00", "2026-06-11"},  // local midnight, UTC still the 10th
        {"Pacific/Kiritimati", "2026-06-10 23:59:59", "2026-06-11"},
        {"Pacific/Kiritimati", "2026-06-11 00:00:00", "2026-06-11"},  // UTC midnight
        {"America/Los_Angeles", "2026-06-10 23:59:59", "2026-06-10"},
        {"America/Los_Angeles", "2026-06-11 00:00:00", "2026-06-10"},  // UTC midnight, local 17:00
        {"America/Los_Angeles", "2026-06-11 06:59:59", "2026-06-10"},
        {"America/Los_Angeles", "2026-06-11 07:00:00", "2026-06-11"},  // local midnight (PDT)
        {"America/Los_Angeles", "2027-01-01 01:00:00", "2026-12-31"},  // PST: the UTC year has turned
        {"UTC", "2026-06-10 23:59:59", "2026-06-10"},
    };
    {
        test::TestClock clock;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.zone) + " " + c.utc);
            test::TestClock::zone(c.zone);
            clock.at(c.utc);
            EXPECT_EQ(dates::local_today_iso(), c.local);
            EXPECT_EQ(dates::iso(dates::local_today()), c.local);
        }
    }
    // Without a clock set, the system's: read twice around it so a
    // midnight between the reads is seen.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto before = dates::local_date_of(std::chrono::system_clock::now());
        const auto today = dates::local_today();
        if (dates::local_date_of(std::chrono::system_clock::now()) != before) continue;
        EXPECT_EQ(today, before);
        break;
    }
}

}  // namespace
