// Budgets: their checked writes with totals that follow the items, actual
// amounts from the posted journal, budget versus actual and fired alerts.
#include "services/budgets/budget_actuals.hpp"
#include "services/budgets/budget_service.hpp"
#include "services/ledger/journal.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <random>

using namespace corvanta;
using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

// Drives the budget service against a test database, partly by direct service calls and partly by
// named commands with JSON arguments. The helpers create a budget first, then items and alerts
// that refer to its id, and post the journal entries from which actual amounts are worked out.
// Stored item figures change on a write or a refresh, while compute_account_actual follows the
// journal at once, so a test that reads stored actuals after posting has to refresh first. Some
// tests alter rows by plain SQL to set up states and failures directly.
class BudgetTest : public test::LedgerTest {
protected:
    // The end date follows the year but the start does not: a 2026 budget made with the defaults
    // runs from 2025-01-01 to 2026-12-31. Failure is reported with EXPECT, since ASSERT cannot be
    // used in a function that returns a value, and the id is then 0.
    std::int64_t new_budget(const std::string& name = "Ops 2025", const std::string& status = "active",
                            std::int32_t year = 2025, const std::string& start = "2025-01-01") {
        Budget b;
        b.name = name;
        b.fiscal_year = year;
        b.start_date = start;
        b.end_date = fmt::format("{}-12-31", year);
        b.budget_type = "annual";
        b.status = status;
        auto id = budgets::create_budget(*db, b);
        EXPECT_TRUE(id) << id.error().display();
        return id.value_or(0);
    }
    // Takes an account number and looks up its id, so the account must exist in the fixture's
    // chart. The amounts are rounded to Money here, and actual is stored as given until a refresh
    // replaces it.
    std::int64_t new_item(std::int64_t budget, const std::string& account_number, double budgeted, double actual = 0,
                          const std::string& start = "2025-01-01", const std::string& end = "2025-12-31") {
        BudgetItem i;
        i.budget_id = budget;
        i.account_id = account(account_number);
        i.period_start = start;
        i.period_end = end;
        i.budgeted_amount = Money::round(budgeted);
        i.actual_amount = Money::round(actual);
        i.variance = Money::from_cents(999'00);  // never stored: the service computes it
        auto id = budgets::create_budget_item(*db, i);
        EXPECT_TRUE(id) << id.error().display();
        return id.value_or(0);
    }
    // Without an item the alert watches the budget as a whole. threshold is in percent, so 80
    // means four fifths used.
    std::int64_t new_alert(std::int64_t budget, std::optional<std::int64_t> item, double threshold,
                           bool enabled = true) {
        BudgetAlert a;
        a.budget_id = budget;
        a.budget_item_id = item;
        a.alert_type = "threshold";
        a.threshold_percent = threshold;
        a.is_enabled = enabled;
        auto id = budgets::create_budget_alert(*db, a);
        EXPECT_TRUE(id) << id.error().display();
        return id.value_or(0);
    }
    // Debits dr and credits cr with the same amount, so the entry balances. The number grows with
    // each call, drafts included, so the fifth call in a test is JE-B00005 and SQL can address it
    // by that name. A failed ASSERT here leaves only this helper, not the test.
    void post(const std::string& date, const std::string& dr, const std::string& cr, double amount,
              bool posted = true) {
        JournalEntry e =
            entry(fmt::format("JE-B{:05}", ++posted_), date, {debit(account(dr), amount), credit(account(cr), amount)});
        e.is_posted = posted;
        auto r = ledger::post_journal_entry(*db, e);
        ASSERT_TRUE(r) << r.error().message;
    }
    // Loads afresh on each call, so the checks see the stored totals and not a copy held from
    // before the write.
    Budget budget(std::int64_t id) { return budgets::load_budget(*db, id).value_or(Budget{}); }
    // A failed call gives -1 cent, an amount the tests do not expect, so it is not mistaken for an
    // account without movement.
    Money actual(const std::string& number, const std::string& start, const std::string& end) {
        auto r = budgets::compute_account_actual(*db, account(number), start, end);
        EXPECT_TRUE(r) << r.error().display();
        return r.value_or(Money::from_cents(-1));
    }
    // Every row of the budget tables and the audit log, to see that a
    // refused call changed nothing.
    std::string snapshot() {
        // Holds four row counts and the two totals of each budget, not the other columns.
        // group_concat gives NULL when there are no budgets, and NULL joined with || would blank
        // the whole text, hence the COALESCE.
        return value<std::string>(
            "SELECT (SELECT COUNT(*) FROM budgets) || '/' || (SELECT COUNT(*) FROM budget_items) || '/' || "
            "(SELECT COUNT(*) FROM budget_alerts) || '/' || (SELECT COUNT(*) FROM audit_log) || '/' || "
            "(SELECT COALESCE(group_concat(total_budgeted || ':' || total_spent), '') FROM budgets)");
    }
    // Starts at 0 in each test, because googletest builds a new fixture object for each one.
    int posted_ = 0;
};

// Follows one budget through adding, changing and deleting items, then checks how the list sorts,
// filters and works out its figures.
TEST_F(BudgetTest, TotalsFollowTheItems) {
    Budget b;
    b.name = "Marketing";
    b.fiscal_year = 2025;
    b.start_date = "2025-03-01";
    b.end_date = "2024-12-31";  // before the start: accepted
    b.budget_type = "annual";
    b.status = "draft";
    // An entered total stands only while the budget has no items. The first item of 300 replaces
    // the 500 instead of adding to it.
    b.total_budgeted = Money::from_cents(500'00);
    std::int64_t id = budgets::create_budget(*db, b).value_or(0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(budget(id).total_budgeted, 500);

    std::int64_t rent = new_item(id, "6200", 300, 100);
    // 300 budgeted less 100 actual is 200; the 999 that new_item sends is not kept.
    EXPECT_EQ(value<double>("SELECT variance FROM budget_items WHERE id = ?1", rent), 200);
    EXPECT_EQ(budget(id).total_budgeted, 300);
    EXPECT_EQ(budget(id).total_spent, 100);
    std::int64_t power = new_item(id, "6300", 50.25);
    EXPECT_EQ(budget(id).total_budgeted, 350.25);

    // An update moves the totals of the budget the item is in, whatever
    // budget the page sends; an unknown item succeeds and moves nothing.
    std::int64_t other = new_budget("Other");
    // The rent item, made first, comes first in the list. Raising it from 300 to 400 gives 400 +
    // 50.25 = 450.25 on its own budget, and the budget id sent with it is not taken over.
    BudgetItem moved = budgets::list_budget_items(*db, id).value().at(0);
    moved.budget_id = other;
    moved.budgeted_amount = Money::from_cents(400'00);
    ASSERT_TRUE(budgets::update_budget_item(*db, moved));
    EXPECT_EQ(budget(id).total_budgeted, 450.25);
    EXPECT_EQ(budget(other).total_budgeted, 0);
    EXPECT_EQ(value<std::int64_t>("SELECT budget_id FROM budget_items WHERE id = ?1", rent), id);
    moved.id = 9999;
    EXPECT_TRUE(budgets::update_budget_item(*db, moved));
    EXPECT_EQ(budget(id).total_budgeted, 450.25);

    // With the last item gone the total is the sum of nothing, 0, and does not return to the 500
    // first entered.
    ASSERT_TRUE(budgets::delete_budget_item(*db, rent));
    ASSERT_TRUE(budgets::delete_budget_item(*db, power));
    EXPECT_EQ(budget(id).total_budgeted, 0);
    EXPECT_EQ(budget(id).total_spent, 0);

    // The list: fiscal year down, then latest start first; variance figures.
    new_budget("Later", "active", 2025, "2025-06-01");
    new_budget("Next year", "draft", 2026);
    // Set by SQL because this budget has no items to carry the figures: 1000 - 1250 = -250, which
    // is -25 % of 1000.
    exec(fmt::format("UPDATE budgets SET total_budgeted = 1000, total_spent = 1250 WHERE id = {}", other));
    json::Value list = call_ok("get_budgets", R"({"filter": {}})");
    std::vector<std::string> names;
    for (const auto& row : list) names.push_back(row["name"].get<std::string>());
    // 2026 comes first; the three budgets of 2025 follow by start date, from June through March to
    // January.
    EXPECT_THAT(names, ElementsAre("Next year", "Later", "Marketing", "Other"));
    EXPECT_EQ(list[3]["variance"], -250);
    EXPECT_EQ(list[3]["variance_percent"], -25);
    // Marketing now has a total of 0, and its percentage is given as 0 instead of being divided by
    // zero.
    EXPECT_EQ(list[2]["variance_percent"], 0);
    // The conditions are joined and the search looks inside the name: "Later" contains "ate",
    // while "Other" is active in 2025 too but does not.
    EXPECT_EQ(
        call_ok("get_budgets", R"({"filter": {"fiscal_year": 2025, "status": "active", "search": "ate"}})").size(), 1u);
    EXPECT_EQ(call_ok("get_budgets", R"({"filter": {"status": ""}})").size(), 0u);
    // Newest first, and 2025 appears once although three budgets have it.
    EXPECT_EQ(call_ok("get_budget_fiscal_years"), json::Value::parse("[2026, 2025]"));
}

TEST_F(BudgetTest, RefusalsChangeNothing) {
    std::int64_t id = new_budget();
    new_item(id, "6200", 100);
    // Taken after the setup, whose own writes add rows and audit entries, so any later difference
    // comes from a call that should have been refused.
    const std::string before = snapshot();
    const std::string budget_json =
        R"({"name": "X", "fiscal_year": 2025, "start_date": "2025-01-01", "end_date": "2025-12-31",
            "budget_type": "annual", "status": "draft", "total_budgeted": 0, "total_spent": 0})";
    // The replacement is parsed as JSON, so a string has to bring its own quotes, as in R"("  ")",
    // while a number is written bare.
    auto with = [&](const std::string& key, const std::string& value) {
        json::Value v = json::Value::parse(budget_json);
        v[key] = json::Value::parse(value);
        return v.dump();
    };
    // An item's arguments: budget, account, period start and amount as sent.
    auto item = [](const std::string& id_field, std::int64_t budget, int account, const char* start,
                   const char* amount) {
        // Doubled braces are literal ones to fmt. id_field goes in as raw text: empty for a
        // create, or a whole "id": 1, with its comma for an update.
        return fmt::format(R"({{"item": {{{}"budget_id": {}, "account_id": {}, "period_start": "{}",
           "period_end": "2025-12-31", "budgeted_amount": {}, "actual_amount": 0, "variance": 0}}}})",
                           id_field, budget, account, start, amount);
    };
    struct Case {
        std::string command, args, error;
    };
    // Messages are compared whole, so a change of wording has to be made here too. Three stages
    // show up: a missing field is refused while the arguments are read, a bad value gives a
    // validation error, and an id that does not exist gives not found. budget_json carries no id,
    // which is what update_budget is refused for.
    const std::vector<Case> cases = {
        {"create_budget", R"({"budget": )" + with("name", R"("  ")") + "}",
         "Validation error: Budget name cannot be empty"},
        {"create_budget", R"({"budget": )" + with("total_budgeted", "-0.01") + "}",
         "Validation error: Total budgeted cannot be negative"},
        {"create_budget", R"({"budget": )" + with("total_budgeted", "100.001") + "}",
         "Validation error: Total budgeted must be in whole cents"},
        {"create_budget", R"({"budget": )" + with("total_budgeted", "1e15") + "}",
         "Validation error: Total budgeted is out of range"},
        {"create_budget_item", item("", id, 1, "2025-01-01", "250.125"),
         "Validation error: Budgeted amount must be in whole cents"},
        {"update_budget_item", item(R"("id": 1, )", id, 1, "2025-01-01", "0.001"),
         "Validation error: Budgeted amount must be in whole cents"},
        {"create_budget", R"({"budget": {"name": "X", "fiscal_year": 2025, "start_date": "2025-01-01",
           "end_date": "2025-12-31", "budget_type": "annual", "status": "draft", "total_budgeted": 0}})",
         "invalid args `budget` for command `create_budget`: missing field `total_spent`"},
        {"update_budget", R"({"budget": )" + budget_json + "}", "Validation error: Budget ID required"},
        {"delete_budget", R"({"id": 9})", "Not found: Budget 9 not found"},
        {"get_budget", R"({"id": 9})", "Not found: Budget 9 not found"},
        {"get_budget_vs_actual", R"({"budgetId": 9})", "Not found: Budget 9 not found"},
        {"delete_budget_item", R"({"id": 9})", "Not found: Budget item 9 not found"},
        {"create_budget_alert",
         fmt::format(R"({{"alert": {{"budget_id": {}, "alert_type": "threshold", "threshold_percent": 100.5,
           "is_enabled": true}}}})",
                     id),
         "Validation error: Threshold percent must be between 0 and 100"},
        {"create_budget_item", item("", id, 99999, "2025-01-01", "5"), "Not found: Account 99999 not found"},
        {"create_budget_item", item("", 777, 1, "2025-01-01", "5"), "Not found: Budget 777 not found"},
        {"create_budget_item", item("", id, 1, "2025-13-01", "5"),
         "Validation error: Period start must be a valid date in YYYY-MM-DD format"},
        {"update_budget_alert",
         R"({"alert": {"budget_id": 1, "alert_type": "x", "threshold_percent": 5, "is_enabled": true}})",
         "Validation error: Alert ID required"},
    };
    // Each case is checked against the same earlier state. A call that does write therefore fails
    // its own check and those after it, and the first command named is the one to look at.
    for (const auto& c : cases) {
        Reply r = call(c.command, c.args);
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.text, c.error) << c.command << " " << c.args;
        EXPECT_EQ(snapshot(), before) << c.command;
    }
    // As the records keep them: unknown ids succeed in update_budget and
    // delete_budget_alert (the latter still audited).
    Budget ghost;
    // No budget or alert has this id; the setup made one budget and no alert. The audit row
    // checked last belongs to the alert, because that delete is the later of the two calls.
    ghost.id = 4242;
    ghost.name = "Ghost";
    ghost.start_date = "2025-01-01";
    ghost.end_date = "2025-12-31";
    EXPECT_TRUE(budgets::update_budget(*db, ghost));
    EXPECT_TRUE(budgets::delete_budget_alert(*db, 4242));
    EXPECT_EQ(audit_rows().back(), "budget_alerts|4242|DELETE||NULL");
}

// Uses one alert on an item and one on the whole budget, so the delete has to remove both kinds.
TEST_F(BudgetTest, DeletingABudgetTakesItsItemsAndAlertsAndIsAudited) {
    std::int64_t id = new_budget("Ops");
    std::int64_t item = new_item(id, "6200", 100);
    new_alert(id, item, 80);
    new_alert(id, std::nullopt, 90);
    json::Value whole = call_ok("get_budget_with_items", fmt::format(R"({{"id": {}}})", id));
    EXPECT_EQ(whole["items"].size(), 1u);
    EXPECT_EQ(whole["items"][0]["account_name"], "Rent Expense");
    EXPECT_EQ(whole["alerts"].size(), 2u);
    EXPECT_EQ(whole["alerts"][0]["account_name"], "Rent Expense");
    // An alert on the whole budget has no account to name, so the field is null and not an empty
    // text.
    EXPECT_TRUE(whole["alerts"][1]["account_name"].is_null());
    EXPECT_EQ(whole["alerts"][1]["budget_name"], "Ops");
    ASSERT_TRUE(budgets::delete_budget(*db, id));
    // This budget is the only one in the test, so its children gone means both tables are empty.
    EXPECT_EQ(count("budget_items"), 0);
    EXPECT_EQ(count("budget_alerts"), 0);
    auto rows = audit_rows();
    // The parts are table, id, action, the record before and the record after. An insert has no
    // before and a delete no after, shown as NULL. The budget's own delete is the last row
    // written.
    EXPECT_EQ(rows.front(), fmt::format(R"(budgets|{}|INSERT|NULL|{{"fiscal_year":2025,"name":"Ops"}})", id));
    EXPECT_EQ(rows.back(), fmt::format(R"(budgets|{}|DELETE|{{"fiscal_year":2025,"name":"Ops"}}|NULL)", id));
}

TEST_F(BudgetTest, ActualsCountPostedEntriesInThePeriod) {
    // Rent grows with debits, so the credit of the 31st is taken off: 500 - 50 = 450. These two
    // entries sit on the first and last day of the period, and both days count.
    post("2025-03-01", "6200", "1010", 500);
    post("2025-03-31", "1010", "6200", 50);
    post("2025-02-28", "6200", "1010", 7);         // the day before
    post("2025-04-01", "6200", "1010", 11);        // the day after
    post("2025-03-15", "6200", "1010", 13, false);  // not posted
    EXPECT_EQ(actual("6200", "2025-03-01", "2025-03-31"), 450);
    // Sales run the other way, credits less debits: 1000 - 100 = 900, shown as a positive amount.
    post("2025-03-10", "1100", "4000", 1000);
    post("2025-03-11", "4000", "1100", 100);
    EXPECT_EQ(actual("4000", "2025-03-01", "2025-03-31"), 900);
    // Posting the draft, or unposting an entry, moves the actual at once.
    exec("UPDATE journal_entries SET is_posted = 1 WHERE entry_number = 'JE-B00005'");
    EXPECT_EQ(actual("6200", "2025-03-01", "2025-03-31"), 463);
    // Takes the 500 out again: 463 - 500 = -37. An actual may be negative and is not cut off at 0.
    exec("UPDATE journal_entries SET is_posted = 0 WHERE entry_number = 'JE-B00001'");
    EXPECT_EQ(actual("6200", "2025-03-01", "2025-03-31"), -37);
    // The command must give the same figure as the direct call, negative sign included.
    EXPECT_EQ(actual("6200", "2025-03-01", "2025-03-31").units(),
              call_ok("calculate_budget_variance",
                      fmt::format(R"({{"accountId": {}, "startDate": "2025-03-01", "endDate": "2025-03-31"}})",
                                  account("6200")))
                  .get<double>());
}

// Compares the service with a sum over the journal lines after a long mix of posting, unposting,
// moving, deleting and editing, so that a total kept alongside the journal cannot drift from it
// unnoticed.
TEST_F(BudgetTest, PostedTotalsMatchThePlainQueryThroughEveryJournalChange) {
    std::mt19937 rng(5);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::vector<std::string> numbers = {"1010", "1100", "4000", "6200", "6300", "2000"};
    for (int i = 0; i < 120; ++i) {
        const auto& a = numbers[uniform(0, 5)];
        const auto& b = numbers[uniform(0, 5)];
        // An entry between an account and itself would leave no net movement, so the round is
        // skipped, its change included.
        if (a == b) continue;
        // Days stop at 28 to be valid in February too. About one entry in three is left as a
        // draft, so that the later flips of is_posted work in both directions.
        post(fmt::format("2025-0{}-{:02}", uniform(1, 3), uniform(1, 28)), a, b, uniform(1, 99999) / 100.0,
             uniform(0, 2) != 0);
        // Five of the ten values change the journal and the other five leave it alone, so entries
        // build up faster than they are removed.
        int change = uniform(0, 9);
        // random() here is SQLite's own and does not follow the seed above, so the rows picked
        // differ between runs and a failure may not come back on the next one.
        auto some = fmt::format("(SELECT id FROM journal_entries ORDER BY random() LIMIT 1)");
        if (change == 0) exec("UPDATE journal_entries SET is_posted = 1 - is_posted WHERE id = " + some);
        if (change == 1)
            exec(fmt::format("UPDATE journal_entries SET entry_date = '2025-0{}-15' WHERE id = {}", uniform(1, 3),
                             some));
        if (change == 2) exec("DELETE FROM journal_entries WHERE id = " + some);
        if (change == 3)
            exec(
                "DELETE FROM journal_entry_lines WHERE id = (SELECT id FROM journal_entry_lines ORDER BY random() LIMIT 1)");
        // Raises one line by SQL, which leaves its entry out of balance. The sum still has to
        // follow, because it goes by the lines and not by whole entries.
        if (change == 4)
            exec(
                "UPDATE journal_entry_lines SET debit_amount = debit_amount + 1.5 WHERE id = (SELECT id FROM journal_entry_lines ORDER BY random() LIMIT 1)");
    }
    for (const auto& n : numbers) {
        // A whole month, a span that begins and ends mid-month, and the year. Entries moved above
        // land on the 15th, which is the first and the last day of the middle span, so both of its
        // edges are tested.
        for (const auto& [start, end] : std::vector<std::pair<std::string, std::string>>{
                 {"2025-01-01", "2025-01-31"}, {"2025-02-15", "2025-03-15"}, {"2025-01-01", "2025-12-31"}}) {
            Money debits = value<Money>(
                "SELECT MONEY_SUM(jel.debit_amount - jel.credit_amount) / 1e6 FROM journal_entry_lines jel "
                "JOIN journal_entries je ON je.id = jel.journal_entry_id WHERE jel.account_id = ?1 "
                "AND je.is_posted = 1 AND je.entry_date >= ?2 AND je.entry_date <= ?3",
                account(n), start, end);
            // The plain query gives debits less credits; for these two accounts the service counts
            // the other way, so the sign is turned before comparing.
            bool credit_normal = n == "4000" || n == "2000";
            EXPECT_EQ(actual(n, start, end), credit_normal ? -debits : debits) << n << " " << start;
        }
    }
}

// Covers a refresh that succeeds, with one item below zero and one over its budget, and then one
// that fails half-way.
TEST_F(BudgetTest, RefreshStoresSignedActualsWithOneVarianceInOneTransaction) {
    post("2025-03-01", "6200", "1010", 20);
    post("2025-03-02", "1010", "6200", 70);  // refunds beyond spending
    post("2025-03-03", "6300", "1010", 250);
    std::int64_t id = new_budget();
    std::int64_t rent = new_item(id, "6200", 100);
    std::int64_t power = new_item(id, "6300", 200);
    // The items were created with an actual of 0 after the entries were posted, so the figures
    // below can only come from this refresh.
    ASSERT_TRUE(budgets::refresh_budget_actuals(*db, id));
    // Rent: 20 - 70 = -50 spent against 100, so 150 left; power 250 of 200.
    EXPECT_EQ(value<double>("SELECT actual_amount FROM budget_items WHERE id = ?1", rent), -50);
    EXPECT_EQ(value<double>("SELECT variance FROM budget_items WHERE id = ?1", rent), 150);
    EXPECT_EQ(budget(id).total_spent, 200);  // -50 + 250

    // The items and the report give one variance for one line.
    json::Value items = call_ok("get_budget_items", fmt::format(R"({{"budgetId": {}}})", id));
    BudgetVsActualReport r = budgets::budget_vs_actual(*db, id).value();
    ASSERT_EQ(r.items.size(), 2u);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(r.items[0].account_number, "6200");
    EXPECT_EQ(r.items[0].variance, 150);
    EXPECT_EQ(items[0]["variance"], 150);
    EXPECT_FALSE(r.items[0].is_over_budget);
    EXPECT_EQ(r.items[1].variance, -50);
    EXPECT_EQ(items[1]["variance"], -50);
    // 200 - 250 = -50, and -50 of 200 is -25 %. A negative variance means over budget.
    EXPECT_EQ(r.items[1].variance_percent, -25);
    EXPECT_TRUE(r.items[1].is_over_budget);
    EXPECT_EQ(r.total_budgeted, 300);
    EXPECT_EQ(r.total_actual, 200);
    EXPECT_EQ(r.total_variance, 100);
    // A variance an older file stored otherwise is read as the report has it.
    exec(fmt::format("UPDATE budget_items SET actual_amount = 50, variance = 150 WHERE id = {}", rent));
    EXPECT_EQ(budgets::list_budget_items(*db, id).value().at(0).variance, 50);

    // A failure part-way leaves every item as it was.
    ASSERT_TRUE(budgets::refresh_budget_actuals(*db, id));
    // A refresh that went through would now store 20 - 70 + 1000 = 950 for rent. Seeing -50
    // afterwards shows that nothing of the failed one was kept.
    post("2025-03-04", "6200", "1010", 1000);
    // Makes the update of the power item fail while rent's is let through, which is the case the
    // transaction has to undo. The text given to RAISE comes back after the "Database error: "
    // prefix.
    exec(fmt::format("CREATE TEMP TRIGGER refuse_power BEFORE UPDATE ON budget_items WHEN OLD.id = {} "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                     power));
    auto failed = budgets::refresh_budget_actuals(*db, id);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "Database error: refused");
    EXPECT_EQ(value<double>("SELECT actual_amount FROM budget_items WHERE id = ?1", rent), -50);
    EXPECT_EQ(budget(id).total_spent, 200);
}

TEST_F(BudgetTest, IncomeIsKeptApartFromSpending) {
    post("2025-02-01", "6200", "1010", 80);   // rent: 80 of 100
    post("2025-02-02", "1100", "4000", 600);  // sales: 600 of 1000
    std::int64_t id = new_budget();
    new_item(id, "6200", 100);
    new_item(id, "4000", 1000);
    // 75 lies between the two possible shares, so the alert fires at 80 % and would stay silent if
    // income were mixed in at 61.8 %.
    std::int64_t whole = new_alert(id, std::nullopt, 75);
    ASSERT_TRUE(budgets::refresh_budget_actuals(*db, id));
    // The budget's totals and its used share are the spending's: 80 of 100,
    // not 680 of 1100 (61.8 %).
    EXPECT_EQ(budget(id).total_budgeted, 100);
    EXPECT_EQ(budget(id).total_spent, 80);
    auto fired = budgets::triggered_alerts(*db).value();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].alert_id, whole);
    EXPECT_EQ(fired[0].current_percent, 80);
    BudgetVsActualReport r = budgets::budget_vs_actual(*db, id).value();
    EXPECT_EQ(r.total_budgeted, 100);
    EXPECT_EQ(r.total_actual, 80);
    EXPECT_EQ(r.total_variance, 20);
    // 20 left of 100 budgeted is 20 %. Sales of 600 against 1000 appear only in the income figures
    // below.
    EXPECT_EQ(r.total_variance_percent, 20);
    EXPECT_EQ(r.income_budgeted, 1000);
    EXPECT_EQ(r.income_actual, 600);
    json::Value shown = call_ok("get_budget_vs_actual", fmt::format(R"({{"budgetId": {}}})", id));
    EXPECT_EQ(shown["income_actual"], 600);
}

TEST_F(BudgetTest, AnAlertWatchesOnlyAnItemOfItsOwnBudget) {
    std::int64_t ours = new_budget("Ours");
    std::int64_t theirs = new_budget("Theirs");
    std::int64_t our_item = new_item(ours, "6200", 100);
    // Both items are on the same account, so only the item's own budget can tell them apart.
    std::int64_t their_item = new_item(theirs, "6200", 100);
    std::int64_t alert = new_alert(ours, our_item, 80);
    const std::string before = snapshot();
    BudgetAlert a;
    a.budget_id = ours;
    a.alert_type = "threshold";
    a.threshold_percent = 50;
    a.is_enabled = true;
    // An item of another budget and one that does not exist are refused with the same message.
    for (std::int64_t item : {their_item, std::int64_t{424242}}) {
        a.budget_item_id = item;
        auto made = budgets::create_budget_alert(*db, a);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().display(),
                  fmt::format("Validation error: Budget item {} is not in budget {}", item, ours));
    }
    // An edit keeps the alert in its budget, and on its own budget's items.
    a.id = alert;
    // The edit names the other budget together with that budget's item, a pair that would match.
    // The error still speaks of the first budget, since the stored alert decides and not the
    // budget sent.
    a.budget_id = theirs;
    a.budget_item_id = their_item;
    auto moved = budgets::update_budget_alert(*db, a);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().display(),
              fmt::format("Validation error: Budget item {} is not in budget {}", their_item, ours));
    EXPECT_EQ(snapshot(), before);
    // Without an item there is nothing to mismatch and the edit succeeds, yet the alert stays in
    // its first budget although a.budget_id still names the other.
    a.budget_item_id = std::nullopt;
    EXPECT_TRUE(budgets::update_budget_alert(*db, a));
    EXPECT_EQ(value<std::int64_t>("SELECT budget_id FROM budget_alerts WHERE id = ?1", alert), ours);
}

TEST_F(BudgetTest, AlertsFireAtTheirThresholdExactly) {
    std::int64_t id = new_budget();
    // The budget's totals follow this item, so the item and the whole budget both begin at 800 of
    // 1000.
    std::int64_t item = new_item(id, "6200", 1000, 800);
    std::int64_t at80 = new_alert(id, item, 80);
    std::int64_t at90 = new_alert(id, item, 90);
    std::int64_t whole = new_alert(id, std::nullopt, 57);
    // Its 10 % is passed throughout the test, so it would appear in each list if the flag were
    // ignored.
    new_alert(id, item, 10, false);  // disabled
    auto fired = [&] {
        std::vector<std::int64_t> ids;
        auto alerts = budgets::triggered_alerts(*db);
        EXPECT_TRUE(alerts) << alerts.error().display();
        for (const auto& a : alerts.value_or(std::vector<TriggeredAlert>{})) ids.push_back(a.alert_id);
        return ids;
    };
    // 800 of 1000 is 80 %; the whole budget's 800 of 1000 too.
    EXPECT_THAT(fired(), ElementsAre(whole, at80));
    // 799.99 of 1000 is 79.999 %, just short of 80. SQL changes the item alone and leaves the
    // budget's total behind, which lets the next line set that one separately.
    exec(fmt::format("UPDATE budget_items SET actual_amount = 799.99 WHERE id = {}", item));
    exec(fmt::format("UPDATE budgets SET total_spent = 570 WHERE id = {}", id));
    // 570 of 1000 (56.99999999999999 in binary) reaches 57.
    EXPECT_THAT(fired(), ElementsAre(whole));
    // 900 of 1000 reaches 80 and 90 alike, and both alerts fire, not just the higher. The whole
    // budget still stands at 570 and keeps firing at 57.
    exec(fmt::format("UPDATE budget_items SET actual_amount = 900 WHERE id = {}", item));
    EXPECT_THAT(fired(), ElementsAre(whole, at80, at90));
    // Position 1 is the 80 % alert. It reports the share actually used, 90, not its threshold.
    auto item_alert = budgets::triggered_alerts(*db).value().at(1);
    EXPECT_EQ(item_alert.account_name, "Rent Expense");
    EXPECT_EQ(item_alert.current_percent, 90);
    // A flag stored as anything but 1 is off: the list shows it disabled
    // and it does not fire.
    exec(fmt::format("UPDATE budget_alerts SET is_enabled = 2 WHERE id = {}", whole));
    EXPECT_THAT(fired(), ElementsAre(at80, at90));
    auto listed = budgets::list_budget_alerts(*db, id);
    ASSERT_TRUE(listed) << listed.error().display();
    EXPECT_EQ(listed->at(2).id, whole);
    EXPECT_FALSE(listed->at(2).is_enabled);
    // Switched on again so that the empty lists below are due to the budget's status and not to
    // this flag.
    exec(fmt::format("UPDATE budget_alerts SET is_enabled = 1 WHERE id = {}", whole));
    // Draft and closed budgets, and a budget of 0, fire nothing.
    for (const char* status : {"draft", "closed"}) {
        exec(fmt::format("UPDATE budgets SET status = '{}' WHERE id = {}", status, id));
        EXPECT_TRUE(fired().empty()) << status;
    }
    // Back to active, so that only the zero budgets can keep the alerts silent. The spent amounts
    // stay at 570 and 900, and a share of 0 must not be worked out.
    exec(fmt::format("UPDATE budgets SET status = 'active', total_budgeted = 0 WHERE id = {}", id));
    exec(fmt::format("UPDATE budget_items SET budgeted_amount = 0 WHERE id = {}", item));
    EXPECT_TRUE(fired().empty());
}

// Real entries and an item are in place first, so a reply of zero would be a wrong figure and not
// merely an empty one.
TEST_F(BudgetTest, AMissingTableFailsInsteadOfShowingZero) {
    post("2025-03-01", "6200", "1010", 20);
    std::int64_t id = new_budget();
    new_item(id, "6200", 100);
    // One text serves several commands that take different keys; each reads its own and passes
    // over the rest. The error expected below comes from the database, so the arguments have to be
    // accepted first.
    const std::string budget_args = fmt::format(R"({{"budgetId": {}, "id": {}, "filter": {{}}}})", id, id);
    const std::string variance_args =
        fmt::format(R"({{"accountId": {}, "startDate": "2025-01-01", "endDate": "2025-12-31"}})", account("6200"));
    struct Case {
        const char* table;
        std::vector<std::pair<std::string, std::string>> calls;
    };
    // Pairs a table with commands that need it. A command that starts or stops reading a table has
    // to be added or taken out here.
    const std::vector<Case> cases = {
        {"ledger_posted_day_totals",
         {{"calculate_budget_variance", variance_args}, {"refresh_budget_actuals", budget_args}}},
        {"account_types", {{"calculate_budget_variance", variance_args}, {"get_budget_vs_actual", budget_args}}},
        {"budget_items",
         {{"get_budget_with_items", budget_args},
          {"get_budget_vs_actual", budget_args},
          {"get_budgets", budget_args},
          {"refresh_budget_actuals", budget_args}}},
        {"budget_alerts", {{"get_triggered_alerts", "{}"}, {"get_budget_alerts", budget_args}}},
    };
    for (const auto& c : cases) {
        // Renaming hides the table but keeps its rows, so it can be put back. The checks in
        // between use EXPECT, because an ASSERT would leave the loop with the table still away.
        exec(fmt::format("ALTER TABLE {} RENAME TO moved_away", c.table));
        for (const auto& [command, args] : c.calls) {
            Reply r = call(command, args);
            EXPECT_FALSE(r.ok) << command << " without " << c.table << ": " << r.text;
            // Only the prefix is compared, since the rest is the database's own wording.
            EXPECT_THAT(r.text, StartsWith("Database error: ")) << command;
        }
        exec(fmt::format("ALTER TABLE moved_away RENAME TO {}", c.table));
    }
}

}  // namespace
