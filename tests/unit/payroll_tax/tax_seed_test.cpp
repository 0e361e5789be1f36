// The built-in 2026 tables written at the first start.
#include "app/startup.hpp"
#include "services/payroll_tax/state_tax_method.hpp"
#include "services/payroll_tax/state_tax_seed.hpp"
#include "services/payroll_tax/state_tax_tables.hpp"
#include "unit/payroll_tax/tax_test_support.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <map>
#include <set>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

// Nothing is seeded at set-up: each test calls seed() itself, so it can put the file into a chosen
// state before or between calls.
class TaxSeedTest : public test::TaxTablesTest {
protected:
    // Meant to be called more than once in a test, since a later call stands for a later start on
    // the same file. A failed ASSERT leaves only this helper, so the calling test goes on to its
    // own checks.
    void seed() {
        auto r = payroll_tax::seed_default_tax_data(*db);
        ASSERT_TRUE(r) << r.error().display();
    }
};

// The top band of one filing status: base_tax is the tax already due at threshold, and rate
// applies to what lies above it.
struct LastRow {
    std::string status;
    double threshold, rate, base_tax;
};
// What the database must hold for one state. rows counts the brackets of all its statuses
// together, so California's 30 covers three sets, and a status left out of last makes the
// comparison of set counts fail.
struct Schedule {
    std::string state;
    int rows;
    std::vector<LastRow> last;  // every status the state has, with its last row
};

// Typed from the published 2026 schedules the program ships.
const std::vector<Schedule>& schedules() {
    // Built once at the first call and handed out by reference. The 29 entries match the 29
    // bracketed tables and their row counts add up to 292, the totals other tests check, so a
    // state or row added here changes those numbers too.
    static const std::vector<Schedule> s = {
        {"AL", 6, {{"single", 3000, 0.05, 110}, {"married_filing_jointly", 6000, 0.05, 220}}},
        {"AR", 7, {{"single", 97801, 0.039, 3724.94}}},
        {"CA",
         30,
         {{"single", 1000000, 0.1463, 114220.27},
          {"married_filing_jointly", 1485906, 0.1463, 164228.58},
          {"head_of_household", 1010417, 0.1463, 107334.77}}},
        {"CT", 14, {{"single", 500000, 0.0699, 31250}, {"married_filing_jointly", 1000000, 0.0699, 62500}}},
        {"DE", 6, {{"single", 60000, 0.066, 2943.5}}},
        {"DC", 7, {{"single", 1000000, 0.1075, 91525}}},
        {"HI", 16, {{"single", 125000, 0.079, 8391}, {"married_filing_jointly", 250000, 0.079, 16782}}},
        {"ID", 4, {{"single", 4811, 0.053, 0}, {"married_filing_jointly", 9622, 0.053, 0}}},
        {"KS", 4, {{"single", 23000, 0.0558, 1196}, {"married_filing_jointly", 46000, 0.0558, 2392}}},
        {"ME", 6, {{"single", 64850, 0.0715, 4117}, {"married_filing_jointly", 129750, 0.0715, 8237}}},
        {"MD",
         21,
         {{"single", 1000000, 0.065, 58437.5},
          {"married_filing_jointly", 1200000, 0.065, 69875},
          {"head_of_household", 1200000, 0.065, 69875}}},
        {"MN", 10, {{"single", 207850, 0.0985, 14315.27}, {"married_filing_jointly", 352630, 0.0985, 23789.82}}},
        {"MS", 4, {{"single", 10000, 0.04, 0}, {"married_filing_jointly", 10000, 0.04, 0}}},
        {"MO", 8, {{"single", 9436, 0.047, 262.86}}},
        {"MT",
         6,
         {{"single", 47500, 0.0565, 2232.5},
          {"married_filing_jointly", 95000, 0.0565, 4465},
          {"head_of_household", 71250, 0.0565, 3348.75}}},
        {"NE", 14, {{"single", 75370, 0.046, 2922.3}, {"married_filing_jointly", 82920, 0.046, 2932.22}}},
        {"NJ", 15, {{"single", 1000000, 0.1075, 74573.75}, {"married_filing_jointly", 1000000, 0.1075, 72657.5}}},
        {"NM",
         21,
         {{"single", 218050, 0.059, 9748},
          {"married_filing_jointly", 331100, 0.059, 14624},
          {"head_of_household", 327075, 0.059, 14624}}},
        {"NY", 28, {{"single", 25000000, 0.117, 2925000}, {"married_filing_jointly", 25000000, 0.117, 2925000}}},
        {"ND",
         9,
         {{"single", 258450, 0.025, 3916.09},
          {"married_filing_jointly", 168525, 0.025, 2164.99},
          {"head_of_household", 289675, 0.025, 4118.4}}},
        // Ohio taxes only the income above 26,050: a 0 % band below it.
        {"OH", 2, {{"single", 26050, 0.0275, 0}}},
        {"OK", 8, {{"single", 13548, 0.045, 109.2}, {"married_filing_jointly", 27096, 0.045, 218.52}}},
        {"OR", 8, {{"single", 125000, 0.099, 10618.51}, {"married_filing_jointly", 250000, 0.099, 21237}}},
        {"RI", 3, {{"single", 186450, 0.0599, 8035.88}}},
        {"SC", 3, {{"single", 18230, 0.06, 437.7}}},
        {"VT", 10, {{"single", 260225, 0.0875, 16600.93}, {"married_filing_jointly", 323825, 0.0875, 18915.55}}},
        {"VA", 4, {{"single", 17000, 0.0575, 720}}},
        {"WV", 10, {{"single", 60000, 0.0458, 1950.5}, {"married_filing_jointly", 45000, 0.0458, 1462.88}}},
        {"WI", 8, {{"single", 280950, 0.0765, 14582.83}, {"married_filing_jointly", 280950, 0.0765, 14582.83}}},
    };
    return s;
}

// A bracket as read back. The status is the key of the map that holds it and the order is checked
// while reading, so neither is kept.
struct StoredRow {
    double threshold, rate, base_tax;
};

TEST_F(TaxSeedTest, NewFileGetsATableForEveryStateAndTheMarylandCountyTax) {
    seed();
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables"), 51);
    // The same 51 as the plain count, so no table is inactive or of another year.
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables WHERE tax_year = 2026 AND is_active = 1"), 51);
    // The three kinds add up to the whole set: 29 + 13 + 9 = 51.
    EXPECT_THAT(texts("SELECT tax_type || ' ' || COUNT(*) FROM state_tax_tables GROUP BY tax_type ORDER BY tax_type"),
                ElementsAre("bracketed 29", "flat_rate 13", "no_tax 9"));
    // 51 rows with 51 different codes means one table a state, with DC counted as a state.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT state_code) FROM state_tax_tables"), 51);
    // The sum of the rows fields in schedules().
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets"), 292);
    // Written in order: the no-tax states first, Wisconsin last.
    EXPECT_THAT(texts("SELECT state_code FROM state_tax_tables WHERE id IN "
                      "((SELECT MIN(id) FROM state_tax_tables), (SELECT MAX(id) FROM state_tax_tables)) ORDER BY id"),
                ElementsAre("AK", "WI"));
    // No table of another kind carries brackets; no seeded bracket is for separate filers.
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets b JOIN state_tax_tables t ON t.id = b.state_tax_table_id "
                    "WHERE t.tax_type <> 'bracketed' OR b.filing_status = 'married_filing_separately'"),
              0);
    // IS NOT also counts a NULL against a number, where <> would yield NULL and let the row pass
    // unseen.
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables WHERE standard_deduction_married_separately IS NOT "
                    "standard_deduction_single"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables WHERE tax_type = 'no_tax' AND (flat_rate IS NOT NULL OR "
                    "supplemental_rate IS NOT NULL OR notes <> 'No state income tax')"),
              0);
    // A flat-rate state must have a rate, and its supplemental rate must be that same figure, as
    // with Kentucky's 0.035 and 0.035.
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables WHERE tax_type = 'flat_rate' AND (flat_rate IS NULL OR "
                    "supplemental_rate IS NOT flat_rate)"),
              0);

    // One NULL operand would turn the whole joined text into NULL, hence the ifnull on the wage
    // base. The 010 is three columns side by side: is_employer_paid 0, is_active 1, display_order
    // 0. The description is checked by its length only, 634 characters.
    EXPECT_THAT(texts("SELECT name || '|' || jurisdiction || '|' || tax_type || '|' || default_rate || '|' || "
                      "ifnull(wage_base_limit, 'none') || '|' || is_employer_paid || is_active || display_order || '|' "
                      "|| length(description) FROM local_tax_definitions"),
                ElementsAre("MD County Income Tax (resident)|Maryland|flat|0.033|none|010|634"));
    // The county tax is flat, so it brings no bracket rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_tax_brackets"), 0);
}

TEST_F(TaxSeedTest, FiguresAndNotesAreStoredAsPublished) {
    seed();
    // One state's figures joined into a single text, so that a mismatch shows the whole row. A
    // dash stands for NULL, which is not the same as a rate of 0.
    struct Row {
        std::string state;
        std::string expected;  // type|flat|supp|single/married/mfs/hoh|allow|add|min
    };
    // Covers all three kinds of table and the ways deductions differ by status: Utah's joint
    // figure is twice the single one (2 x 10899 = 21798) while its head of household equals
    // single, and Georgia has a separate 18000. Ohio's minimum is 0 because its 26,050 is a
    // bracket threshold instead.
    const Row rows[] = {
        {"KY", "flat_rate|0.035|0.035|3360/3360/3360/3360|0|0|0"},
        {"LA", "flat_rate|0.0309|0.0309|12875/25750/12875/25750|0|0|0"},
        {"UT", "flat_rate|0.0445|0.0445|10899/21798/10899/10899|0|0|0"},
        {"GA", "flat_rate|0.0499|0.0499|12000/24000/12000/18000|3700|0|0"},
        {"OH", "bracketed|-|0.0275|0/0/0/0|2500|0|0"},
        {"CA", "bracketed|-|0.1023|5706/11412/5706/11412|0|168.3|13190"},
        {"MD", "bracketed|-|0.0575|3400/3400/3400/3400|3200|0|1600"},
        {"AK", "no_tax|-|-|0/0/0/0|0|0|0"},
    };
    // The CASE expressions are needed because SQLite's printf shows a NULL number as 0, which
    // would hide a missing rate. %g keeps six significant digits and drops trailing zeros, enough
    // for each figure here.
    for (const Row& r : rows)
        EXPECT_THAT(texts("SELECT printf('%s|%s|%s|%g/%g/%g/%g|%g|%g|%g', tax_type, "
                          "CASE WHEN flat_rate IS NULL THEN '-' ELSE printf('%g', flat_rate) END, "
                          "CASE WHEN supplemental_rate IS NULL THEN '-' ELSE printf('%g', supplemental_rate) END, "
                          "standard_deduction_single, standard_deduction_married, "
                          "standard_deduction_married_separately, standard_deduction_head_of_household, "
                          "allowance_value, additional_exemption, minimum_withholding_threshold) "
                          "FROM state_tax_tables WHERE state_code = ?1",
                          r.state),
                    ElementsAre(r.expected))
            << r.state;
    // The result follows ORDER BY and not the IN list: AZ, OK, UT, so the second text is
    // Oklahoma's.
    EXPECT_THAT(
        texts("SELECT notes FROM state_tax_tables WHERE state_code IN ('AZ', 'UT', 'OK') ORDER BY state_code"),
        ElementsAre("A-4 percentage election of gross wages; 2.0% statutory default (azdor.gov)",
                    "0/2.5/3.5/4.5% withholding formula (Packet OW-2 2026); std deduction embedded in thresholds",
                    "4.45% (SB 60 2026); $485/$970 credit as deduction-equivalent (Pub 14 rev. 4/26)"));
    // Values that would suffer from a rounding transcription read back bit for bit.
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets WHERE rate = ?1", 0.05525), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets WHERE rate = ?1", 0.1456), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets WHERE base_tax = ?1", 112604.48), 1);
    // The two are New York's top rows, single and joint.
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets WHERE threshold = ?1", 25000000.0), 2);
}

// Compares each bracketed state with schedules(): the number of rows, the set of statuses, the
// last row of each, and the arithmetic that links one row to the next.
TEST_F(TaxSeedTest, BracketSetsFollowTheSchedules) {
    seed();
    std::vector<std::string> bracketed =
        texts("SELECT state_code FROM state_tax_tables WHERE tax_type = 'bracketed' ORDER BY state_code");
    // Equal sizes matter because the loop below visits only the states in schedules(): a bracketed
    // state missing from that list would otherwise go unchecked.
    ASSERT_EQ(bracketed.size(), schedules().size());
    // The states whose published schedules are not plain running sums.
    const std::set<std::string> own_method = {"AR", "HI", "ME", "NY", "OK"};
    for (const Schedule& s : schedules()) {
        SCOPED_TRACE(s.state);
        std::map<std::string, std::vector<StoredRow>> by_status;
        // The guard is held to the end of this pass through the loop and released before the next
        // state takes it again.
        auto g = db->lock();
        // Sorted by status and then by order, so each vector fills from the lowest band up and
        // back() is the top one.
        auto r = g->query_each(
            "SELECT b.filing_status, b.threshold, b.rate, b.base_tax, b.bracket_order FROM state_tax_brackets b "
            "JOIN state_tax_tables t ON t.id = b.state_tax_table_id WHERE t.state_code = ?1 "
            "ORDER BY b.filing_status, b.bracket_order",
            [&](const db::Row& row) -> Status {
                auto& rows = by_status[TRY(row.get<std::string>(0))];
                // Checked before the push, so size() + 1 is the number this row must carry: 1 for
                // the first, then 2, 3 and so on with no gap or repeat in any status.
                EXPECT_EQ(TRY(row.get<std::int32_t>(4)), static_cast<std::int32_t>(rows.size() + 1));
                rows.push_back({TRY(row.get<double>(1)), TRY(row.get<double>(2)), TRY(row.get<double>(3))});
                return {};
            },
            s.state);
        ASSERT_TRUE(r) << r.error().message;
        std::size_t total = 0;
        for (const auto& [status, rows] : by_status) total += rows.size();
        EXPECT_EQ(total, static_cast<std::size_t>(s.rows));
        // Together with the contains check below, equal counts prove that the state has exactly
        // the listed statuses. It also stops the test when the state has no rows.
        ASSERT_EQ(by_status.size(), s.last.size());
        for (const LastRow& last : s.last) {
            SCOPED_TRACE(last.status);
            // Has to come before the lookup: operator[] would add an empty vector for a missing
            // status, and back() on an empty vector is undefined.
            ASSERT_TRUE(by_status.contains(last.status));
            const auto& rows = by_status[last.status];
            // Exact comparison of doubles is intended: the figures must be stored unrounded.
            EXPECT_EQ(rows.back().threshold, last.threshold);
            EXPECT_EQ(rows.back().rate, last.rate);
            EXPECT_EQ(rows.back().base_tax, last.base_tax);
            // Nothing is owed before the first band starts.
            EXPECT_EQ(rows.front().base_tax, 0);
            // Written as k + 1 < size() so that the unsigned size is never reduced below zero; a
            // set of one row has no pair to compare.
            for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
                // Strictly rising, so two bands cannot start at the same income. The message gives
                // the 1-based number of the later row.
                EXPECT_LT(rows[k].threshold, rows[k + 1].threshold) << "row " << k + 2;
                // These states skip only the running sum; their thresholds, last rows and counts
                // are still checked.
                if (own_method.contains(s.state)) continue;
                // The tax at the next threshold is this row's base plus the full width of its band
                // at its rate. For Ohio that is 0 + 26,050 x 0 = 0, the base of its second row.
                // Each step starts from the stored base, so rounding does not pile up along the
                // schedule.
                double running = rows[k].base_tax + (rows[k + 1].threshold - rows[k].threshold) * rows[k].rate;
                // One cent is allowed for base taxes rounded to cents, and 1e-9 more so that a
                // difference of exactly one cent is not failed by the binary arithmetic.
                EXPECT_NEAR(rows[k + 1].base_tax, running, 0.01 + 1e-9) << "row " << k + 2;
            }
        }
    }
}

TEST_F(TaxSeedTest, OhioTaxesOnlyTheIncomeAboveItsThreshold) {
    seed();
    // Reads the table anew at each call, so it shows what the last exec() or seed() left. If there
    // is none, the test is marked failed and an empty table stands in instead of a crash.
    const auto ohio = [&] {
        // Two layers: the outer one says whether the query worked, the inner one whether an active
        // table was found.
        auto t = payroll_tax::find_active_state_tax_table(*db, "OH");
        EXPECT_TRUE(t && *t);
        return t && *t ? **t : StateTaxTable{};
    };
    // Withholding for one pay period of a single filer with no allowances, worked out from the
    // rows now in the database.
    const auto withheld = [&](double period_wages, int periods) {
        const StateTaxTable t = ohio();
        auto brackets = payroll_tax::list_state_tax_brackets(*db, t.id.value_or(0));
        EXPECT_TRUE(brackets);
        return payroll_tax::state_tax_withholding(t, brackets.value_or(std::vector<StateTaxBracket>{}),
                                                  {period_wages, periods, FilingStatus::single, 0});
    };
    // 2,500 a month = 30,000 a year: (30,000 - 26,050) x 0.0275 = 108.625; / 12 = 9.05 (the cliff withheld
    // 30,000 x 0.0275 / 12 = 68.75). Two periods of 13,025 reach 26,050 exactly: nothing; one more dollar a
    // year costs 2.75 cents: 0.0275 / 2 = 0.01375, 0.01 a period. Joint filers take the same rows.
    EXPECT_EQ(withheld(2500, 12), 9.05);
    EXPECT_EQ(withheld(13025, 2), 0);
    EXPECT_EQ(withheld(13025.5, 2), 0.01);

    // A file holding the old seed row unchanged gets today's table when it is opened; one whose row the user
    // changed keeps it.
    const std::string old_row = "UPDATE state_tax_tables SET tax_type = 'flat_rate', flat_rate = 0.0275, "
                                "minimum_withholding_threshold = 26050 WHERE state_code = 'OH'";
    // The old form was a flat rate with no brackets, so both statements are needed to rebuild it.
    const std::string no_brackets = "DELETE FROM state_tax_brackets WHERE state_tax_table_id = "
                                    "(SELECT id FROM state_tax_tables WHERE state_code = 'OH')";
    exec(old_row);
    exec(no_brackets);
    // Shows that the old form really is in effect, so the 9.05 after the next seed() comes from
    // the replacement.
    EXPECT_EQ(withheld(2500, 12), 68.75);
    seed();
    EXPECT_EQ(ohio().tax_type, StateTaxType::bracketed);
    // The old minimum must go along with the flat rate, since the threshold is now expressed by
    // the 0 % band.
    EXPECT_EQ(ohio().minimum_withholding_threshold, 0);
    EXPECT_EQ(withheld(2500, 12), 9.05);
    // Ohio's two brackets are back and the other states' rows were not written a second time.
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets"), 292);
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables"), 51);

    exec(old_row);
    exec(no_brackets);
    // A single differing column, 2600 in place of the seeded 2500, is enough to make the row count
    // as the user's own.
    exec("UPDATE state_tax_tables SET allowance_value = 2600 WHERE state_code = 'OH'");
    seed();
    EXPECT_EQ(ohio().tax_type, StateTaxType::flat_rate);
    EXPECT_EQ(ohio().allowance_value, 2600);
    // 292 less Ohio's 2: the row that was kept gets no brackets either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets"), 290);
}

TEST_F(TaxSeedTest, RepeatedScheduleRowsAreStoredApart) {
    seed();
    // Joint filers of MS and WI and heads of household of MD have rows of
    // their own: changing one set leaves the set it repeats alone.
    exec("UPDATE state_tax_brackets SET rate = 0.5 WHERE filing_status = 'married_filing_jointly' AND "
         "state_tax_table_id IN (SELECT id FROM state_tax_tables WHERE state_code IN ('MS', 'WI'))");
    // Maryland's heads of household and joint filers end in the same row (1200000, 0.065, 69875),
    // so shared storage would show up here.
    exec("UPDATE state_tax_brackets SET rate = 0.5 WHERE filing_status = 'head_of_household' AND "
         "state_tax_table_id = (SELECT id FROM state_tax_tables WHERE state_code = 'MD')");
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets b JOIN state_tax_tables t ON t.id = b.state_tax_table_id "
                    "WHERE t.state_code IN ('MS', 'WI') AND b.filing_status = 'single' AND b.rate = 0.5"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets b JOIN state_tax_tables t ON t.id = b.state_tax_table_id "
                    "WHERE t.state_code = 'MD' AND b.filing_status = 'married_filing_jointly' AND b.rate = 0.5"),
              0);
}

TEST_F(TaxSeedTest, AnyTableStopsTheSeedAndTheCountyTaxIsFoundAmongAllDefinitions) {
    seed();
    // A single table left, of any state, is enough to keep the others from being written again.
    exec("DELETE FROM state_tax_tables WHERE state_code <> 'TX'");
    exec("DELETE FROM local_tax_definitions");
    seed();
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables"), 1);
    // The county tax stays away as well: the presence of a state table decides for both, even
    // though no definition is left.
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_tax_definitions"), 0);

    // With no table left the set comes back; a definition of exactly the
    // county tax's name, however far down the list, keeps it from doubling.
    exec("DELETE FROM state_tax_tables");
    // Sixty active definitions that sort ahead of the county tax, so a search that read only the
    // first part of the list would miss it.
    for (int i = 0; i < 60; ++i)
        exec("INSERT INTO local_tax_definitions (name, display_order, is_active) VALUES ('Tax " + std::to_string(i) +
             "', 0, 1)");
    // Inactive and with a higher display_order: neither may keep the seed from finding it.
    exec("INSERT INTO local_tax_definitions (name, display_order, is_active) "
         "VALUES ('MD County Income Tax (resident)', 9, 0)");
    seed();
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables"), 51);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_tax_definitions WHERE name LIKE 'MD County%'"), 1);

    exec("DELETE FROM state_tax_tables; UPDATE local_tax_definitions SET name = 'md county income tax (resident)' "
         "WHERE name = 'MD County Income Tax (resident)'");
    seed();
    // SQLite's LIKE ignores ASCII case and so counts both spellings. The seed compares names
    // exactly, so the lower-case one did not stop it from adding its own.
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_tax_definitions WHERE name LIKE 'MD County%'"), 2);
}

TEST_F(TaxSeedTest, AFailedSeedLeavesNothingAndTheNextStartSeedsAll) {
    // Three points at which the seed can break off: early among the tables, at the last state's
    // brackets, and at the county tax after every table is written.
    const char* blockers[] = {
        // The fourth flat-rate state.
        "CREATE TRIGGER block BEFORE INSERT ON state_tax_tables WHEN NEW.state_code = 'IN' "
        "BEGIN SELECT RAISE(ABORT, 'blocked'); END",
        // A bracket of the last state.
        "CREATE TRIGGER block BEFORE INSERT ON state_tax_brackets WHEN NEW.threshold = 280950 "
        "BEGIN SELECT RAISE(ABORT, 'blocked'); END",
        "CREATE TRIGGER block BEFORE INSERT ON local_tax_definitions BEGIN SELECT RAISE(ABORT, 'blocked'); END",
    };
    for (const char* blocker : blockers) {
        SCOPED_TRACE(blocker);
        exec(blocker);
        // Called directly because seed() would report the expected failure as an error of the
        // test.
        auto r = payroll_tax::seed_default_tax_data(*db);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "Database error: blocked");
        // The tables written before the blocked row must be undone too. If even one stayed, the
        // next start would take the file as seeded and never add the rest.
        EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM local_tax_definitions"), 0);
        // Each trigger has the same name, so it must go before the next is created, and before the
        // seed() after the loop.
        exec("DROP TRIGGER block");
    }
    seed();
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_tables"), 51);
    EXPECT_EQ(count("SELECT COUNT(*) FROM state_tax_brackets"), 292);
}

TEST(TaxSeedAtStartUp, FirstStartSeedsAndAFailureIsOnlyAWarning) {
    // Holds the company file for both starts, and is declared first so that it outlives everything
    // that has the file open.
    test::TempDir tmp;
    {
        // The inner scope ends the first start: the guard is released, then the application's
        // state is destroyed, before the same folder is opened again.
        auto states = app::setup_app(tmp.path());
        ASSERT_TRUE(states) << states.error().display();
        auto g = (*states)->get<db::Database>()->lock();
        EXPECT_EQ(*g->query_value<std::int64_t>("SELECT COUNT(*) FROM state_tax_tables"), 51);
        // An empty table makes the next start seed again, and the trigger, being stored in the
        // file, is there to refuse it.
        ASSERT_TRUE(
            g->execute_batch("DELETE FROM state_tax_tables; CREATE TRIGGER block BEFORE INSERT ON state_tax_tables "
                             "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    }
    ::testing::internal::CaptureStderr();
    auto states = app::setup_app(tmp.path());
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(states) << states.error().display();
    // The whole of stderr is compared, so the warning appears once and nothing else is printed.
    EXPECT_EQ(err, "Warning: Failed to seed default data: Database error: disk says no\n");
    auto g = (*states)->get<db::Database>()->lock();
    EXPECT_EQ(*g->query_value<std::int64_t>("SELECT COUNT(*) FROM state_tax_tables"), 0);
}

}  // namespace
