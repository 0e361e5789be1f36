// Payment reminders: the schedule with "today" given, the candidates, and
// runs that re-check each invoice inside its write.
#include "services/collections/reminder_service.hpp"
#include "unit/collections/collections_test_support.hpp"

using namespace corvanta;

namespace {

// Checks when payment reminders fall due and what recording one does to an invoice. The day is
// passed in as text, so the results do not depend on the clock. The date rule is first tried alone
// on bare settings; the other tests then run it through processing, which picks candidates,
// records a reminder on each and stores the next date. Recording changes what a later run finds,
// so the order of runs matters.
class ReminderTest : public test::CollectionsTest {};

TEST_F(ReminderTest, NextDateFromTheWindowThenTheOffsets) {
    // Here count is the number of reminders the invoice had before the one now being recorded.
    struct Case {
        const char* offsets;
        int before;
        const char* due;
        int count;
        const char* today;
        std::optional<std::string> next;
    };
    // Due 2026-03-10 with 3 days before gives a first date of 03-07. Later the offset one place
    // past the count is used: count 0 on 03-12 takes 7 and gives 03-17, count 1 takes 14 and gives
    // 03-24, and count 2 finds none left.
    const Case cases[] = {
        {"1,7,14", 3, "2026-03-10", 0, "2026-02-20", "2026-03-07"},
        {"1,7,14", 3, "2026-03-10", 1, "2026-03-07", "2026-03-24"},
        {"1,7,14", 3, "2026-03-10", 2, "2026-03-24", std::nullopt},
        {"1,7,14", 3, "2026-03-10", 0, "2026-03-12", "2026-03-17"},
        {"1,7,14", 3, "2026-03-10", 0, "2026-04-30", "2026-04-30"},
        {"1,7,14", 3, "2026-03-10", 1, "2026-04-30", "2026-04-30"},
        {"1,7,14", 0, "2026-03-10", 0, "2026-03-01", "2026-03-10"},
        {" 2 , x,, 9", 3, "2026-03-10", 0, "2026-03-12", "2026-03-19"},
        {"", 3, "2026-03-10", 0, "2026-03-12", std::nullopt},
        {"1,7,14", 3, "soon", 0, "2026-03-12", std::nullopt},
    };
    // A date already past becomes today: on 04-30 both 03-17 and 03-24 turn into 04-30. Entries
    // that are not numbers are dropped, so " 2 , x,, 9" leaves 2 and 9, and count 0 gives 03-19.
    for (const auto& c : cases) {
        CompanySettings s;
        s.reminder_days_after_due = c.offsets;
        s.reminder_days_before_due = c.before;
        EXPECT_EQ(collections::next_reminder_date(s, c.due, c.count, c.today), c.next)
            << c.offsets << " due " << c.due << " count " << c.count << " on " << c.today;
    }
}

TEST_F(ReminderTest, RecordedOnTheInvoiceAndRunsRecheckEachCandidate) {
    Invoice open = issued(100, "2026-03-10");
    Invoice draft = issued(100, "2026-03-10", InvoiceStatus::draft);
    issued(100, "2026-03-11");
    auto off = collections::process_pending_reminders(*db, "2026-03-12");
    ASSERT_TRUE(off);
    // Reminders are off by default and a run then does nothing, although the listing below still
    // finds candidates.
    EXPECT_EQ(off->processed, 0);
    auto listed = collections::list_reminder_candidates(*db, "2026-03-12");
    ASSERT_TRUE(listed);
    // The two issued invoices; the draft is left out even though its due date has passed.
    EXPECT_EQ(listed->size(), 2u);

    settings([](CompanySettings& s) { s.reminder_enabled = true; });
    auto run = collections::process_pending_reminders(*db, "2026-03-12");
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_EQ(run->processed, 2);
    EXPECT_EQ(run->sent, 2);
    ASSERT_EQ(run->results.size(), 2u);
    EXPECT_EQ(run->results[0].message, "Reminder recorded. Use email service to send the actual email.");
    Invoice after = stored(*open.id);
    EXPECT_EQ(after.reminder_count, 1);
    // Seven days after the due date, the second offset, as the count was 0 before this reminder.
    EXPECT_EQ(after.next_reminder_date, "2026-03-17");
    EXPECT_TRUE(after.last_reminder_sent_at);
    // Scheduled now: a second run the same day makes nothing.
    auto again = collections::process_pending_reminders(*db, "2026-03-12");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->processed, 0);

    // A run's write re-checks the invoice; the single command records any.
    EXPECT_EQ(error_of(collections::record_reminder(*db, *open.id, "2026-03-12", true)),
              fmt::format("Business rule violation: Invoice {} no longer needs a reminder", *open.id));
    // Without the re-check flag even the draft, which is no candidate, gets its reminder recorded.
    auto one = collections::record_reminder(*db, *draft.id, "2026-03-12");
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->success);
    EXPECT_EQ(stored(*draft.id).reminder_count, 1);
    EXPECT_EQ(error_of(collections::record_reminder(*db, 999, "2026-03-12")), "Not found: Invoice 999 not found");
}

TEST_F(ReminderTest, ANullCountReadsAsNone) {
    settings([](CompanySettings& s) { s.reminder_enabled = true; });
    issued(100, "2026-03-10");
    // A count the schedule reads as NULL counts as none.
    exec("UPDATE invoices SET reminder_count = NULL");
    auto r = collections::process_pending_reminders(*db, "2026-02-01");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sent, 1);
    // In SQL NULL plus one stays NULL, so the count has to be read as 0 to become 1 here.
    EXPECT_EQ(value<std::int64_t>("SELECT reminder_count FROM invoices"), 1);
    // On 2026-02-01 the days before the due date have not begun, so the next date is 3 days before
    // 2026-03-10.
    EXPECT_EQ(value<std::string>("SELECT next_reminder_date FROM invoices"), "2026-03-07");
}

}  // namespace
