// Storing a reviewed proposal, and the built-in tables on request.
#include "services/payroll_tax/state_tax_seed.hpp"
#include "unit/payroll_tax/tax_test_support.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>

using namespace corvanta;
using json::Value;
using ::testing::ElementsAre;

namespace {

// The tests send JSON to the import command and then look at the stored rows with SQL, so both the
// answer and the tables are checked.
class StateTaxImportTest : public test::TaxTablesTest {
protected:
    // A proposal as the parse commands answer it.
    static std::string proposal(const std::string& fields, const std::string& rows = "", const std::string& errors = "",
                                const std::string& warnings = "") {
        // Doubled braces are literal ones to fmt. The lists are pasted in as raw JSON, so callers
        // write their own quotes and commas, and the comma after the fields is left out when there
        // are none. With only a state code, "KY", the result is {"parsed": {"state_code": "KY",
        // "rows": [], "errors": [], "warnings": []}}.
        return fmt::format(R"({{"parsed": {{{}{}"rows": [{}], "errors": [{}], "warnings": [{}]}}}})", fields,
                           fields.empty() ? "" : ", ", rows, errors, warnings);
    }
    // For imports whose call must succeed; tests that expect the call to fail use call() and read
    // its text.
    Value import(const std::string& args) { return call_ok("import_state_tax_table", args); }
    std::vector<std::string> brackets() {
        // One text for each bracket: state, status, order, threshold, rate and base tax, as in "OR
        // single 2 1000.0 0.02 10.0". Sorting by id gives the order in which the brackets were
        // inserted.
        return texts("SELECT t.state_code || ' ' || b.filing_status || ' ' || b.bracket_order || ' ' || b.threshold "
                     "|| ' ' || b.rate || ' ' || b.base_tax FROM state_tax_brackets b "
                     "JOIN state_tax_tables t ON t.id = b.state_tax_table_id ORDER BY b.id");
    }
};

TEST_F(StateTaxImportTest, RefusalsWriteNothing) {
    // A null code, an empty one and one left out are all refused alike. Each proposal also carries
    // an error, so the state code is checked before the proposal's errors.
    for (const char* code : {R"("state_code": null)", R"("state_code": "")", R"("tax_year": 2026)"}) {
        Reply r = call("import_state_tax_table", proposal(code, "", R"("Empty file")"));
        EXPECT_EQ(r.text, "Validation error: State code is required") << code;
    }
    // With a state code, a proposal that has errors is no failed call: the answer says success
    // false, has no table id and hands back the errors and warnings.
    Value refused = import(
        proposal(R"("state_code": "KY", "tax_year": 2025, "tax_type": null)", "", R"("Empty file")", R"("check me")"));
    EXPECT_EQ(refused, Value::parse(R"({"success": false, "state_code": "KY", "tax_year": 2025, "table_id": null,
        "brackets_imported": 0, "errors": ["Empty file"], "warnings": ["check me"]})"));
    // Covers all the refusals above, since they share one database.
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables"), 0);
    // The state code is there, so it is the missing list that fails the call: an empty list has to
    // be sent as [], not left out.
    Reply r = call("import_state_tax_table", R"({"parsed": {"state_code": "KY", "rows": [], "errors": []}})");
    EXPECT_EQ(r.text, "invalid args `parsed` for command `import_state_tax_table`: missing field `warnings`");
}

TEST_F(StateTaxImportTest, AFlatRateFillsEveryDeductionAndDefaultsTheYear) {
    // The proposal has no year and one deduction. The year becomes 2026, and the deduction goes
    // into the columns of all four filing statuses.
    Value r = import(proposal(R"("state_code": "KY", "tax_type": "flat_rate", "flat_rate": 0.04,
        "standard_deduction": 3360)",
                              "", "", R"("one", "two")"));
    EXPECT_EQ(r["success"], true);
    EXPECT_EQ(r["tax_year"], 2026);
    EXPECT_EQ(r["brackets_imported"], 0);
    EXPECT_EQ(r["warnings"], Value::parse(R"(["one", "two"])"));
    EXPECT_THAT(texts("SELECT printf('%s %d %s %g %g/%g/%g/%g %d', state_code, tax_year, tax_type, flat_rate, "
                      "standard_deduction_single, standard_deduction_married, standard_deduction_married_separately, "
                      "standard_deduction_head_of_household, is_active) FROM state_tax_tables"),
                ElementsAre("KY 2026 flat_rate 0.04 3360/3360/3360/3360 1"));
}

TEST_F(StateTaxImportTest, BracketsAreNumberedPerStatusAndNormalised) {
    // Case and short forms do not matter: "Married Filing Jointly" and "MFJ" are one status and
    // share one numbering. A missing threshold or base tax becomes 0. The fifth row has no status
    // and takes the one before it, so it is the third married bracket; the last row, with an empty
    // status, likewise takes head of household.
    const std::string rows = R"({"filing_status": "Single", "min_income": 0, "rate": 0.01},
        {"filing_status": "single", "min_income": 1000, "rate": 0.02, "base_tax": 10},
        {"filing_status": "Married Filing Jointly", "rate": 0.01},
        {"filing_status": "MFJ", "min_income": 2000, "rate": 0.02, "base_tax": 20},
        {"min_income": 5000, "max_income": 9000, "rate": 0.03, "base_tax": 80},
        {"filing_status": "head of household", "min_income": 9000},
        {"filing_status": "", "min_income": 0, "rate": 0.04})";
    Value r = import(proposal(R"("state_code": "OR", "tax_year": 2026, "tax_type": "bracketed")", rows));
    // Seven rows went in; the one without a rate is not counted.
    EXPECT_EQ(r["brackets_imported"], 6);
    // A row without a rate gives no bracket but its status still counts.
    EXPECT_THAT(brackets(),
                ElementsAre("OR single 1 0.0 0.01 0.0", "OR single 2 1000.0 0.02 10.0",
                            "OR married_filing_jointly 1 0.0 0.01 0.0", "OR married_filing_jointly 2 2000.0 0.02 20.0",
                            "OR married_filing_jointly 3 5000.0 0.03 80.0", "OR head_of_household 1 0.0 0.04 0.0"));
}

TEST_F(StateTaxImportTest, AReimportKeepsTheTableAndReplacesItsBrackets) {
    const std::string fields = R"("state_code": "OR", "tax_year": 2026, "tax_type": "bracketed")";
    // No row before the first can lend it a status; such rows are stored as single.
    Value first = import(proposal(fields, R"({"min_income": 0, "rate": 0.01}, {"min_income": 10, "rate": 0.02})"));
    // Values changed by hand, so that the second import shows which of them it resets.
    exec("UPDATE state_tax_tables SET notes = 'mine', allowance_value = 5, is_active = 0");
    Value second = import(proposal(fields, R"({"filing_status": "hoh", "min_income": 0, "rate": 0.05})"));
    // The table's row is updated and not replaced by a new one, so its id stays valid for whatever
    // refers to it.
    EXPECT_EQ(second["table_id"], first["table_id"]);
    // Both single brackets are gone although the new rows hold only head of household: the set is
    // replaced as a whole, not status by status.
    EXPECT_THAT(brackets(), ElementsAre("OR head_of_household 1 0.0 0.05 0.0"));
    EXPECT_THAT(
        texts("SELECT ifnull(notes, 'NULL') || ' ' || allowance_value || ' ' || is_active FROM state_tax_tables"),
        ElementsAre("NULL 0.0 1"));

    // Brackets without rows, or a flat rate, leave the bracket set alone.
    import(proposal(fields));
    import(proposal(R"("state_code": "OR", "tax_year": 2026, "tax_type": "flat_rate", "flat_rate": 0.05)"));
    // The one bracket left is from the second import; had either of the last two cleared the set,
    // the count would be 0.
    EXPECT_EQ(brackets().size(), 1u);
}

TEST_F(StateTaxImportTest, AFailedBracketUndoesTheWholeImport) {
    const std::string fields = R"("state_code": "OR", "tax_year": 2026, "tax_type": "bracketed")";
    import(proposal(fields + R"(, "standard_deduction": 100)", R"({"min_income": 0, "rate": 0.01})"));
    // The trigger fails only the rate 0.09. In the next import the row with 0.02 goes in first, so
    // the failure comes when part of the work is already done.
    exec("CREATE TRIGGER block BEFORE INSERT ON state_tax_brackets WHEN NEW.rate = 0.09 "
         "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    Reply r = call("import_state_tax_table",
                   proposal(fields + R"(, "standard_deduction": 200)",
                            R"({"min_income": 0, "rate": 0.02}, {"min_income": 50, "rate": 0.09})"));
    EXPECT_EQ(r.text, "Database error: blocked");
    // The old bracket is back, the new 0.02 is gone and the deduction is 100, not 200: table and
    // brackets are written in one transaction.
    EXPECT_THAT(brackets(), ElementsAre("OR single 1 0.0 0.01 0.0"));
    EXPECT_EQ(value<double>("SELECT standard_deduction_single FROM state_tax_tables"), 100);

    // The same failure for a state that has no table yet: the new table row must go as well, or it
    // would stay behind without brackets.
    r = call("import_state_tax_table",
             proposal(R"("state_code": "WA", "tax_type": "bracketed")", R"({"min_income": 0, "rate": 0.09})"));
    EXPECT_EQ(r.text, "Database error: blocked");
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables WHERE state_code = 'WA'"), 0);
}

TEST_F(StateTaxImportTest, TemplatesGoFromDownloadToStoredTable) {
    // Takes a template through download, parsing and import, as a user would who saves it without
    // changes.
    auto download_and_import = [&](const char* type, const char* state) {
        Value text = call_ok("get_tax_table_template", fmt::format(R"({{"taxType": "{}"}})", type));
        json::Value args = {{"content", text}, {"filename", "Table.CSV"}, {"stateCode", state}, {"taxYear", 2026}};
        Reply parsed = call_value("parse_state_tax_file", args);
        ASSERT_TRUE(parsed.ok) << parsed.text;
        // The parser's answer goes into the import word for word, so this also shows that the two
        // commands agree on field names and on nulls.
        Value r = import("{\"parsed\": " + parsed.text + "}");
        EXPECT_EQ(r["success"], true) << type;
    };
    download_and_import("flat_rate", "ky");
    EXPECT_THAT(texts("SELECT printf('%s %s %g %g', state_code, tax_type, flat_rate, "
                      "standard_deduction_head_of_household) FROM state_tax_tables"),
                ElementsAre("KY flat_rate 0.04 3360"));
    download_and_import("bracketed", "or");
    EXPECT_EQ(value<std::string>("SELECT tax_type FROM state_tax_tables WHERE state_code = 'OR'"), "bracketed");
    // Each base tax is the tax on the brackets below it. Single: 10000 * 0.02 = 200, then 200 +
    // 30000 * 0.04 = 1400. Married: 20000 * 0.02 = 400, then 400 + 60000 * 0.04 = 2800.
    EXPECT_THAT(brackets(), ElementsAre("OR single 1 0.0 0.02 0.0", "OR single 2 10000.0 0.04 200.0",
                                        "OR single 3 40000.0 0.05 1400.0", "OR married_filing_jointly 1 0.0 0.02 0.0",
                                        "OR married_filing_jointly 2 20000.0 0.04 400.0",
                                        "OR married_filing_jointly 3 80000.0 0.05 2800.0"));
}

TEST_F(StateTaxImportTest, DefaultTablesRewriteKentuckyAndTheNoTaxStates) {
    // The answer names the stored tables in the order they are written, Kentucky first.
    EXPECT_EQ(call_ok("import_default_state_tables"),
              Value::parse(R"(["KY 2026", "AK 2026", "FL 2026", "NV 2026", "SD 2026", "TX 2026", "WA 2026",
                  "WY 2026", "TN 2026", "NH 2026"])"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables"), 10);

    // Starts again from the seeded tables, so that the command has to update rows that exist.
    exec("DELETE FROM state_tax_tables");
    ASSERT_TRUE(payroll_tax::seed_default_tax_data(*db));
    std::int64_t ky = value<std::int64_t>("SELECT id FROM state_tax_tables WHERE state_code = 'KY'");
    // Both values differ from the defaults, so the check below can tell a rewritten row from one
    // left alone.
    exec("UPDATE state_tax_tables SET is_active = 0, allowance_value = 7 WHERE state_code IN ('KY', 'AK')");
    // A bracket on a table that the command rewrites; the count below expects it to stay.
    exec("INSERT INTO state_tax_brackets (state_tax_table_id, filing_status, threshold, rate, bracket_order) "
         "SELECT id, 'single', 0, 0.01, 1 FROM state_tax_tables WHERE state_code = 'AK'");
    // A table for another year. It must keep its notes and its empty rate, because only the 2026
    // row is rewritten.
    exec(
        "INSERT INTO state_tax_tables (state_code, tax_year, tax_type, notes) VALUES ('KY', 2025, 'flat_rate', 'old')");
    // A table that cannot be written is left out; the others go on.
    exec("CREATE TRIGGER block BEFORE UPDATE ON state_tax_tables WHEN NEW.state_code = 'TX' "
         "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    // The trigger fires on updates, and the Texas row exists since the seeding, so its write fails
    // while the call as a whole succeeds.
    Value stored = call_ok("import_default_state_tables");
    EXPECT_EQ(stored.size(), 9u);
    // The size alone would not tell which table is missing.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), Value("TX 2026")), 0);
    EXPECT_EQ(value<std::int64_t>("SELECT id FROM state_tax_tables WHERE state_code = 'KY' AND tax_year = 2026"), ky);
    EXPECT_THAT(texts("SELECT state_code || ' ' || tax_year || ' ' || ifnull(flat_rate, 'NULL') || ' ' || notes || ' ' "
                      "|| is_active || ' ' || allowance_value FROM state_tax_tables WHERE state_code IN ('KY', 'AK') "
                      "ORDER BY state_code, tax_year"),
                ElementsAre("AK 2026 0.0 AK - No state income tax 1 0.0", "KY 2025 NULL old 1 0.0",
                            "KY 2026 0.035 Kentucky 2026 - Flat 3.5% rate effective Jan 1, 2026 1 0.0"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets b JOIN state_tax_tables t ON t.id = b.state_tax_table_id "
                    "WHERE t.state_code = 'AK'"),
              1);
    // The 2025 row added above is one of the 52. A rewrite that inserted a row instead of updating
    // one would raise the number.
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables"), 52);
}

}  // namespace
