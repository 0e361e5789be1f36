// Calendar dates as each reader of the books takes them: the same calendar
// everywhere, and the years each field accepts.
#include "services/banking/bank_import.hpp"
#include "services/collections/collection_dates.hpp"
#include "services/common/validators.hpp"
#include "services/data_import/data_import_service.hpp"
#include "services/time_tracking/timer_clock.hpp"

#include <gtest/gtest.h>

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
    bool stamp;         // the date of a stored stamp "YYYY-MM-DD HH:MM:SS"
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
        // schedules and stamps from year 0.
        {"1899-12-31", kNoDay, true, true, true, false},
        {"2101-01-01", kNoDay, true, true, true, false},
        {"9999-12-31", kNoDay, true, true, true, false},
        {"0001-01-01", kNoDay, true, true, true, false},
        {"0000-01-01", kNoDay, true, false, true, false},
        {"0000-02-29", kNoDay, true, false, true, false},  // year 0 is a leap year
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
        EXPECT_EQ(collections::parse_date(c.text).has_value(), c.schedule);
        EXPECT_EQ(banking::is_real_date(c.text), c.bank);
        EXPECT_EQ(time_tracking::read_db_datetime(c.text + " 12:30:00").has_value(), c.stamp);
        EXPECT_EQ(data_import::read_import_date(c.text).has_value(), c.import);
    }
}

}  // namespace
