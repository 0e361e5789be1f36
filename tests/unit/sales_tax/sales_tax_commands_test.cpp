// Sales tax through its commands: jurisdictions with their rate stamp and
// delete refusals, the rows of tax collected, filings and their steps, the
// period figures and the filing deadlines on a given clock.
#include "services/sales_tax/sales_tax_reports.hpp"
#include "unit/sales_tax/sales_tax_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Runs the commands by name with JSON text and boils replies and rows down to short strings, so
// that a test can compare a whole list, order included, in one expectation. Helpers that return a
// Reply leave the check to the caller, because refusals are tested as often as successes.
class SalesTaxCommandsTest : public test::SalesTaxTest {
protected:
    // The filter is pasted in as raw JSON, so it can be an object or an array. The names keep the
    // order of the reply, which the tests check.
    std::vector<std::string> names(const std::string& filter) {
        std::vector<std::string> out;
        for (const auto& j : call_ok("get_tax_jurisdictions", R"({"filter": )" + filter + "}"))
            out.push_back(j["name"].get<std::string>());
        return out;
    }
    // "jurisdiction period_end status" per listed filing.
    std::vector<std::string> filings(const std::string& filter) {
        std::vector<std::string> out;
        for (const auto& f : call_ok("get_sales_tax_filings", R"({"filter": )" + filter + "}"))
            out.push_back(fmt::format("{} {} {}", f["jurisdiction_name"].get<std::string>(),
                                      f["period_end"].get<std::string>(), f["status"].get<std::string>()));
        return out;
    }
    // A NULL stamp comes back as the text 'NULL', so it can be read as a string and shown in a
    // failure message.
    std::string stamp(std::int64_t id) {
        return value<std::string>("SELECT ifnull(rate_updated_at, 'NULL') FROM tax_jurisdictions WHERE id = ?1", id);
    }
    // Gives the status word, a 0 or 1 for whether each stamp is set, and the number, as in "filed
    // filed:1 paid:0 conf:CONF-9". Status and stamps are shown apart because they can disagree.
    // Without ifnull a missing number would turn the whole text into NULL, since || with NULL
    // yields NULL.
    std::string filing_state(std::int64_t id) {
        return value<std::string>(
            "SELECT status || ' filed:' || (filed_at IS NOT NULL) || ' paid:' || (paid_at IS NOT NULL) || ' conf:' || "
            "ifnull(confirmation_number, '-') FROM sales_tax_filings WHERE id = ?1",
            id);
    }
    // Type, frequency and the active flag are fixed, so only the id, name and rate vary between
    // calls. The reply is returned unchecked, which lets a test send an id that has no row.
    Reply update_jurisdiction(std::int64_t id, const std::string& name, double rate) {
        json::Value j = {{"id", id},         {"name", name},      {"jurisdiction_type", "state"},
                         {"tax_rate", rate}, {"is_active", true}, {"filing_frequency", "monthly"}};
        return call("update_tax_jurisdiction", json::to_text({{"jurisdiction", j}}));
    }
};

// Reading stored texts ignores case and falls back to a default for unknown ones, while the
// commands refuse the same texts as input.
TEST_F(SalesTaxCommandsTest, StoredTextsReadLeniently) {
    // The rows go in by SQL because the create command refuses spellings such as 'State'.
    exec("INSERT INTO tax_jurisdictions (id, name, jurisdiction_type, filing_frequency) VALUES"
         " (1, 'A', 'County', 'Annual'), (2, 'B', 'borough', 'weekly'), (3, 'C', '', 'QUARTERLY'),"
         " (4, 'D', 'SPECIAL', 'monthly')");
    std::vector<std::string> read;
    for (const auto& j : call_ok("get_tax_jurisdictions", R"({"filter": {}})"))
        read.push_back(j["jurisdiction_type"].get<std::string>() + "/" + j["filing_frequency"].get<std::string>());
    // Row B has two unknown texts and becomes state/monthly. Row C has an empty type, which also
    // becomes state, but its 'QUARTERLY' is recognised in capitals.
    EXPECT_THAT(read, ElementsAre("county/annual", "state/monthly", "state/quarterly", "special/monthly"));
    EXPECT_EQ(call_ok("get_tax_jurisdiction", R"({"id": 1})")["jurisdiction_type"], "county");

    // No ids are given, so the rows get 1, 2 and 3 in this order; the delete below relies on 'odd'
    // being 3.
    exec("INSERT INTO sales_tax_filings (jurisdiction_id, period_start, period_end, status) VALUES"
         " (1, '2025-01-01', '2025-01-31', 'PAID'), (1, '2025-02-01', '2025-02-28', 'Filed'),"
         " (1, '2025-03-01', '2025-03-31', 'odd')");
    // The latest period end comes first, the reverse of the order of insertion. The unknown status
    // 'odd' is shown as draft.
    EXPECT_THAT(filings("{}"), ElementsAre("A 2025-03-31 draft", "A 2025-02-28 filed", "A 2025-01-31 paid"));
    // Read as a draft, but not stored as one: it cannot be deleted.
    EXPECT_EQ(call("delete_sales_tax_filing", R"({"id": 3})").text,
              "Business rule violation: Cannot delete a filed or paid tax filing");
}

// Checks how the filter's conditions combine, and that the list and the single read return
// different sets of keys.
TEST_F(SalesTaxCommandsTest, JurisdictionListFiltersAndForms) {
    jurisdiction("Ohio", R"({"state_code": "OH"})");
    jurisdiction("Franklin", R"({"jurisdiction_type": "county", "state_code": "OH", "is_active": false})");
    jurisdiction("Cook", R"({"jurisdiction_type": "county", "state_code": "IL"})");
    // The lower-case name shows the sort order, and the empty state code gives the "" filter
    // something to match.
    jurisdiction("austin", R"({"jurisdiction_type": "city", "state_code": ""})");
    struct Case {
        const char* filter;
        std::vector<std::string> names;
    };
    // Conditions given together must all hold. A null or absent one does not filter and an unknown
    // key is ignored, but "" is a real value that matches only an empty state code. "County" finds
    // nothing, since filter texts are compared exactly. The array form gives the conditions by
    // position: is_active, jurisdiction_type, state_code.
    const Case cases[] = {
        {"{}", {"Cook", "Franklin", "Ohio", "austin"}},  // byte order: capitals first
        {R"({"is_active": true})", {"Cook", "Ohio", "austin"}},
        {R"({"is_active": false, "jurisdiction_type": "county"})", {"Franklin"}},
        {R"({"jurisdiction_type": "county", "state_code": "IL"})", {"Cook"}},
        {R"({"jurisdiction_type": "County"})", {}},
        {R"({"state_code": ""})", {"austin"}},
        {R"([null, "county", null])", {"Cook", "Franklin"}},
        {R"({"is_active": null, "other": 1})", {"Cook", "Franklin", "Ohio", "austin"}},
    };
    for (const auto& c : cases) EXPECT_THAT(names(c.filter), ElementsAreArray(c.names)) << c.filter;

    // Cook is the one jurisdiction in IL, so the first row is known to be that one.
    json::Value row = call_ok("get_tax_jurisdictions", R"({"filter": {"state_code": "IL"}})")[0];
    EXPECT_FALSE(row.contains("created_at"));
    // The key counts pin the shape of the replies: a list row has 9 keys, and the single read has
    // 10 because it adds created_at. A new key in either reply needs a new count here.
    EXPECT_EQ(row.size(), 9u);
    json::Value one = call_ok("get_tax_jurisdiction", fmt::format(R"({{"id": {}}})", row["id"].get<std::int64_t>()));
    EXPECT_EQ(one.size(), 10u);
    EXPECT_TRUE(one["created_at"].is_string());
    EXPECT_EQ(one["state_code"], "IL");
    // A date that was never set is still sent as a key, with null as its value.
    EXPECT_TRUE(one["next_filing_date"].is_null());

    EXPECT_EQ(call("get_tax_jurisdiction", R"({"id": 42})").text, "Not found: Tax jurisdiction 42 not found");
    // An empty filter object lists everything, but leaving the filter key out is an error.
    EXPECT_EQ(call("get_tax_jurisdictions", "{}").text,
              "invalid args `filter` for command `get_tax_jurisdictions`: command get_tax_jurisdictions missing "
              "required key filter");
}

// Creation takes an empty name and a negative rate as they come, but sets the id and both stamps
// itself.
TEST_F(SalesTaxCommandsTest, CreateStoresAsSentAndRefusesUnlistedTexts) {
    std::int64_t id = jurisdiction("", R"({"id": 99, "tax_rate": -1, "created_at": "2000-01-01 00:00:00",
                                        "rate_updated_at": "2000-01-01 00:00:00"})");
    EXPECT_NE(id, 99);
    // SQLite yields 1 when both conditions hold. The two stamps must be equal and less than a
    // minute old, which the sent ones from 2000 are not. datetime('now') is UTC.
    EXPECT_EQ(value<std::int64_t>("SELECT rate_updated_at = created_at AND created_at >= datetime('now', '-1 minute')"
                                  " FROM tax_jurisdictions WHERE id = ?1",
                                  id),
              1);
    EXPECT_EQ(value<double>("SELECT tax_rate FROM tax_jurisdictions WHERE id = ?1", id), -1);

    // Counted after the successful create, so the comparison at the end covers the two refused
    // ones alone.
    const std::int64_t before = count("tax_jurisdictions");
    // The capital S is the only thing wrong here. The stored 'County' is read as county, but input
    // has to match a listed variant exactly.
    Reply r = call("create_tax_jurisdiction", R"({"jurisdiction": {"name": "X", "jurisdiction_type": "State",
        "tax_rate": 1, "is_active": true, "filing_frequency": "monthly"}})");
    EXPECT_EQ(r.text, "invalid args `jurisdiction` for command `create_tax_jurisdiction`: unknown variant `State`, "
                      "expected one of `state`, `county`, `city`, `special`");
    // is_active has no default: leaving it out refuses the whole jurisdiction.
    r = call("create_tax_jurisdiction", R"({"jurisdiction": {"name": "X", "jurisdiction_type": "state",
        "tax_rate": 1, "filing_frequency": "monthly"}})");
    EXPECT_EQ(r.text, "invalid args `jurisdiction` for command `create_tax_jurisdiction`: missing field `is_active`");
    EXPECT_EQ(count("tax_jurisdictions"), before);
}

// The stamp records when the rate last changed, so other edits and differences too small to matter
// must leave it alone.
TEST_F(SalesTaxCommandsTest, RateStampMovesOnlyWithTheRate) {
    struct Case {
        const char* what;
        const char* name;
        double rate;
        bool moves;
    };
    // The cases rely on jurisdiction("Ohio") starting at a rate of 8.25. The third adds
    // 0.0000000001 to it, which has to count as the same rate, so the comparison needs a
    // tolerance.
    const Case cases[] = {
        {"a name change", "Renamed", 8.25, false},
        {"8.25 to 8.5", "Ohio", 8.5, true},
        {"a change of 1e-10", "Ohio", 8.25 + 1e-10, false},
    };
    for (const auto& c : cases) {
        std::int64_t id = jurisdiction("Ohio");
        // The stamp is moved far back first. Stamps have whole seconds, so one renewed within the
        // second of creation would look unchanged.
        exec(fmt::format("UPDATE tax_jurisdictions SET rate_updated_at = '2000-01-01 00:00:00' WHERE id = {}", id));
        ASSERT_TRUE(update_jurisdiction(id, c.name, c.rate).ok) << c.what;
        EXPECT_EQ(stamp(id) != "2000-01-01 00:00:00", c.moves) << c.what << ": " << stamp(id);
        // The name is written whether or not the stamp moves.
        EXPECT_EQ(value<std::string>("SELECT name FROM tax_jurisdictions WHERE id = ?1", id), c.name) << c.what;
    }

    // No id: refused, nothing touched; an id with no row: nothing made.
    const std::int64_t before = count("tax_jurisdictions");
    // With the id left out there is no row to aim at, and the update is refused rather than turned
    // into a create.
    Reply r = call("update_tax_jurisdiction", R"({"jurisdiction": {"name": "X", "jurisdiction_type": "city",
        "tax_rate": 1, "is_active": true, "filing_frequency": "annual"}})");
    EXPECT_EQ(r.text, "Validation error: Jurisdiction ID required");
    r = update_jurisdiction(4242, "Ghost", 1);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "null");
    EXPECT_EQ(count("tax_jurisdictions"), before);
}

// Filings and collected tax block a delete, while tax rates do not: they are kept and lose their
// jurisdiction.
TEST_F(SalesTaxCommandsTest, DeleteRefusedWhileReferredToAndDetachesRates) {
    std::int64_t filed = jurisdiction("With filing");
    std::int64_t collected = jurisdiction("With tax");
    std::int64_t both = jurisdiction("With both");
    std::int64_t free = jurisdiction("Free");
    filing(filed, "2025-01-01", "2025-01-31");
    filing(both, "2025-01-01", "2025-01-31");
    std::int64_t inv = invoice("2025-01-10", "sent", 100, 108);
    ASSERT_TRUE(record(inv, collected, 100, 8, "2025-01-10").ok);
    ASSERT_TRUE(record(inv, both, 100, 8, "2025-01-10").ok);
    // Both rates belong to the jurisdiction that will be deleted; {0} puts the same id in twice.
    exec(fmt::format("INSERT INTO tax_rates (name, rate, jurisdiction_id) VALUES ('A', 1, {0}), ('B', 2, {0})", free));

    const std::string filings_text =
        "Business rule violation: Cannot delete jurisdiction with existing filings. Deactivate it instead.";
    const std::string collected_text =
        "Business rule violation: Cannot delete jurisdiction with collected taxes. Deactivate it instead.";
    struct Case {
        std::int64_t id;
        std::string error;
    };
    // The third case has both a filing and collected tax and gets the filings text, so filings are
    // checked first.
    for (const Case& c : {Case{filed, filings_text}, Case{collected, collected_text}, Case{both, filings_text}}) {
        EXPECT_EQ(call("delete_tax_jurisdiction", fmt::format(R"({{"id": {}}})", c.id)).text, c.error);
        // A refused delete must leave the row in place.
        EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM tax_jurisdictions WHERE id = ?1", c.id), 1);
    }

    // A delete that fails after the rates were detached takes the detach back.
    exec("CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON tax_jurisdictions BEGIN SELECT RAISE(ABORT, 'kept'); END");
    // The text after "Database error: " is the message the trigger raised.
    EXPECT_EQ(call("delete_tax_jurisdiction", fmt::format(R"({{"id": {}}})", free)).text, "Database error: kept");
    // Both rates still point at the jurisdiction, so the detach and the delete have to share one
    // transaction. With separate ones this count would be 0.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM tax_rates WHERE jurisdiction_id = ?1", free), 2);
    // The trigger would go on blocking deletes, so it has to go before the next attempt.
    exec("DROP TRIGGER refuse_delete");

    EXPECT_EQ(call_ok("delete_tax_jurisdiction", fmt::format(R"({{"id": {}}})", free)), json::Value());
    // The rates themselves survive, with NULL in place of the deleted jurisdiction.
    EXPECT_EQ(
        value<std::int64_t>("SELECT COUNT(*) FROM tax_rates WHERE name IN ('A', 'B') AND jurisdiction_id IS NULL"), 2);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM tax_jurisdictions WHERE id = ?1", free), 0);
    // Deleting an unknown jurisdiction succeeds with null, unlike deleting an unknown filing,
    // which is reported as not found.
    EXPECT_EQ(call_ok("delete_tax_jurisdiction", R"({"id": 4242})"), json::Value());
}

// Covers reading collected tax for a period and recording a row through the command.
TEST_F(SalesTaxCommandsTest, CollectedRowsByPeriod) {
    std::int64_t ohio = jurisdiction("Ohio");
    std::int64_t cook = jurisdiction("Cook");
    // The four dates sit on and just outside the two ends of January: a and d fall out by one day,
    // b and c are the first and last day.
    std::int64_t a = invoice("2024-12-31", "sent", 10, 10);
    std::int64_t b = invoice("2025-01-01", "sent", 10, 10);
    std::int64_t c = invoice("2025-01-31", "sent", 10, 10);
    std::int64_t d = invoice("2025-02-01", "sent", 10, 10);
    ASSERT_TRUE(record(a, ohio, 1, 0.1, "2024-12-31").ok);
    ASSERT_TRUE(record(b, ohio, 2, 0.2, "2025-01-01").ok);
    ASSERT_TRUE(record(c, cook, 3, 0.3, "2025-01-31").ok);
    ASSERT_TRUE(record(d, ohio, 4, 0.4, "2025-02-01").ok);

    json::Value all =
        call_ok("get_sales_tax_collected_by_period", R"({"periodStart": "2025-01-01", "periodEnd": "2025-01-31"})");
    // Both end days belong to the period, so b and c are found.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["invoice_date"], "2025-01-31");  // newest first
    EXPECT_EQ(all[0]["jurisdiction_name"], "Cook");
    // c is the third invoice made in this test, hence number 3.
    EXPECT_EQ(all[0]["invoice_number"], "INV-3");
    EXPECT_EQ(all[0]["tax_amount"], 0.3);
    EXPECT_EQ(all[0].size(), 9u);
    // With the jurisdiction given, c drops out as Cook's, and a and d are still outside the
    // period, which leaves b.
    json::Value one = call_ok("get_sales_tax_collected_by_period",
                              fmt::format(R"({{"periodStart": "2025-01-01", "periodEnd": "2025-01-31",
                                  "jurisdictionId": {}}})",
                                          ohio));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["invoice_id"], b);

    // By hand: a new id and stamp whatever was sent; an unknown invoice
    // adds nothing; a fraction of a cent is refused.
    json::Value sent = {{"id", a},
                        {"invoice_id", b},
                        {"jurisdiction_id", ohio},
                        {"taxable_amount", 1},
                        {"tax_amount", 1},
                        {"invoice_date", "2025-01-01"},
                        {"collected_at", "2024-01-01 00:00:00"}};
    // The reply's text is the new row's id as a bare number, which is why it can go through stoll
    // below.
    Reply r = call("record_sales_tax_collected", json::to_text({{"collected", sent}}));
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_NE(r.text, std::to_string(a));
    // The sent stamp is from 2024-01-01, so a value after 2024-01-02 cannot be the sent one.
    EXPECT_EQ(value<std::int64_t>("SELECT collected_at > '2024-01-02' FROM sales_tax_collected WHERE id = ?1",
                                  std::stoll(r.text)),
              1);
    const std::int64_t before = count("sales_tax_collected");
    EXPECT_EQ(record(999, ohio, 1, 1, "2025-01-01").text, "Not found: Invoice 999 not found");
    // 0.001 is refused, not rounded down to 0.00.
    EXPECT_EQ(record(b, ohio, 1, 0.001, "2025-01-01").text, "Validation error: Tax amount must be in whole cents");
    EXPECT_EQ(count("sales_tax_collected"), before);
}

// The filings differ in jurisdiction, status and both period ends, so that each filter leaves out
// a different set of rows.
TEST_F(SalesTaxCommandsTest, FilingListFilters) {
    std::int64_t ohio = jurisdiction("Ohio");
    std::int64_t cook = jurisdiction("Cook");
    filing(ohio, "2025-01-01", "2025-01-31", "filed");
    filing(cook, "2025-01-01", "2025-01-31", "draft");
    // The one filing that starts before January; it shares its end with two others, so only a
    // filter on the start can tell it from them by date.
    filing(ohio, "2024-12-01", "2025-01-31", "draft");
    filing(ohio, "2025-02-01", "2025-02-28", "paid");
    struct Case {
        std::string filter;
        std::vector<std::string> rows;
    };
    // The latest period end comes first, and within one end Cook stands before Ohio. period_start
    // is a lower bound on a filing's start and period_end an upper bound on its end, both
    // inclusive: from 2025-01-01 the filing begun on 2024-12-01 drops out. "FILED" and "" match no
    // status and are not taken as "no filter".
    const Case cases[] = {
        {"{}", {"Ohio 2025-02-28 paid", "Cook 2025-01-31 draft", "Ohio 2025-01-31 filed", "Ohio 2025-01-31 draft"}},
        {R"({"status": "filed"})", {"Ohio 2025-01-31 filed"}},
        {R"({"status": "FILED"})", {}},
        {R"({"status": ""})", {}},
        {R"({"period_start": "2025-01-01", "period_end": "2025-03-31"})",
         {"Ohio 2025-02-28 paid", "Cook 2025-01-31 draft", "Ohio 2025-01-31 filed"}},
        {R"({"status": "draft", "period_end": "2025-01-31"})", {"Cook 2025-01-31 draft", "Ohio 2025-01-31 draft"}},
        {fmt::format(R"({{"jurisdiction_id": {}, "status": "draft"}})", cook), {"Cook 2025-01-31 draft"}},
    };
    for (const auto& c : cases) EXPECT_THAT(filings(c.filter), ElementsAreArray(c.rows)) << c.filter;
    // A list row has 12 keys, against 17 for a single filing further down.
    EXPECT_EQ(call_ok("get_sales_tax_filings", R"({"filter": {}})")[0].size(), 12u);
}

// Takes one filing through its steps and then through delete, read, update and bad input. The
// parts build on each other: the deletes need the statuses left by the steps, and the update
// starts from the last step's state.
TEST_F(SalesTaxCommandsTest, FilingStepsAndRefusals) {
    std::int64_t ohio = jurisdiction("Ohio");
    // Created filed, with a confirmation: stored with neither stamp nor number.
    json::Value sent = filing_record(ohio, "2025-01-01", "2025-01-31", "filed");
    sent["confirmation_number"] = "C-1";
    sent["filed_at"] = "2025-02-01 00:00:00";
    std::int64_t id = call_ok("create_sales_tax_filing", json::to_text({{"filing", sent}})).get<std::int64_t>();
    EXPECT_EQ(filing_state(id), "filed filed:0 paid:0 conf:-");

    // after is the expected filing_state() text once the command has run.
    struct Step {
        const char* command;
        const char* args;  // {id} for the filing's id
        const char* after;
    };
    // The steps run in this order on the same filing, each starting from the state the one before
    // left. The commands do not insist on an order of their own: a paid filing can be marked filed
    // again.
    const Step steps[] = {
        {"mark_sales_tax_filing_filed", R"({"id": {id}, "confirmationNumber": "CONF-9"})",
         "filed filed:1 paid:0 conf:CONF-9"},
        {"mark_sales_tax_filing_paid", R"({"id": {id}})", "paid filed:1 paid:1 conf:CONF-9"},
        // Filed again from paid, keeping the paid stamp; no number clears it.
        {"mark_sales_tax_filing_filed", R"({"id": {id}, "confirmationNumber": null})", "filed filed:1 paid:1 conf:-"},
    };
    for (const auto& s : steps) {
        std::string args = s.args;
        // Replaces the four characters of {id}. Each args text must contain it, since replace
        // throws when find has no match. Filling it in this way spares the JSON braces the
        // doubling that fmt needs.
        args.replace(args.find("{id}"), 4, std::to_string(id));
        EXPECT_EQ(call_ok(s.command, args), json::Value()) << s.command;
        EXPECT_EQ(filing_state(id), s.after) << s.command;
    }
    std::int64_t draft = filing(ohio, "2025-02-01", "2025-02-28");
    // A draft can be marked paid without having been filed; its filed stamp then stays empty.
    EXPECT_TRUE(call("mark_sales_tax_filing_paid", fmt::format(R"({{"id": {}}})", draft)).ok);
    EXPECT_EQ(filing_state(draft), "paid filed:0 paid:1 conf:-");
    // An id without a row is no error for either command.
    for (const char* cmd : {"mark_sales_tax_filing_filed", "mark_sales_tax_filing_paid"})
        EXPECT_EQ(call_ok(cmd, R"({"id": 4242})"), json::Value()) << cmd;

    // Delete: refused once filed or paid, a draft goes, then it is not found.
    for (std::int64_t refused : {id, draft})
        EXPECT_EQ(call("delete_sales_tax_filing", fmt::format(R"({{"id": {}}})", refused)).text,
                  "Business rule violation: Cannot delete a filed or paid tax filing");
    std::int64_t gone = filing(ohio, "2025-03-01", "2025-03-31");
    // The first delete removes the draft; the same call again then finds nothing.
    EXPECT_TRUE(call("delete_sales_tax_filing", fmt::format(R"({{"id": {}}})", gone)).ok);
    EXPECT_EQ(call("delete_sales_tax_filing", fmt::format(R"({{"id": {}}})", gone)).text,
              fmt::format("Not found: Filing {} not found", gone));
    EXPECT_EQ(call("delete_sales_tax_filing", R"({"id": 42})").text, "Not found: Filing 42 not found");

    // One filing: all 17 keys, the jurisdiction's current name.
    exec("UPDATE tax_jurisdictions SET name = 'Ohio State'");
    json::Value one = call_ok("get_sales_tax_filing", fmt::format(R"({{"id": {}}})", id));
    EXPECT_EQ(one.size(), 17u);
    // The name is read from the jurisdiction and not kept in the filing, so a rename shows up in
    // filings made earlier.
    EXPECT_EQ(one["jurisdiction_name"], "Ohio State");
    EXPECT_TRUE(one["created_at"].is_string());
    EXPECT_EQ(call("get_sales_tax_filing", R"({"id": 42})").text, "Not found: Sales tax filing 42 not found");

    // Update: needs the id, writes every column (no filed_at clears it).
    json::Value upd = filing_record(ohio, "2025-01-01", "2025-01-31", "draft", 12.5);
    // The record is complete except for the id, so the refusal can only be about that.
    EXPECT_EQ(call("update_sales_tax_filing", json::to_text({{"filing", upd}})).text,
              "Validation error: Filing ID required");
    upd["id"] = id;
    EXPECT_TRUE(call("update_sales_tax_filing", json::to_text({{"filing", upd}})).ok);
    // The filing went in as filed, with both stamps set. The update may take it back to draft, and
    // it clears the paid stamp as well, because the record carries neither.
    EXPECT_EQ(filing_state(id), "draft filed:0 paid:0 conf:-");
    EXPECT_EQ(value<double>("SELECT tax_due FROM sales_tax_filings WHERE id = ?1", id), 12.5);

    // Bad input changes nothing.
    const std::int64_t before = count("sales_tax_filings");
    // The jurisdiction is unknown too, yet the date is what gets reported: the format is checked
    // before the jurisdiction is looked up. The next call has proper dates and reaches the lookup.
    EXPECT_EQ(call("create_sales_tax_filing", json::to_text({{"filing", filing_record(4242, "a", "b")}})).text,
              "Validation error: Period start must be in YYYY-MM-DD format");
    EXPECT_EQ(
        call("create_sales_tax_filing", json::to_text({{"filing", filing_record(4242, "2025-01-01", "2025-01-31")}}))
            .text,
        "Not found: Tax jurisdiction 4242 not found");
    EXPECT_EQ(call("create_sales_tax_filing", R"({"filing": {"jurisdiction_id": 1}})").text,
              "invalid args `filing` for command `create_sales_tax_filing`: missing field `period_start`");
    // An unknown status is refused as input, although a stored one is read as draft.
    json::Value odd = filing_record(ohio, "2025-01-01", "2025-01-31", "overdue");
    EXPECT_EQ(call("create_sales_tax_filing", json::to_text({{"filing", odd}})).text,
              "invalid args `filing` for command `create_sales_tax_filing`: unknown variant `overdue`, expected one "
              "of `draft`, `filed`, `paid`");
    json::Value fraction = filing_record(ohio, "2025-01-01", "2025-01-31");
    // Half a cent is refused and not rounded.
    fraction["adjustments"] = 0.005;
    EXPECT_EQ(call("create_sales_tax_filing", json::to_text({{"filing", fraction}})).text,
              "Validation error: Adjustments must be in whole cents");
    // The count covers all the refused creates above at once.
    EXPECT_EQ(count("sales_tax_filings"), before);
}

// Follows one set of invoices through the period report, the drafts per jurisdiction and a stored
// filing. The expected figures depend on the invoices and tax rows set up here, so adding one
// changes several of them.
TEST_F(SalesTaxCommandsTest, PeriodFiguresAndDraftFiling) {
    std::int64_t ohio = jurisdiction("Ohio");
    std::int64_t cook = jurisdiction("Cook", R"({"jurisdiction_type": "county", "state_code": "IL"})");
    jurisdiction("Idle");  // active, collects nothing
    // Starts out active and is switched off once tax has been recorded for it.
    std::int64_t gone = jurisdiction("Gone");

    // Nothing yet: a draft of zeros.
    json::Value empty = draft(ohio, "2025-01-01", "2025-01-31");
    // A draft has the same 17 keys as a stored filing; its id is null because nothing has been
    // saved.
    EXPECT_EQ(empty.size(), 17u);
    EXPECT_TRUE(empty["id"].is_null());
    EXPECT_EQ(empty["status"], "draft");
    EXPECT_EQ(empty["jurisdiction_name"], "Ohio");
    for (const char* k : {"gross_sales", "taxable_sales", "exempt_sales", "tax_collected", "tax_due", "adjustments"})
        EXPECT_EQ(empty[k], 0) << k;

    // Gross sales: the nets of the issued invoices (a draft is no sale, a
    // void one is undone), the last day included, never the tax in the
    // totals: the sent and the paid one.
    std::int64_t a = invoice("2025-01-01", "sent", 100.10, 108.36);
    // This one is in the period but not issued, the void one is undone, and the one from February
    // is a day late. Each has its own amount, so a wrongly counted one shows in the total.
    std::int64_t b = invoice("2025-01-31", "draft", 50.20, 50.20);
    invoice("2025-01-15", "void", 1000, 1000);
    invoice("2025-02-01", "sent", 7, 7);
    std::int64_t c = invoice("2025-01-20", "paid", 200, 210);
    ASSERT_TRUE(record(a, ohio, 100.10, 8.26, "2025-01-01").ok);
    ASSERT_TRUE(record(c, ohio, 60, 4.95, "2025-01-20").ok);
    ASSERT_TRUE(record(c, ohio, 40, 3.30, "2025-01-20").ok);  // one invoice twice
    ASSERT_TRUE(record(c, cook, 200, 10, "2025-01-20").ok);
    // Tax on the draft invoice, for the jurisdiction about to be switched off: the report must
    // leave it out, while that jurisdiction's own draft still shows it.
    ASSERT_TRUE(record(b, gone, 50.20, 1, "2025-01-31").ok);
    exec(fmt::format("UPDATE tax_jurisdictions SET is_active = 0 WHERE id = {}", gone));

    json::Value rep = report("2025-01-01", "2025-01-31");
    // 100.10 + 200.00, the nets of a and c.
    EXPECT_EQ(rep["total_gross_sales"], 300.10);
    // Taxable sales are added up per jurisdiction, so c counts for Ohio and for Cook: 100.10 + 60
    // + 40 + 200 = 400.10.
    EXPECT_EQ(rep["total_taxable_sales"], 400.10);
    // Gross less taxable: 300.10 - 400.10. It goes below zero because c is in the gross once and
    // in the taxable sum for two jurisdictions.
    EXPECT_EQ(rep["total_exempt_sales"], -100.00);
    // Ohio's 8.26 + 4.95 + 3.30 = 16.51 and Cook's 10. Gone's 1 is missing because it is inactive.
    EXPECT_EQ(rep["total_tax_collected"], 26.51);
    std::vector<std::string> lines;
    for (const auto& l : rep["jurisdictions"])
        lines.push_back(fmt::format("{} {} {} {} {}", l["jurisdiction_name"].get<std::string>(),
                                    l["jurisdiction_type"].get<std::string>(), l["total_taxable_sales"].get<double>(),
                                    l["total_tax_collected"].get<double>(), l["invoice_count"].get<std::int64_t>()));
    // Ohio has three tax rows but two invoices, so the count is of distinct invoices. Idle is
    // listed with zeros because it is active, and Gone is not listed.
    EXPECT_THAT(lines, ElementsAre("Cook county 200 10 1", "Idle state 0 0 0", "Ohio state 200.1 16.51 2"));
    EXPECT_EQ(rep["jurisdictions"][0]["state_code"], "IL");

    // Each draft: its own sales (the invoices it collected on), its own
    // taxable, the rest exempt: Ohio 100.10 + 200.00, Cook the 200.00 alone.
    json::Value oh = draft(ohio, "2025-01-01", "2025-01-31");
    EXPECT_EQ(oh["gross_sales"], 300.10);
    EXPECT_EQ(oh["taxable_sales"], 200.10);
    // 300.10 - 200.10: of the 200.00 on c, Ohio taxed 60 + 40, and the other 100.00 is exempt.
    EXPECT_EQ(oh["exempt_sales"], 100.00);
    EXPECT_EQ(oh["tax_collected"], 16.51);
    // A fresh draft has no adjustments, so the tax due equals the tax collected.
    EXPECT_EQ(oh["tax_due"], 16.51);
    json::Value ck = draft(cook, "2025-01-01", "2025-01-31");
    EXPECT_EQ(ck["gross_sales"], 200);
    EXPECT_EQ(ck["exempt_sales"], 0);
    // An inactive jurisdiction still drafts; an unknown one is not found.
    EXPECT_EQ(draft(gone, "2025-01-01", "2025-01-31")["tax_collected"], 1);
    EXPECT_EQ(call("generate_sales_tax_filing_report",
                   R"({"jurisdictionId": 42, "periodStart": "2025-01-01", "periodEnd": "2025-01-31"})")
                  .text,
              "Not found: Tax jurisdiction 42 not found");

    // A filing made from the draft keeps its figures when the period changes.
    json::Value sent = oh;
    // The test works out the due amount itself, 16.51 - 5 = 11.51, and the create command stores
    // what it is sent.
    sent["adjustments"] = -5;
    sent["tax_due"] = 11.51;
    std::int64_t kept = call_ok("create_sales_tax_filing", json::to_text({{"filing", sent}})).get<std::int64_t>();
    // Adds 999 to January's sales after the filing was stored.
    std::int64_t later = invoice("2025-01-05", "sent", 999, 999);
    ASSERT_TRUE(record(later, ohio, 1, 1, "2025-01-05").ok);
    json::Value stored = call_ok("get_sales_tax_filing", fmt::format(R"({{"id": {}}})", kept));
    EXPECT_EQ(stored["gross_sales"], 300.10);
    EXPECT_EQ(stored["tax_collected"], 16.51);
    EXPECT_EQ(stored["tax_due"], 11.51);
    EXPECT_EQ(stored["adjustments"], -5);
    // A new draft is computed from the current rows, where the sales are now 300.10 + 999, while
    // the stored filing above still shows the old figure.
    EXPECT_NE(draft(ohio, "2025-01-01", "2025-01-31")["gross_sales"], 300.10);

    // No active jurisdiction: no lines, the gross all exempt.
    exec("UPDATE tax_jurisdictions SET is_active = 0");
    // February holds the single invoice of 7, dated on the first day of the period.
    rep = report("2025-02-01", "2025-02-28");
    EXPECT_THAT(rep["jurisdictions"], IsEmpty());
    EXPECT_EQ(rep["total_tax_collected"], 0);
    EXPECT_EQ(rep["total_exempt_sales"], 7);
}

// Both commands need the invoices' subtotal, so taking that column away makes their sums fail
// while the rest of the schema stays usable.
TEST_F(SalesTaxCommandsTest, FailedSumFailsTheCommand) {
    // The first jurisdiction in the table, and so the id 1 in the arguments below. It has to
    // exist, or the filing command could fail as not found instead.
    jurisdiction("Ohio");
    invoice("2025-01-10", "sent", 10, 10);
    // A sum that cannot be read fails the command: it never counts as 0.
    exec("ALTER TABLE invoices RENAME COLUMN subtotal TO subtotal_gone");
    for (const auto& [cmd, args] :
         {std::pair{"get_sales_tax_report", R"({"periodStart": "2025-01-01", "periodEnd": "2025-01-31"})"},
          std::pair{"generate_sales_tax_filing_report",
                    R"({"jurisdictionId": 1, "periodStart": "2025-01-01", "periodEnd": "2025-01-31"})"}}) {
        Reply failed = call(cmd, args);
        EXPECT_FALSE(failed.ok) << cmd;
        // rfind with position 0 tests for a prefix. The rest of the message comes from the
        // database and is left open.
        EXPECT_EQ(failed.text.rfind("Database error: ", 0), 0u) << cmd << ": " << failed.text;
    }
}

// The day is passed in as text, so the counts do not depend on when the test runs.
TEST_F(SalesTaxCommandsTest, DeadlinesOnAGivenDay) {
    // Whole calendar days from the day given: tomorrow is 1 day away.
    const std::string now = "2025-03-10";
    struct Case {
        const char* name;
        const char* due;
        std::int64_t days;
    };
    // With 30 days from 2025-03-10 the window reaches 2025-04-09, so Month end is inside at 21
    // days. Three days ago is overdue and has a negative count.
    const Case cases[] = {
        {"Today", "2025-03-10", 0},           {"Tomorrow", "2025-03-11", 1},   {"In two days", "2025-03-12", 2},
        {"Three days ago", "2025-03-07", -3}, {"Month end", "2025-03-31", 21},
    };
    for (const auto& c : cases) jurisdiction(c.name, fmt::format(R"({{"next_filing_date": "{}"}})", c.due));
    // Neither this nor Inactive may show up in a list, though Inactive is due on the very day
    // asked about. Far is 52 days away and needs a larger window.
    jurisdiction("Undated");
    jurisdiction("Inactive", R"({"next_filing_date": "2025-03-10", "is_active": false})");
    jurisdiction("Far", R"({"next_filing_date": "2025-05-01", "filing_frequency": "quarterly"})");

    auto upcoming = sales_tax::list_upcoming_filings(*db, 30, now);
    ASSERT_TRUE(upcoming) << upcoming.error().display();
    std::vector<std::string> got;
    for (const auto& u : *upcoming) got.push_back(fmt::format("{} {}", u.jurisdiction_name, u.days_until_due));
    // The list is sorted by due date, not by the order of creation, and overdue filings stay in
    // it.
    EXPECT_THAT(got, ElementsAre("Three days ago -3", "Today 0", "Tomorrow 1", "In two days 2", "Month end 21"));
    // daysAhead 0: due today or earlier only; a large window takes the far one.
    EXPECT_EQ(sales_tax::list_upcoming_filings(*db, 0, now)->size(), 2u);
    // The five from before and Far; Undated and Inactive stay out however large the window is.
    EXPECT_EQ(sales_tax::list_upcoming_filings(*db, 365, now)->size(), 6u);

    // The estimate: the month before the due date by the engine's month
    // step (2025-03-31 counts from 2025-03-03), the due date left out,
    // whatever the frequency.
    std::int64_t month_end = value<std::int64_t>("SELECT id FROM tax_jurisdictions WHERE name = 'Month end'");
    // The invoice is dated before the estimate's month, so an estimate that went by the invoice's
    // own date would miss the tax recorded below.
    std::int64_t inv = invoice("2025-03-01", "sent", 10, 10);
    // The amounts are powers of two, so the sum tells which rows were counted. A month back from
    // 2025-03-31 is 2025-02-31, which SQLite carries over to 2025-03-03. That day is in and
    // 2025-03-31 is out, so 2.0 + 4.0 = 6.0.
    for (const auto& [date, tax] : {std::pair{"2025-03-02", 1.0}, std::pair{"2025-03-03", 2.0},
                                    std::pair{"2025-03-30", 4.0}, std::pair{"2025-03-31", 8.0}})
        ASSERT_TRUE(record(inv, month_end, 10, tax, date).ok);
    auto with_tax = sales_tax::list_upcoming_filings(*db, 30, now);
    ASSERT_TRUE(with_tax);
    for (const auto& u : *with_tax)
        if (u.jurisdiction_name == "Month end") {
            EXPECT_EQ(u.estimated_tax_due, 6.0);
        }

    // Through the command: the local today, 30 days when absent.
    EXPECT_EQ(call_ok("get_upcoming_sales_tax_filings", "{}"),
              call_ok("get_upcoming_sales_tax_filings", R"({"daysAhead": 30})"));
    // A stored date that is not a date has no days to count: it is passed
    // over, and the others are listed as before.
    jurisdiction("Bad", R"({"next_filing_date": "2025-02-30x"})");
    // The values are SQL literals with their own quotes, so that the last one can go in as a
    // number and the others as text.
    for (const char* stored : {"'2025-3-1'", "'soon'", "''", "2460000.5"}) {
        const std::int64_t id = jurisdiction(fmt::format("Bad {}", stored));
        // Set directly by SQL, so the value lands in the column without passing through the
        // command.
        exec(fmt::format("UPDATE tax_jurisdictions SET next_filing_date = {} WHERE id = {}", stored, id));
    }
    auto passed_over = sales_tax::list_upcoming_filings(*db, 30, now);
    ASSERT_TRUE(passed_over) << passed_over.error().display();
    // The same five as in the first list: none of the bad dates is counted, and none makes the
    // call fail.
    EXPECT_EQ(passed_over->size(), 5u);
    // The command must also get past the bad dates; its list depends on the real day, so success
    // is all that is checked.
    EXPECT_TRUE(call("get_upcoming_sales_tax_filings", "{}").ok);
}

}  // namespace
