// The mileage commands, called as the page calls them, on a real file.
#include "unit/mileage/mileage_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using json::Value;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Calls the mileage commands by name with JSON arguments and checks the replies, the stored rows
// and the audit rows against exact expectations. Records are set up through the fixture's helpers,
// while raw SQL through exec() plants values that the commands would refuse or could not produce.
// The tests go from rates to vehicles, trips, refusals and summaries. Refusals are framed by
// books_state() before and after, so that a call that fails must also leave the data as it was.
// Several expectations spell out ids or list the whole audit trail, so adding, dropping or
// reordering a write inside a test changes what it must expect.
class MileageCommandsTest : public test::MileageTest {};

// ---- rates ---------------------------------------------------------------------

TEST_F(MileageCommandsTest, TheRateInForceIsTheLatestOnOrBeforeTheDateAndTheLastEnteredAmongEqualDates) {
    // The file starts with two rates that share the effective date 2026-01-01, so this listing
    // shows the tie-break: the higher id comes first. The lookups below rest on it when they
    // expect rate 2 and not rate 1.
    Value seeded = ok_json("get_mileage_rates", args("filter", Value::object()));
    EXPECT_THAT(column<std::int64_t>(seeded, "id"), ElementsAre(2, 1));
    EXPECT_THAT(column<std::string>(seeded, "notes"),
                ElementsAre("IRS 2026 Standard Business Mileage Rate", "IRS standard mileage rate for 2026"));

    struct Case {
        const char* date;
        std::int64_t id;  // 0: none in force
    };
    // A failed ASSERT in here leaves the lambda and not the test: the rest of that list is skipped
    // and the test goes on with its next statement. The ASSERT is needed before the parse, because
    // the text of a failed reply is a plain message and not JSON.
    auto expect_rates = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            Reply r = call_json("get_current_mileage_rate", {{"date", c.date}});
            if (c.id == 0) {
                EXPECT_FALSE(r.ok) << c.date;
                EXPECT_EQ(r.text, "Not found: No mileage rate found for the given date") << c.date;
            } else {
                ASSERT_TRUE(r.ok) << c.date << ": " << r.text;
                EXPECT_EQ(Value::parse(r.text)["id"], c.id) << c.date;
            }
        }
    };
    // Both ends of 2026 find the rate that starts on 2026-01-01, since a rate has no end date and
    // holds until a later one starts. The day before it finds none.
    expect_rates({{"2026-01-01", 2}, {"2026-12-31", 2}, {"2025-12-31", 0}, {"", 0}});

    const std::int64_t custom = rate("2026-07-01", 0.75, "custom");
    // The cases that follow write the new rate's id as a plain 3, so the test stops here if the
    // seeded rates ever become more or fewer than two.
    ASSERT_EQ(custom, 3);
    // The date text is compared as it is, unchecked: "2026-7" sorts before
    // "2026-07-01", and any text above the dates takes the newest rate.
    expect_rates({{"2026-06-30", 2}, {"2026-07-01", 3}, {"2027-01-01", 3}, {"2026-7", 3}, {"zzz", 3}, {"2026", 0}});
    // The type plays no part in the choice: from its date on, a custom rate takes over from the
    // standard one.
    Value current = ok_json("get_current_mileage_rate", {{"date", "2026-07-01"}});
    EXPECT_EQ(current["rate_type"], "custom");
    EXPECT_EQ(current["rate_per_mile"], 0.75);
}

// Takes rates through refusal, creation, listing, update and deletion in one run. The audit list
// at the end covers the whole test, so a write added anywhere in it needs its row there.
TEST_F(MileageCommandsTest, RatesAreStoredListedNewestFirstAndFiltered) {
    // A day the calendar has and a rate not below nothing.
    for (const auto& [rate, text] :
         {std::pair{Value{{"effective_date", "07/01/2026"}, {"rate_per_mile", 0}},
                    "Validation error: Effective date must be in YYYY-MM-DD format"},
          std::pair{Value{{"effective_date", "2026-02-30"}, {"rate_per_mile", 0}},
                    "Validation error: Effective date must be a valid date in YYYY-MM-DD format"},
          std::pair{Value{{"effective_date", "2025-07-01"}, {"rate_per_mile", -1}},
                    "Validation error: Rate per mile cannot be negative"}}) {
        // The state is taken afresh for each refused rate. The three refusals also leave no row in
        // the audit list at the end, unlike an update that fails on an unknown id.
        const std::string before = books_state();
        // Inside this loop the name rate is the JSON value of the pair and hides the fixture's
        // helper of the same name, which can be called again once the loop is over.
        EXPECT_EQ(call_json("create_mileage_rate", args("rate", rate)).text, text);
        EXPECT_EQ(books_state(), before);
    }
    // Zero is the lowest rate accepted, and the two fields left out get their defaults: the type
    // becomes standard and the notes null.
    Value odd = ok_json("create_mileage_rate", args("rate", {{"effective_date", "2025-07-01"}, {"rate_per_mile", 0}}));
    EXPECT_EQ(odd["effective_date"], "2025-07-01");
    EXPECT_EQ(odd["rate_per_mile"], 0.0);
    EXPECT_EQ(odd["rate_type"], "standard");
    EXPECT_EQ(odd["notes"], nullptr);
    EXPECT_TRUE(odd["created_at"].is_string());
    const std::int64_t custom = rate("2026-03-01", 0.8, "custom");

    struct Case {
        Value filter;
        std::vector<std::int64_t> ids;
    };
    const std::int64_t id_odd = odd["id"];
    // Page 0 reads as page 1, page 2 of two rows gives the third and fourth, a per_page of 0 gives
    // none and -1 lifts the limit. The unpaged case shows that the default page holds at least
    // four rows, so the start row for page 2147483647 does not fit 32 bits; the answer must still
    // be an empty list and not a wrapped-around page. A type that differs in case matches nothing
    // and is not refused.
    for (const Case& c : std::vector<Case>{
             {Value::object(), {custom, 2, 1, id_odd}},
             {{{"rate_type", "custom"}}, {custom}},
             {{{"rate_type", "Custom"}}, {}},
             {{{"effective_after", "2026-03-01"}}, {custom}},  // inclusive
             {{{"effective_after", "2026-01-01"}, {"rate_type", "standard"}}, {2, 1}},
             {{{"page", 0}, {"per_page", 2}}, {custom, 2}},
             {{{"page", 2}, {"per_page", 2}}, {1, id_odd}},
             {{{"per_page", 0}}, {}},
             {{{"per_page", -1}, {"page", 1}}, {custom, 2, 1, id_odd}},
             {{{"page", 2147483647}}, {}},
         })
        EXPECT_THAT(column<std::int64_t>(ok_json("get_mileage_rates", args("filter", c.filter)), "id"),
                    ElementsAreArray(c.ids))
            << c.filter.dump();

    // The update replaces the date, rate and notes, but the created_at sent along is passed over
    // and the record keeps its own.
    Value updated = ok_json("update_mileage_rate", args("rate", {{"id", custom},
                                                                 {"effective_date", "2026-04-01"},
                                                                 {"rate_per_mile", 0.81},
                                                                 {"rate_type", "custom"},
                                                                 {"notes", ""},
                                                                 {"created_at", "ignored"}}));
    EXPECT_EQ(updated["effective_date"], "2026-04-01");
    EXPECT_EQ(updated["notes"], "");
    EXPECT_NE(updated["created_at"], "ignored");
    EXPECT_TRUE(call_json("delete_mileage_rate", {{"id", custom}}).ok);
    EXPECT_EQ(call_json("get_mileage_rate", {{"id", custom}}).text,
              fmt::format("Not found: Mileage rate {} not found", custom));
    // An id that names no rate: the update is audited, then answers not found.
    EXPECT_EQ(call_json("update_mileage_rate",
                        args("rate", {{"id", 99}, {"effective_date", "2027-01-01"}, {"rate_per_mile", 1}}))
                  .text,
              "Not found: Mileage rate 99 not found");
    // Deleting a rate that does not exist answers null like a successful delete, and it still
    // leaves an audit row, so a repeated delete is no error for the caller.
    EXPECT_EQ(call_json("delete_mileage_rate", {{"id", 99}}).text, "null");
    // A row reads table, id, action, old values, new values. An insert has NULL for the old values
    // and a delete NULL for the new ones, while an id that named no row leaves the old values
    // blank. The date and the rate are all that is recorded of a rate. Doubled braces are escapes
    // for fmt::format; the rows that are not formatted carry single ones.
    EXPECT_THAT(
        audit_rows(),
        ElementsAre(
            fmt::format(R"(mileage_rates|{}|INSERT|NULL|{{"effective_date":"2025-07-01","rate_per_mile":0.0}})",
                        id_odd),
            fmt::format(R"(mileage_rates|{}|INSERT|NULL|{{"effective_date":"2026-03-01","rate_per_mile":0.8}})",
                        custom),
            fmt::format(
                R"(mileage_rates|{}|UPDATE|{{"effective_date":"2026-03-01","rate_per_mile":0.8}}|{{"effective_date":"2026-04-01","rate_per_mile":0.81}})",
                custom),
            fmt::format(R"(mileage_rates|{}|DELETE|{{"effective_date":"2026-04-01","rate_per_mile":0.81}}|NULL)",
                        custom),
            R"(mileage_rates|99|UPDATE||{"effective_date":"2027-01-01","rate_per_mile":1.0})",
            "mileage_rates|99|DELETE||NULL"));
}

TEST_F(MileageCommandsTest, StoredRateTypesAndStatusesAreReadLeniently) {
    // Written with SQL because create_mileage_rate refuses the type Custom with a capital. A row
    // that already holds it is read as standard and does not fail the call.
    exec("INSERT INTO mileage_rates (effective_date, rate_per_mile, rate_type) VALUES ('2030-01-01', 1, 'Custom')");
    EXPECT_EQ(ok_json("get_current_mileage_rate", {{"date", "2030-01-01"}})["rate_type"], "standard");

    const std::int64_t van = vehicle("Van");
    const std::int64_t e = entry("2026-02-01", 3, {{"vehicle_id", van}});
    // The stored Approved is not the variant approved, so the record falls back to pending and not
    // to the nearest match. The flag 2 shows that a flag is not true merely for being other than
    // zero: here, and for the vehicle's is_active, it reads as false.
    exec(fmt::format("UPDATE mileage_entries SET status = 'Approved', is_billable = 2 WHERE id = {}", e));
    exec(fmt::format("UPDATE vehicles SET is_active = 2 WHERE id = {}", van));
    Value read = ok_json("get_mileage_entry", {{"id", e}});
    EXPECT_EQ(read["status"], "pending");
    EXPECT_EQ(read["is_billable"], false);
    EXPECT_EQ(ok_json("get_vehicle", {{"id", van}})["is_active"], false);
    // The list filters on the stored text, which no status of the record matches.
    EXPECT_TRUE(ok_json("get_mileage_entries", args("filter", {{"status", "pending"}})).empty());
    // The filter's status is free text, so Approved is accepted here although a create refuses it.
    // A row can thus show as pending in its record and yet be found under Approved alone.
    EXPECT_EQ(ok_json("get_mileage_entries", args("filter", {{"status", "Approved"}})).size(), 1u);
    // Nor is it counted under any status by the summary.
    Value s = ok_json("get_mileage_summary", args("filter", Value::object()));
    // The trip is in the total but in none of the three counts, so code that reads the summary
    // cannot rely on the counts adding up to total_entries.
    EXPECT_EQ(s["total_entries"], 1);
    EXPECT_EQ(s["pending_count"].get<int>() + s["approved_count"].get<int>() + s["reimbursed_count"].get<int>(), 0);

    // A rate type the file holds as NULL cannot be read: a broken row is a
    // database error, not a missing one.
    exec("UPDATE mileage_rates SET rate_type = NULL WHERE id = 1");
    // One unreadable row fails the whole list; the good rates are not returned without it.
    Reply list = call_json("get_mileage_rates", args("filter", Value::object()));
    EXPECT_FALSE(list.ok);
    EXPECT_THAT(list.text, ::testing::StartsWith("Database error: "));
}

// ---- vehicles ----------------------------------------------------------------------

TEST_F(MileageCommandsTest, VehiclesAreListedByNameByteWiseSearchedWithWildcardsAndPaged) {
    // The vehicles are created out of name order, so a list sorted by id would be caught. By
    // bytes, digits come before capitals and capitals before small letters: 0, BMW, Zed, able,
    // audi. An order that ignored case would put able first among the letters.
    const std::int64_t zed = vehicle("Zed");
    const std::int64_t able = vehicle(Value{{"name", "able"}, {"make", "Toyota"}, {"model", "Camry"}});
    const std::int64_t bmw = vehicle(Value{{"name", "BMW"}, {"license_plate", "ABC-1234"}, {"is_active", false}});
    const std::int64_t audi = vehicle(Value{{"name", "audi"}, {"year", 2020}});
    const std::int64_t digit = vehicle("0");

    struct Case {
        Value filter;
        std::vector<std::int64_t> ids;
    };
    // The search looks inside the name, make, model and plate and ignores case: cam finds able by
    // its model Camry, toy by its make, and abc finds BMW by its plate. The text goes into the
    // pattern unescaped, so % and _ match everything and a_d matches the aud in audi. With
    // is_active true, b leaves able alone, as BMW is inactive.
    for (const Case& c : std::vector<Case>{
             {Value::object(), {digit, bmw, zed, able, audi}},
             {{{"search", "cam"}}, {able}},
             {{{"search", "abc"}}, {bmw}},
             {{{"search", "toy"}}, {able}},
             {{{"search", "%"}}, {digit, bmw, zed, able, audi}},
             {{{"search", ""}}, {digit, bmw, zed, able, audi}},
             {{{"search", "_"}}, {digit, bmw, zed, able, audi}},
             {{{"search", "a_d"}}, {audi}},
             {{{"is_active", true}, {"search", "b"}}, {able}},
             {{{"is_active", false}}, {bmw}},
             {{{"page", 0}, {"per_page", 2}}, {digit, bmw}},
             {{{"page", 2}, {"per_page", 2}}, {zed, able}},
             {{{"per_page", 0}}, {}},
             {{{"per_page", -1}}, {digit, bmw, zed, able, audi}},
             {{{"page", 2147483647}}, {}},
         })
        EXPECT_THAT(column<std::int64_t>(ok_json("get_vehicles", args("filter", c.filter)), "id"),
                    ElementsAreArray(c.ids))
            << c.filter.dump();

    // Every field under its name in the record's order, none left out.
    Value plain = ok_json("get_vehicle", {{"id", zed}});
    // Comparing the reply's text, not the parsed value, also pins the order of the keys and the
    // nulls. The creation time cannot be known ahead, so it is taken from an earlier read of the
    // same row, and dump() puts its quotes back.
    EXPECT_EQ(call_json("get_vehicle", {{"id", zed}}).text,
              fmt::format(R"({{"id":{},"name":"Zed","description":null,"year":null,"make":null,"model":null,)"
                          R"("license_plate":null,"odometer_start":0.0,"is_active":true,"created_at":{}}})",
                          zed, plain["created_at"].dump()));
    EXPECT_TRUE(plain["created_at"].is_string());
}

// Runs an update, an update of an unknown id and two deletes of the same vehicle, then reads the
// audit trail for all of them at once.
TEST_F(MileageCommandsTest, VehicleWritesAreAuditedAndAnUnknownIdIsAuditedWithEmptyOldValues) {
    const std::int64_t van = vehicle("Van");
    Value updated = ok_json("update_vehicle", args("vehicle", {{"id", van},
                                                               {"name", "Van 2"},
                                                               {"license_plate", "XY-1"},
                                                               {"year", 2021},
                                                               {"odometer_start", 12345.5},
                                                               {"is_active", false},
                                                               {"created_at", "ignored"}}));
    EXPECT_EQ(updated["name"], "Van 2");
    EXPECT_EQ(updated["year"], 2021);
    EXPECT_EQ(updated["odometer_start"], 12345.5);
    EXPECT_EQ(updated["is_active"], false);
    EXPECT_NE(updated["created_at"], "ignored");

    // The caller gets an error, yet the attempt stays in the audit trail with the values that were
    // sent: the audit row is not undone by the failure.
    Reply unknown = call_json("update_vehicle", args("vehicle", {{"id", 9}, {"name", "Ghost"}}));
    EXPECT_EQ(unknown.text, "Not found: Vehicle 9 not found");
    EXPECT_TRUE(call_json("delete_vehicle", {{"id", van}}).ok);
    // The vehicle is already gone, so this second delete changes no vehicle, but it answers null
    // and adds an audit row with blank old values.
    EXPECT_EQ(call_json("delete_vehicle", {{"id", van}}).text, "null");
    // Plate and name are all that is recorded of a vehicle, so the changes to year, odometer and
    // active flag made above do not show in these rows.
    EXPECT_THAT(
        audit_rows(),
        ElementsAre(
            fmt::format(R"(vehicles|{}|INSERT|NULL|{{"license_plate":null,"name":"Van"}})", van),
            fmt::format(
                R"(vehicles|{}|UPDATE|{{"license_plate":null,"name":"Van"}}|{{"license_plate":"XY-1","name":"Van 2"}})",
                van),
            R"(vehicles|9|UPDATE||{"license_plate":null,"name":"Ghost"})",
            fmt::format(R"(vehicles|{}|DELETE|{{"license_plate":"XY-1","name":"Van 2"}}|NULL)", van),
            fmt::format(R"(vehicles|{}|DELETE||NULL)", van)));
}

TEST_F(MileageCommandsTest, AVehicleNamedByATripOfAnyStatusCannotBeDeletedUntilTheTripGoes) {
    const std::int64_t van = vehicle("Van");
    // Reimbursed is the status of a trip that is settled, and it still holds on to its vehicle.
    const std::int64_t e = entry("2026-02-01", 3, {{"vehicle_id", van}, {"status", "reimbursed"}});
    const std::string before = books_state();
    EXPECT_EQ(call_json("delete_vehicle", {{"id", van}}).text,
              "Business rule violation: Cannot delete vehicle with existing trips. Deactivate it instead.");
    EXPECT_EQ(books_state(), before);
    // The vehicle's delete on the next line can only pass once this one has, so a failure here
    // stops the test.
    ASSERT_TRUE(call_json("delete_mileage_entry", {{"id", e}}).ok);
    EXPECT_TRUE(call_json("delete_vehicle", {{"id", van}}).ok);
    EXPECT_EQ(count("vehicles"), 0);
}

// ---- trips ---------------------------------------------------------------------------

TEST_F(MileageCommandsTest, TripsKeepWhatIsSentListLatestFirstAndNameWhatTheyReferTo) {
    // The trip created first refers to one of each kind of record, so the reply must look up all
    // four names. The ids are kept for the filter cases further down.
    const std::int64_t van = vehicle("Van");
    const std::int64_t ann = customer("", "Ann", "Lee");
    const std::int64_t solo = customer("", "Bo", "");
    const std::int64_t acme = customer("Acme");
    const std::int64_t site = project("Site");
    const std::int64_t fuel = account("6100");

    Value made = ok_json("create_mileage_entry", args("entry", trip("2026-03-31", 3,
                                                                    {{"vehicle_id", van},
                                                                     {"customer_id", ann},
                                                                     {"project_id", site},
                                                                     {"expense_account_id", fuel},
                                                                     {"purpose", "Visit"}})));
    // 3 miles at 0.7 as the page multiplies it (2.0999999999999996), stored to the cent.
    EXPECT_EQ(made["total_amount"].dump(), "2.1");
    EXPECT_EQ(made["status"], "pending");
    EXPECT_EQ(made["is_billable"], false);
    EXPECT_EQ(made["vehicle_name"], "Van");
    EXPECT_EQ(made["customer_name"], "Ann Lee");
    EXPECT_EQ(made["project_name"], "Site");
    // The expected name is read from the accounts table, so the test does not depend on how the
    // chart of accounts words it.
    EXPECT_EQ(made["expense_account_name"], value<std::string>("SELECT name FROM accounts WHERE id = ?1", fuel));
    // Counts the record's fields, so one that is added or dropped shows up even though no line
    // here names it.
    EXPECT_EQ(made.size(), 21u);
    const std::int64_t first = made["id"];
    // Joins two columns into one text to check what is stored and not what the reply makes of it:
    // pending in small letters followed by 0 for not billable gives pending0.
    EXPECT_EQ(value<std::string>("SELECT status || is_billable FROM mileage_entries WHERE id = ?1", first), "pending0");

    // The amount is the books' own: 10 miles at 0.7 is 7.00, whatever was sent.
    const std::int64_t five =
        entry("2026-03-31", 10, {{"total_amount", 5}, {"customer_id", solo}, {"is_billable", true}});
    EXPECT_EQ(ok_json("get_mileage_entry", {{"id", five}})["total_amount"], 7.0);
    // The trip does refer to a customer, but the reply has no name for it. The summary by customer
    // treats such a customer the same way and labels its group No Customer.
    EXPECT_EQ(ok_json("get_mileage_entry", {{"id", five}})["customer_name"], nullptr);
    const std::int64_t march = entry("2026-03-01", 1, {{"customer_id", acme}, {"status", "approved"}});
    const std::int64_t april = entry("2026-04-01", 2, {{"vehicle_id", van}});

    struct Case {
        Value filter;
        std::vector<std::int64_t> ids;
    };
    // Trips on the same day are listed with the later entered first, so five comes before first on
    // 2026-03-31. Both date bounds are inclusive: the range 2026-03-01 to 2026-03-31 keeps the
    // trips on its first and last day. The status is compared as text, so Pending finds nothing.
    // With four trips, page 2 of three holds the oldest one alone.
    for (const Case& c : std::vector<Case>{
             {Value::object(), {april, five, first, march}},
             {{{"date_from", "2026-03-01"}, {"date_to", "2026-03-31"}}, {five, first, march}},
             {{{"date_to", ""}}, {}},
             {{{"date_from", ""}}, {april, five, first, march}},
             {{{"vehicle_id", van}}, {april, first}},
             {{{"customer_id", ann}}, {first}},
             {{{"project_id", site}}, {first}},
             {{{"status", "pending"}}, {april, five, first}},
             {{{"status", "Pending"}}, {}},
             {{{"is_billable", false}}, {april, first, march}},
             {{{"is_billable", true}, {"date_to", "2026-03-31"}}, {five}},
             {{{"page", 0}, {"per_page", 3}}, {april, five, first}},
             {{{"page", 2}, {"per_page", 3}}, {march}},
             {{{"per_page", 0}}, {}},
             {{{"per_page", -1}}, {april, five, first, march}},
             {{{"page", 2147483647}}, {}},
         })
        EXPECT_THAT(column<std::int64_t>(ok_json("get_mileage_entries", args("filter", c.filter)), "id"),
                    ElementsAreArray(c.ids))
            << c.filter.dump();
}

// A trip's amount is money: stored in whole cents, rounded once, half away
// from zero, from whatever the page worked out, on a create and an update.
TEST_F(MileageCommandsTest, TripAmountsAreStoredRoundedToTheCentHalfAwayFromZero) {
    struct Case {
        double miles, rate, stored;
    };
    // The two products of 1.005 lie on either side of the half cent in binary, and both must be
    // stored as 1.01. Rounding the first double as it stands would give 1.00, since 1.00499999
    // times 100 is just under 100.5.
    const std::vector<Case> cases{
        {10.005, 0.67, 6.70},    // 6.70335
        {10.005, 0.70, 7.00},    // 7.0035
        {0.5, 0.655, 0.33},      // 0.3275: the half cent goes up
        {2.01, 0.5, 1.01},       // 1.005, held as 1.00499999...: binary noise moves no cent
        {1.5, 0.67, 1.01},       // 1.005, held as 1.0050000000000001
        {10.0, 0.725, 7.25},     // already whole cents
    };
    for (const auto& c : cases) {
        // All pairs share the same assertions, so the trace tells which miles and rate a failure
        // belongs to.
        SCOPED_TRACE(testing::Message() << c.miles << " x " << c.rate);
        // Whatever amount is sent, miles times rate is kept.
        const Value sent = trip("2026-05-01", c.miles, {{"rate_per_mile", c.rate}, {"total_amount", 999.99}});
        const Value made = ok_json("create_mileage_entry", args("entry", sent));
        const std::int64_t id = made["id"];
        EXPECT_EQ(made["total_amount"], c.stored);
        // Read from the table as well, so that an amount rounded in the reply but stored unrounded
        // would fail.
        EXPECT_EQ(value<double>("SELECT total_amount FROM mileage_entries WHERE id = ?1", id), c.stored);
        // Miles and rate keep their precision.
        EXPECT_EQ(made["distance"], c.miles);
        EXPECT_EQ(made["rate_per_mile"], c.rate);

        // The same record plus its id makes the update's input. It still carries the amount
        // 999.99, so the update too has to work the amount out again.
        Value changed = sent;
        changed["id"] = id;
        EXPECT_EQ(ok_json("update_mileage_entry", args("entry", changed))["total_amount"], c.stored);
        EXPECT_EQ(value<double>("SELECT total_amount FROM mileage_entries WHERE id = ?1", id), c.stored);
    }
}

TEST_F(MileageCommandsTest, TripsMoveBetweenStatusesFreelyAndAnUpdateWithoutStatusResetsPending) {
    const std::int64_t e = entry("2026-02-01", 3, {{"purpose", "Visit"}});
    // A pending trip can be reimbursed without being approved first, and the next call takes it
    // back from reimbursed to approved: no order of statuses is enforced.
    EXPECT_EQ(ok_json("reimburse_mileage_entry", {{"id", e}})["status"], "reimbursed");
    EXPECT_EQ(ok_json("approve_mileage_entry", {{"id", e}})["status"], "approved");
    // An update replaces the whole record and does not merge. The status and purpose left out here
    // go back to pending and null, so a caller has to send along what it wants to keep.
    Value edited = ok_json("update_mileage_entry", args("entry", trip("2026-02-02", 4, {{"id", e}})));
    EXPECT_EQ(edited["status"], "pending");
    EXPECT_EQ(edited["purpose"], nullptr);
    EXPECT_EQ(ok_json("update_mileage_entry",
                      args("entry", trip("2026-02-02", 4, {{"id", e}, {"status", "reimbursed"}})))["status"],
              "reimbursed");

    const std::string before = books_state();
    EXPECT_EQ(call_json("approve_mileage_entry", {{"id", 9}}).text, "Not found: Mileage entry 9 not found");
    EXPECT_EQ(call_json("reimburse_mileage_entry", {{"id", 9}}).text, "Not found: Mileage entry 9 not found");
    EXPECT_EQ(books_state(), before);

    // Comes after the state comparison above because, unlike an approval of an unknown id, this
    // failing update does leave a row in the audit list below.
    EXPECT_EQ(call_json("update_mileage_entry", args("entry", trip("2026-02-02", 1, {{"id", 9}}))).text,
              "Not found: Mileage entry 9 not found");
    ASSERT_TRUE(call_json("delete_mileage_entry", {{"id", e}}).ok);
    // Repeats the delete on purpose: the second one succeeds too and gives the last audit row,
    // with blank old values.
    ASSERT_TRUE(call_json("delete_mileage_entry", {{"id", e}}).ok);
    // Approval and reimbursement write no audit row.
    EXPECT_THAT(
        audit_rows(),
        ElementsAre(
            fmt::format(R"(mileage_entries|{}|INSERT|NULL|{{"distance":3.0,"purpose":"Visit"}})", e),
            fmt::format(
                R"(mileage_entries|{}|UPDATE|{{"distance":3.0,"purpose":"Visit"}}|{{"distance":4.0,"purpose":null}})",
                e),
            fmt::format(
                R"(mileage_entries|{}|UPDATE|{{"distance":4.0,"purpose":null}}|{{"distance":4.0,"purpose":null}})", e),
            R"(mileage_entries|9|UPDATE||{"distance":1.0,"purpose":null})",
            fmt::format(R"(mileage_entries|{}|DELETE|{{"distance":4.0,"purpose":null}}|NULL)", e),
            fmt::format(R"(mileage_entries|{}|DELETE||NULL)", e)));
}

// ---- refusals ------------------------------------------------------------------------------

TEST_F(MileageCommandsTest, BadInputIsRefusedWithItsTextAndChangesNothing) {
    const std::int64_t van = vehicle("Van");
    // The trip keeps the vehicle from being deleted, and the update cases name it as id 1, so they
    // are refused for their values and not for an unknown id.
    entry("2026-02-01", 3, {{"vehicle_id", van}});
    struct Case {
        const char* command;
        Value args;
        const char* text;
    };
    // The texts show which check comes first. Texts starting with invalid args come from reading
    // the arguments, such as a year of 3000000000, above the i32 limit of 2147483647. Distance
    // -1e300 is called negative, not out of range. A million miles at 1e7 passes both field checks
    // and fails on the amount of 1e13; one mile at 1e13 has the same amount but is refused for its
    // rate, so the rate is checked before the amount.
    const std::vector<Case> cases{
        {"update_vehicle", {{"vehicle", {{"name", "No id"}}}}, "Vehicle ID required"},
        {"update_mileage_rate",
         {{"rate", {{"id", nullptr}, {"effective_date", "2026-01-01"}, {"rate_per_mile", 1}}}},
         "Mileage rate ID required"},
        {"update_mileage_entry", {{"entry", trip("2026-01-01", 1)}}, "Mileage entry ID required"},
        // Miles and amount the books can sum: a summary of such a trip had no total.
        {"create_mileage_entry", {{"entry", trip("2026-01-01", 1e308)}}, "Validation error: Distance is out of range"},
        {"create_mileage_entry",
         {{"entry", trip("2026-01-01", 1e6, {{"rate_per_mile", 1e7}})}},
         "Validation error: Total amount is out of range"},
        {"create_mileage_entry",
         {{"entry", trip("2026-01-01", 1, {{"rate_per_mile", 1e13}})}},
         "Validation error: Rate per mile is out of range"},
        {"update_mileage_entry",
         {{"entry", trip("2026-01-01", -1e300, {{"id", 1}})}},
         "Validation error: Distance cannot be negative"},
        {"update_mileage_entry",
         {{"entry", trip("2026-01-01", 1, {{"id", 1}, {"rate_per_mile", -0.7}})}},
         "Validation error: Rate per mile cannot be negative"},
        {"create_mileage_entry",
         {{"entry", trip("2026-02-30", 1)}},
         "Validation error: Entry date must be a valid date in YYYY-MM-DD format"},
        {"create_vehicle", {{"vehicle", {{"name", ""}}}}, "Validation error: Vehicle name cannot be empty"},
        {"update_vehicle",
         {{"vehicle", {{"id", van}, {"name", "  "}}}},
         "Validation error: Vehicle name cannot be empty"},
        {"get_vehicle", {{"id", 9}}, "Not found: Vehicle 9 not found"},
        {"get_mileage_rate", {{"id", 9}}, "Not found: Mileage rate 9 not found"},
        {"get_mileage_entry", {{"id", 9}}, "Not found: Mileage entry 9 not found"},
        {"get_current_mileage_rate", {{"date", "1999-01-01"}}, "Not found: No mileage rate found for the given date"},
        {"delete_vehicle",
         {{"id", van}},
         "Business rule violation: Cannot delete vehicle with existing trips. Deactivate it instead."},
        {"create_mileage_entry",
         {{"entry", trip("2026-01-01", 1, {{"vehicle_id", 99}})}},
         "Not found: Vehicle 99 not found"},
        {"create_mileage_entry",
         {{"entry", trip("2026-01-01", 1, {{"customer_id", 99}})}},
         "Not found: Customer 99 not found"},
        {"create_mileage_entry",
         {{"entry", trip("2026-01-01", 1, {{"project_id", 99}})}},
         "Not found: Project 99 not found"},
        {"create_mileage_entry",
         {{"entry", trip("2026-01-01", 1, {{"expense_account_id", 999}})}},
         "Not found: Account 999 not found"},
        {"create_mileage_entry",
         {{"entry",
           {{"entry_date", "2026-01-01"},
            {"starting_location", "A"},
            {"ending_location", "B"},
            {"distance", 1},
            {"rate_per_mile", 0.7}}}},
         "invalid args `entry` for command `create_mileage_entry`: missing field `total_amount`"},
        {"create_mileage_entry",
         {{"entry", trip("2026-01-01", 1, {{"status", "Approved"}})}},
         "invalid args `entry` for command `create_mileage_entry`: unknown variant `Approved`, expected one of "
         "`pending`, `approved`, `reimbursed`"},
        {"create_mileage_rate",
         {{"rate", {{"effective_date", "2026-01-01"}, {"rate_per_mile", 1}, {"rate_type", "Custom"}}}},
         "invalid args `rate` for command `create_mileage_rate`: unknown variant `Custom`, expected `standard` or "
         "`custom`"},
        {"create_vehicle",
         {{"vehicle", {{"name", "Big"}, {"year", 3000000000LL}}}},
         "invalid args `vehicle` for command `create_vehicle`: invalid value: integer `3000000000`, expected i32"},
        {"get_vehicles", Value::object(),
         "invalid args `filter` for command `get_vehicles`: command get_vehicles missing required key filter"},
        {"get_mileage_summary",
         {{"filter", nullptr}},
         "invalid args `filter` for command `get_mileage_summary`: invalid type: null, expected struct MileageEntryFilter"},
    };
    for (const Case& c : cases) {
        // Taken again for each case, so a change is pinned on the command that made it. The checks
        // are EXPECTs, so one wrong text does not hide the cases after it.
        const std::string before = books_state();
        Reply r = call_json(c.command, c.args);
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.text, c.text) << c.command << " " << c.args.dump();
        EXPECT_EQ(books_state(), before) << c.command;
    }
}

// ---- summaries ---------------------------------------------------------------------------------

TEST_F(MileageCommandsTest, SummariesAddUpTheStoredTripsByTheFieldsEachHonours) {
    // With no trips the grouped summaries answer an empty list, while the overall summary below
    // still answers one record, with zeros and not nulls.
    for (const char* command :
         {"get_mileage_summary_by_vehicle", "get_mileage_summary_by_project", "get_mileage_summary_by_customer"})
        EXPECT_TRUE(ok_json(command, args("filter", Value::object())).empty()) << command;
    EXPECT_EQ(
        call_json("get_mileage_summary", args("filter", Value::object())).text,
        R"({"total_entries":0,"total_miles":0.0,"total_amount":0.0,"pending_count":0,"approved_count":0,"reimbursed_count":0})");

    // The first two vehicles have no trips. They move the third to id 3, which the expected rows
    // spell out, and they show that a vehicle without trips gets no group.
    vehicle("One");
    vehicle("Two");
    const std::int64_t three = vehicle("Three");
    ASSERT_EQ(three, 3);
    const std::int64_t ann = customer("", "Ann", "Lee");
    const std::int64_t solo = customer("", "Bo", "");
    const std::int64_t acme = customer("Acme", "", "");
    const std::int64_t site = project("Site");
    // Between them the three trips cover the three statuses. Two name the vehicle and one names
    // the project, so both groupings also have trips that belong to no group of their own.
    entry("2026-01-10", 12.5, {{"vehicle_id", three}, {"customer_id", ann}, {"status", "approved"}});
    entry("2026-02-10", 7.5, {{"vehicle_id", three}, {"customer_id", solo}, {"project_id", site}});
    entry("2026-02-20", 4, {{"customer_id", acme}, {"status", "reimbursed"}});

    // Turns each group into id:name:trips:miles, so that a failure shows whole rows side by side.
    // Whole miles print without a decimal point, hence 20 and not 20.0.
    auto rows = [&](const std::string& command, const Value& filter) {
        std::vector<std::string> out;
        for (const Value& r : ok_json(command, args("filter", filter)))
            out.push_back(fmt::format("{}:{}:{}:{}", r["group_id"].get<std::int64_t>(),
                                      r["group_name"].get<std::string>(), r["total_entries"].get<std::int64_t>(),
                                      r["total_miles"].get<double>()));
        return out;
    };
    // The larger group comes first, here 12.5 + 7.5 = 20 miles before 4. Trips without a vehicle
    // are gathered under id 0 and the name No Vehicle, so the groups still account for all the
    // miles.
    EXPECT_THAT(rows("get_mileage_summary_by_vehicle", Value::object()),
                ElementsAre("3:Three:2:20", "0:No Vehicle:1:4"));
    EXPECT_THAT(rows("get_mileage_summary_by_project", Value::object()),
                ElementsAre("0:No Project:2:16.5", "1:Site:1:7.5"));
    // The group labelled No Customer keeps the id of its customer and is not merged under id 0.
    EXPECT_THAT(rows("get_mileage_summary_by_customer", Value::object()),
                ElementsAre(fmt::format("{}:Ann Lee:1:12.5", ann), fmt::format("{}:No Customer:1:7.5", solo),
                            fmt::format("{}:Acme:1:4", acme)));

    struct Case {
        Value filter;
        std::vector<std::string> by_vehicle;
        std::int64_t summary_entries;
    };
    // Each filter goes to the grouping by vehicle and to the overall summary, which do not honour
    // the same fields. Dates and vehicle narrow both, and the bounds are inclusive: up to
    // 2026-02-10 leaves two trips of 12.5 + 7.5 = 20 miles, and from that day on the vehicle has
    // one trip of 7.5.
    for (const Case& c : std::vector<Case>{
             // A customer narrows the groups, not the overall summary.
             {{{"customer_id", solo}}, {"3:Three:1:7.5"}, 3},
             {{{"project_id", site}}, {"3:Three:1:7.5"}, 3},
             // Status, billable and paging narrow none of them.
             {{{"status", "pending"}, {"is_billable", true}, {"per_page", 1}, {"page", 5}},
              {"3:Three:2:20", "0:No Vehicle:1:4"},
              3},
             {{{"date_to", "2026-02-10"}}, {"3:Three:2:20"}, 2},
             {{{"date_from", "2026-02-10"}, {"vehicle_id", three}}, {"3:Three:1:7.5"}, 1},
             {{{"date_to", ""}}, {}, 0},
             {{{"date_from", ""}}, {"3:Three:2:20", "0:No Vehicle:1:4"}, 3},
         }) {
        EXPECT_THAT(rows("get_mileage_summary_by_vehicle", c.filter), ElementsAreArray(c.by_vehicle))
            << c.filter.dump();
        EXPECT_EQ(ok_json("get_mileage_summary", args("filter", c.filter))["total_entries"], c.summary_entries)
            << c.filter.dump();
    }
    // The status filter has no effect on this summary: all three trips are counted, with 12.5 +
    // 7.5 + 4 = 24 miles and 8.75 + 5.25 + 2.80 = 16.80.
    Value all = ok_json("get_mileage_summary", args("filter", {{"status", "approved"}}));
    EXPECT_EQ(all["total_miles"], 24.0);
    EXPECT_EQ(all["total_amount"].get<double>(), 16.8);
    EXPECT_EQ(all["pending_count"], 1);
    EXPECT_EQ(all["approved_count"], 1);
    EXPECT_EQ(all["reimbursed_count"], 1);

    // A group is named as its row reads now.
    exec("UPDATE vehicles SET name = 'Renamed' WHERE id = 3");
    exec(fmt::format("UPDATE customers SET company_name = '' WHERE id = {}", acme));
    // The customer filter leaves one of the vehicle's two trips, so the group shows 12.5 miles
    // under its new name.
    EXPECT_THAT(rows("get_mileage_summary_by_vehicle", {{"customer_id", ann}}), ElementsAre("3:Renamed:1:12.5"));
    EXPECT_THAT(rows("get_mileage_summary_by_customer", {{"customer_id", acme}}),
                ElementsAre(fmt::format("{}:No Customer:1:4", acme)));
}

TEST_F(MileageCommandsTest, SummaryAmountsAreAddedExactly) {
    // Added as doubles, 0.1 and 0.2 make 0.30000000000000004; and 2,000
    // cents after an amount of 500 billion drift by two cents.
    const std::int64_t car = vehicle("Car");
    // At one mile the amount equals the rate, so the two trips store 0.10 and 0.20 and the total
    // must be exactly 0.3.
    entry(trip("2026-03-01", 1, {{"rate_per_mile", 0.1}, {"vehicle_id", car}}));
    entry(trip("2026-03-02", 1, {{"rate_per_mile", 0.2}, {"vehicle_id", car}}));
    exec("INSERT INTO mileage_entries (entry_date, starting_location, ending_location, distance, rate_per_mile, "
         "total_amount) VALUES ('2026-04-01', 'A', 'B', 1, 500000000000, 500000000000)");
    // Counts from 1 to 2000 and inserts one trip of a cent for each number, in a single statement.
    // Near 500 billion, neighbouring doubles are about 0.00006 apart, so each added cent would be
    // taken as about 0.01000977 and 2000 of them would make about 20.02 and not 20.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
         "INSERT INTO mileage_entries (entry_date, starting_location, ending_location, distance, rate_per_mile, "
         "total_amount) SELECT '2026-04-02', 'A', 'B', 1, 0.01, 0.01 FROM n");
    // The dates keep the two sets apart, so the small sum is not swallowed by the large one: March
    // must give 0.3, April 500000000000 + 2000 x 0.01 = 500000000020. The totals are compared as
    // equal doubles, with no tolerance that could hide a drift.
    for (const auto& [filter, total] : {std::pair{Value{{"date_to", "2026-03-31"}}, 0.3},
                                        std::pair{Value{{"date_from", "2026-04-01"}}, 500000000020.0}}) {
        EXPECT_EQ(ok_json("get_mileage_summary", args("filter", filter))["total_amount"].get<double>(), total)
            << filter.dump();
        const Value groups = ok_json("get_mileage_summary_by_project", args("filter", filter));
        // No trip here names a project, so all of them fall into one group, whose total must equal
        // the overall one. The ASSERT also keeps the index below from reading an empty list.
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0]["total_amount"].get<double>(), total) << filter.dump();
    }
}

}  // namespace
