// The payroll commands through the real command table: employees, tax
// payments, the liability summary, the W-2 and prevailing-wage reports.
#include "unit/payroll/payroll_test_support.hpp"

#include <gtest/gtest.h>

namespace corvanta::test {
namespace {

using json::Value;

// Sends payroll commands by name with JSON text as arguments and checks the JSON or error text
// that comes back. Employees are created through the commands themselves, while runs and lines
// with fixed amounts are inserted straight into the tables, so that the reports can be checked
// against figures worked out by hand. A line needs the ids of a run and an employee, so both are
// made first. The last test takes the other path and lets the commands create, change, approve and
// process a run in that order.
class PayrollCommandsTest : public PayrollTest {
protected:
    // A command that succeeds by mistake is recorded as a failure but does not stop the test; its
    // text is still returned, so the caller's comparison reports as well.
    std::string fail_text(const std::string& command, const std::string& args) {
        Reply r = call(command, args);
        EXPECT_FALSE(r.ok) << command;
        return r.text;
    }
    // The extra text is pasted into the JSON object after pay_rate, so it has to start with a
    // comma and be valid JSON. Nothing is escaped, so a quote in a name would break the request.
    std::int64_t employee(const std::string& first, const std::string& last, const std::string& extra = "") {
        Value v = call_ok("create_employee", R"({"employee": {"first_name": ")" + first + R"(", "last_name": ")" +
                                                 last + R"(", "pay_rate": 50000)" + extra + "}}");
        return v["id"].get<std::int64_t>();
    }
    // A run stored directly with the given status and pay date; gives its id.
    std::int64_t stored_run(const std::string& status, const std::string& pay_date) {
        // The counter lives as long as the process and is not reset between tests. Runs therefore
        // get different numbers, but a test cannot count on a particular one.
        static int n = 0;
        // Period start and end are both set to the pay date, so a run lies wholly on one day and a
        // test at a quarter or year boundary has one date to think about.
        return exec(fmt::format("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, "
                                "status) VALUES ('PR-S{}', '{}', '{}', '{}', '{}')",
                                ++n, pay_date, pay_date, pay_date, status));
    }
    // Columns and values are pasted into the SQL as they are and must agree in number and order.
    // No payroll calculation runs, so the reports see exactly these amounts, and columns left out
    // take the table's defaults.
    std::int64_t stored_line(std::int64_t run, std::int64_t employee, const std::string& columns,
                             const std::string& values) {
        return exec(fmt::format("INSERT INTO payroll_items (pay_run_id, employee_id, {}) VALUES ({}, {}, {})", columns,
                                run, employee, values));
    }
};

TEST_F(PayrollCommandsTest, EmployeeDefaultsAndRoundTrip) {
    // Just the three fields without a default are sent, so the values checked below are the
    // defaults filled in on creation.
    Value e = call_ok("create_employee", R"({"employee": {"first_name": "Ann", "last_name": "Lee", "pay_rate": 20}})");
    // The field count pins the shape of the reply: adding or dropping an employee field has to be
    // matched here.
    EXPECT_EQ(e.size(), 63u);
    EXPECT_EQ(e["employment_type"], "full_time");
    EXPECT_EQ(e["pay_type"], "salary");
    EXPECT_EQ(e["pay_frequency"], "biweekly");
    EXPECT_EQ(e["filing_status"], "single");
    EXPECT_EQ(e["health_insurance_pretax"], true);
    EXPECT_EQ(e["overtime_multiplier"], 1.5);
    EXPECT_EQ(e["double_time_multiplier"], 2);
    EXPECT_EQ(e["retirement_plan_type"], "none");
    EXPECT_EQ(e["overtime_rule"], "weekly_40");
    EXPECT_EQ(e["work_country"], "US");
    EXPECT_EQ(e["is_active"], true);
    EXPECT_TRUE(e["employee_number"].is_null());

    // Every field written comes back as sent.
    Value full = e;
    // The copy keeps the id from the created employee, which is what lets the update find its row.
    full["employee_number"] = "E-7";
    full["pay_type"] = "hourly";
    full["filing_status"] = "head_of_household";
    full["state_allowances"] = 2;
    // An empty string has to come back as an empty string, not as null.
    full["work_state"] = "";
    // The default is true, so this shows that a false that was sent is stored and not mistaken for
    // a missing value.
    full["health_insurance_pretax"] = false;
    full["retirement_plan_type"] = "401k";
    full["hsa_contribution"] = 12.5;
    full["is_active"] = false;
    Value back = call_ok("update_employee", R"({"employee": )" + full.dump() + "}");
    // These keys are taken out of both sides, so the comparison covers the remaining fields and
    // says nothing about the id or the timestamps.
    for (const char* k : {"id", "created_at", "updated_at"}) {
        full.erase(k);
        back.erase(k);
    }
    EXPECT_EQ(back, full);

    EXPECT_EQ(fail_text("update_employee", R"({"employee": {"first_name": "A", "last_name": "B", "pay_rate": 1}})"),
              "Validation error: Employee ID required");
    EXPECT_EQ(fail_text("get_employee", R"({"id": 0})"), "Not found: Employee 0 not found");
    // Just a part of the message is compared, since the parser puts its own words around the field
    // name.
    EXPECT_NE(fail_text("create_employee", R"({"employee": {"first_name": "A", "last_name": "B"}})")
                  .find("missing field `pay_rate`"),
              std::string::npos);
    // The names of pay types are case-sensitive: "hourly" is accepted above, "Hourly" is refused
    // while the arguments are being read.
    EXPECT_NE(fail_text("create_employee", R"({"employee": {"first_name": "A", "last_name": "B", "pay_rate": 1, )"
                                           R"("pay_type": "Hourly"}})")
                  .find("invalid args"),
              std::string::npos);
    // A second employee with the same number fails on the unique constraint.
    EXPECT_NE(fail_text("create_employee", R"({"employee": {"first_name": "A", "last_name": "B", "pay_rate": 1, )"
                                           R"("employee_number": "E-7"}})")
                  .find("Database error: UNIQUE"),
              std::string::npos);
}

TEST_F(PayrollCommandsTest, EmployeeListFiltersAndPages) {
    employee("Anna", "Smith", R"(, "department": "Ops")");
    employee("Dan", "Brown");
    employee("Zed", "Young", R"(, "email": "ZAN@example.com")");
    employee("Bob", "Cole", R"(, "is_active": false)");
    // Brings the table to 4 + 8 = 12 employees, none of the added names containing "an". The
    // unfiltered list below returns all 12.
    for (int i = 0; i < 8; ++i) employee("P" + std::to_string(i), "Q" + std::to_string(i));
    // Keeps the order of the reply, so comparing with a list of names checks the sorting as well
    // as the filter.
    auto names = [&](const std::string& filter) {
        std::vector<std::string> out;
        for (const Value& v : call_ok("get_employees", R"({"filter": )" + filter + "}")) out.push_back(v["full_name"]);
        return out;
    };
    EXPECT_EQ(names(R"({"search": "an"})"), (std::vector<std::string>{"Dan Brown", "Anna Smith", "Zed Young"}));
    // No name or address here contains an underscore, yet all 12 match: the search text acts as an
    // SQL LIKE pattern, where an underscore stands for any one character.
    EXPECT_EQ(names(R"({"search": "_"})").size(), 12u);
    EXPECT_EQ(names(R"({"department": "Ops"})"), std::vector<std::string>{"Anna Smith"});
    EXPECT_EQ(names(R"({"is_active": false})"), std::vector<std::string>{"Bob Cole"});
    EXPECT_EQ(names(R"({"is_active": true})").size(), 11u);
    // By last name, inactive ones too.
    EXPECT_EQ(names("{}"), (std::vector<std::string>{"Dan Brown", "Bob Cole", "P0 Q0", "P1 Q1", "P2 Q2", "P3 Q3",
                                                     "P4 Q4", "P5 Q5", "P6 Q6", "P7 Q7", "Anna Smith", "Zed Young"}));
    // The filter may be an empty object, but the key itself has to be there.
    EXPECT_NE(fail_text("get_employees", "{}").find("missing required key filter"), std::string::npos);
    Value row = call_ok("get_employees", R"({"filter": {"search": "Anna"}})")[0];
    // A list row is a short form with 10 fields, against the 63 of the full employee record.
    EXPECT_EQ(row.size(), 10u);
    EXPECT_EQ(row["pay_type"], "salary");
}

TEST_F(PayrollCommandsTest, EmployeeDeleteRefusedWithHistory) {
    std::int64_t paid = employee("Pay", "Roll");
    std::int64_t fresh = employee("New", "Hire");
    std::int64_t tax = local_tax("City", 0.01);
    assign(fresh, tax);
    // The run is still a draft: a single line in it is already enough history to block the
    // deletion.
    stored_line(stored_run("draft", "2026-01-09"), paid, "gross_pay", "100");
    EXPECT_EQ(
        fail_text("delete_employee", fmt::format(R"({{"id": {}}})", paid)),
        "Business rule violation: Cannot delete employee with existing payroll or time history. Deactivate it instead.");
    // A local tax assignment does not count as history. It is removed together with the employee,
    // as the empty table below shows.
    EXPECT_TRUE(call_ok("delete_employee", fmt::format(R"({{"id": {}}})", fresh)).is_null());
    EXPECT_EQ(count("employee_local_taxes"), 0);
    EXPECT_EQ(count("employees"), 1);
}

TEST_F(PayrollCommandsTest, TaxPayments) {
    // The period ends on the day it starts, and the extra text follows it, so it has to begin with
    // a comma. The reply is the bare id, not an object.
    auto pay = [&](const std::string& date, const std::string& start, const std::string& extra) {
        return call_ok("create_tax_payment", R"({"payment": {"tax_type": "federal_941", "payment_date": ")" + date +
                                                 R"(", "amount": 125.5, "period_start": ")" + start +
                                                 R"(", "period_end": ")" + start + "\"" + extra + "}}")
            .get<std::int64_t>();
    };
    std::int64_t q4 = pay("2026-01-15", "2025-10-01", R"(, "reference_number": "")");
    pay("2025-01-15", "2024-10-01", R"(, "notes": null)");
    pay("2025-07-15", "2025-04-01", "");
    // The year is that of the period, not of the payment. The payment made on 2026-01-15 for
    // October 2025 is in; the one made on 2025-01-15 for October 2024 is out.
    Value listed = call_ok("get_tax_payments", R"({"filter": {"year": 2025}})");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], q4);  // latest payment date first
    // An empty reference number stays an empty string, while one that was not sent reads as null.
    EXPECT_EQ(listed[0]["reference_number"], "");
    EXPECT_TRUE(listed[1]["reference_number"].is_null());
    EXPECT_EQ(listed[0].size(), 9u);
    EXPECT_EQ(call_ok("get_tax_payments", R"({"filter": {"tax_type": "suta"}})").size(), 0u);
    EXPECT_EQ(call_ok("get_tax_payments", R"({"filter": {}})").size(), 3u);
    EXPECT_NE(fail_text("create_tax_payment", R"({"payment": {"tax_type": "x", "payment_date": "d", "amount": 1, )"
                                              R"("period_start": "s"}})")
                  .find("missing field `period_end`"),
              std::string::npos);
    EXPECT_TRUE(call_ok("delete_tax_payment", fmt::format(R"({{"id": {}}})", q4)).is_null());
    // Deleting an unknown payment succeeds without effect, unlike deleting an unknown pay run,
    // which gives a "Not found" error. Three payments less the one really deleted leave 2.
    EXPECT_TRUE(call_ok("delete_tax_payment", R"({"id": 999})").is_null());
    EXPECT_EQ(count("tax_payments"), 2);
}

TEST_F(PayrollCommandsTest, TaxLiabilityQuartersAndTotals) {
    std::int64_t e = employee("Ann", "Lee");
    const std::string cols = "gross_pay, employer_social_security, employer_medicare, employer_futa, employer_suta, "
                             "social_security, medicare, federal_tax, state_tax";
    // The worked case: employer SS 100, Medicare 23.39, FUTA 6, SUTA 27, employee SS 100, Medicare 23.39,
    // federal 150, state 40: employer taxes 100 + 23.39 + 6 + 27 = 156.39; federal liability
    // 100 + 123.39 + 23.39 + 150 + 6 = 402.78; state 40 + 27 = 67; total 67 + 402.78 - 27 = 442.78.
    stored_line(stored_run("processed", "2025-03-31"), e, cols, "1613.00, 100, 23.39, 6, 27, 100, 23.39, 150, 40");
    // Paid one day after the run above, so the two dates check both sides of the quarter boundary.
    const std::int64_t q2 = stored_run("processed", "2025-04-01");
    stored_line(q2, e, cols, "1000, 62, 14.5, 6, 27, 62, 14.5, 80, 20");
    stored_line(q2, employee("Bob", "Ray"), cols, "1000, 62, 14.5, 6, 27, 62, 14.5, 80, 20");
    // Approved but not processed, so it adds nothing: second-quarter gross stays 1,000 + 1,000 =
    // 2,000.
    stored_line(stored_run("approved", "2025-05-01"), e, cols, "999, 1, 1, 1, 1, 1, 1, 1, 1");
    stored_run("processed", "2025-06-01");  // no lines: not counted
    // A payment for the first quarter does not lower the figures below: the summary shows what
    // arose in the period, not what is still unpaid.
    call_ok("create_tax_payment", R"({"payment": {"tax_type": "suta", "payment_date": "2025-04-30", "amount": 27, )"
                                  R"("period_start": "2025-01-01", "period_end": "2025-03-31"}})");

    Value s = call_ok("get_tax_liability_summary", R"({"year": 2025})");
    ASSERT_EQ(s["quarters"].size(), 4u);
    const Value& q1 = s["quarters"][0];
    EXPECT_EQ(q1["period"], "2025-Q1");
    EXPECT_EQ(q1["period_start"], "2025-01-01");
    EXPECT_EQ(q1["period_end"], "2025-03-31");
    // The comparison is exact, with no tolerance, so the amount has to arrive as the double
    // nearest to 156.39. A plain sum of doubles could miss it in the last digit.
    EXPECT_EQ(q1["total_employer_taxes"].get<double>(), 156.39);
    EXPECT_EQ(q1["total_federal_liability"].get<double>(), 402.78);
    EXPECT_EQ(q1["total_state_liability"].get<double>(), 67);
    EXPECT_EQ(q1["total_liability"].get<double>(), 442.78);
    EXPECT_EQ(q1["pay_run_count"], 1);
    // Runs are counted, not lines: the April run holds lines for two employees.
    EXPECT_EQ(s["quarters"][1]["pay_run_count"], 1);
    EXPECT_EQ(s["quarters"][1]["total_gross_wages"].get<double>(), 2000);
    EXPECT_EQ(s["quarters"][3]["period"], "2025-Q4");
    // A quarter without runs is still listed, so the quarters can be addressed by position.
    EXPECT_EQ(s["quarters"][3]["pay_run_count"], 0);
    EXPECT_EQ(s["ytd_totals"]["period"], "2025 YTD");
    EXPECT_EQ(s["ytd_totals"]["pay_run_count"], 2);
    // 1,613 from the first quarter and 2 x 1,000 from the second.
    EXPECT_EQ(s["ytd_totals"]["total_gross_wages"].get<double>(), 3613);
    EXPECT_EQ(s["ytd_totals"].size(), 39u);
}

TEST_F(PayrollCommandsTest, W2Boxes) {
    // The second address line is empty on purpose: the joined address checked below has to skip it
    // without leaving a stray comma.
    exec("UPDATE company_settings SET company_name = 'Acme Ltd', tax_id = '12-3456789', address_line1 = '1 Main St', "
         "address_line2 = '', city = 'Austin', state = 'TX', postal_code = '73301', country = 'US'");
    const std::string cols = "gross_pay, retirement_employee, health_insurance, dental_insurance, vision_insurance, "
                             "hsa_contribution, federal_tax, social_security, medicare, state_tax";
    std::int64_t anna = employee("Anna", "Smith", R"(, "ssn_last_four": "1234", "state": "WI", "city": "Madison")");
    std::int64_t bob = employee("Bob", "Smith", R"(, "health_insurance_pretax": false)");
    std::int64_t low = employee("Cy", "smith");
    std::int64_t big = employee("Dee", "Adams");
    std::int64_t draft_only = employee("Eve", "Draft");
    // Paid on the last day of the year, so it must still count for 2025.
    const std::int64_t run = stored_run("processed", "2025-12-31");
    // Gross 60,000, retirement 3,000, health 1,200, dental 240, vision 60, HSA 500, pre-tax:
    // box 1 = 60,000 - 3,000 - (500 + 1,500) = 55,000; boxes 3 and 5 = 60,000 - 2,000 = 58,000.
    stored_line(run, anna, cols, "60000, 3000, 1200, 240, 60, 500, 7000, 3596, 841, 2000");
    // The same with premiums after tax: box 1 = 56,500; boxes 3 and 5 = 59,500.
    stored_line(run, bob, cols, "60000, 3000, 1200, 240, 60, 500, 7000, 3596, 841, 2000");
    // Deductions above gross: boxes never negative.
    stored_line(run, low, cols, "100, 500, 0, 0, 0, 0, 0, 0, 0, 0");
    // 200,000 without deductions in 2025: box 3 capped at 176,100.
    stored_line(run, big, cols, "200000, 0, 0, 0, 0, 0, 40000, 10918.2, 3800, 9000");
    // One day later, this belongs to 2026. Counted in 2025 it would double Dee's Medicare wages to
    // 400,000; it serves the 2026 check at the end.
    stored_line(stored_run("processed", "2026-01-01"), big, cols, "200000, 0, 0, 0, 0, 0, 0, 0, 0, 0");
    // Eve's one run is not processed, so she gets no W-2 line and four of the five employees
    // remain.
    stored_line(stored_run("approved", "2025-06-01"), draft_only, cols, "100, 0, 0, 0, 0, 0, 0, 0, 0, 0");

    Value w = call_ok("get_w2_report", R"({"taxYear": 2025})");
    EXPECT_EQ(w["employer_name"], "Acme Ltd");
    EXPECT_EQ(w["employer_ein"], "12-3456789");
    EXPECT_EQ(w["employer_address"], "1 Main St, Austin, TX, 73301, US");
    const Value& lines = w["employees"];
    ASSERT_EQ(lines.size(), 4u);
    // By last name in byte order, then first name: Adams, Smith (Anna, Bob), smith.
    EXPECT_EQ(lines[0]["employee_first_name"], "Dee");
    EXPECT_EQ(lines[1]["employee_first_name"], "Anna");
    EXPECT_EQ(lines[2]["employee_first_name"], "Bob");
    EXPECT_EQ(lines[3]["employee_first_name"], "Cy");
    EXPECT_DOUBLE_EQ(lines[1]["box1_wages"].get<double>(), 55000);
    // State wages follow box 1, so they are reduced by the retirement deferral too.
    EXPECT_DOUBLE_EQ(lines[1]["box16_state_wages"].get<double>(), 55000);
    EXPECT_DOUBLE_EQ(lines[1]["box3_ss_wages"].get<double>(), 58000);
    EXPECT_DOUBLE_EQ(lines[1]["box5_medicare_wages"].get<double>(), 58000);
    EXPECT_EQ(lines[1]["employee_ssn"], "1234");
    EXPECT_EQ(lines[1]["state_code"], "WI");
    EXPECT_EQ(lines[1]["employee_city"], "Madison");
    EXPECT_DOUBLE_EQ(lines[2]["box1_wages"].get<double>(), 56500);
    EXPECT_DOUBLE_EQ(lines[2]["box3_ss_wages"].get<double>(), 59500);
    EXPECT_TRUE(lines[2]["employee_ssn"].is_null());
    // 100 - 500 would be -400 and is held at 0. Box 3 keeps the full 100, because retirement
    // deferrals do not reduce social security wages.
    EXPECT_DOUBLE_EQ(lines[3]["box1_wages"].get<double>(), 0);
    EXPECT_DOUBLE_EQ(lines[3]["box3_ss_wages"].get<double>(), 100);
    EXPECT_DOUBLE_EQ(lines[0]["box3_ss_wages"].get<double>(), 176100);
    // Medicare wages have no cap, so box 5 keeps the whole 200,000 where box 3 stops at 176,100.
    EXPECT_DOUBLE_EQ(lines[0]["box5_medicare_wages"].get<double>(), 200000);
    // 40,000 + 7,000 + 7,000 + 0 over the four lines.
    EXPECT_DOUBLE_EQ(w["total_federal_tax"].get<double>(), 54000);
    EXPECT_DOUBLE_EQ(w["total_wages"].get<double>(), 200000 + 55000 + 56500);
    EXPECT_EQ(lines[0].size(), 22u);
    // The wage base depends on the tax year: the same gross of 200,000 is capped at 184,500 for
    // 2026.
    EXPECT_DOUBLE_EQ(call_ok("get_w2_report", R"({"taxYear": 2026})")["employees"][0]["box3_ss_wages"].get<double>(),
                     184500);
    // A year without processed runs gives an empty list and zero totals, not an error.
    Value empty = call_ok("get_w2_report", R"({"taxYear": 2020})");
    EXPECT_TRUE(empty["employees"].empty());
    EXPECT_EQ(empty["total_wages"], 0);
}

TEST_F(PayrollCommandsTest, PrevailingWageReport) {
    std::int64_t zimmer = employee("Ann", "Zimmer", R"(, "pay_type": "hourly")");
    std::int64_t adams = employee("Bob", "Adams", R"(, "pay_type": "hourly")");
    const std::int64_t project = exec("INSERT INTO projects (name) VALUES ('Bridge')");
    const std::int64_t run = stored_run("processed", "2026-03-31");
    const std::int64_t a = stored_line(run, zimmer, "gross_pay", "520");
    const std::int64_t b = stored_line(run, adams, "gross_pay", "100");
    const std::int64_t draft = stored_line(stored_run("draft", "2026-03-15"), adams, "gross_pay", "1");
    // 10 hours at base 40, health and welfare 5 to a plan, pension 7 as cash:
    // base 400, H&W to plan 50, pension as cash 70, package 520; rate 52.
    exec(fmt::format("INSERT INTO payroll_wage_allocations (payroll_item_id, project_id, hours, rate, base_rate, "
                     "health_welfare_rate, health_welfare_as_cash, pension_rate, pension_as_cash, work_state) "
                     "VALUES ({}, {}, 10, 52, 40, 5, 0, 7, 1, 'CA')",
                     a, project));
    exec(fmt::format("INSERT INTO payroll_wage_allocations (payroll_item_id, hours, rate) VALUES ({}, 2, 50)", b));
    exec(fmt::format("INSERT INTO payroll_wage_allocations (payroll_item_id, hours, rate, base_rate) VALUES "
                     "({}, 99, 1, 1)",
                     draft));
    // Start and end are the same day as the pay date, so both ends of the range are inclusive.
    Value r = call_ok("get_prevailing_wage_report", R"({"startDate": "2026-03-31", "endDate": "2026-03-31"})");
    EXPECT_EQ(r["start_date"], "2026-03-31");
    ASSERT_EQ(r["employees"].size(), 2u);
    // Sorted by the full name, first name first: Ann Zimmer before Bob Adams.
    const Value& ann = r["employees"][0];
    EXPECT_EQ(ann["employee_name"], "Ann Zimmer");
    EXPECT_DOUBLE_EQ(ann["total_base_pay"].get<double>(), 400);
    EXPECT_DOUBLE_EQ(ann["health_welfare_to_plan"].get<double>(), 50);
    EXPECT_DOUBLE_EQ(ann["pension_as_cash"].get<double>(), 70);
    EXPECT_DOUBLE_EQ(ann["total_package"].get<double>(), 520);
    const Value& line = ann["projects"][0];
    EXPECT_EQ(line["project_name"], "Bridge");
    EXPECT_EQ(line["work_state"], "CA");
    EXPECT_DOUBLE_EQ(line["total_package_rate"].get<double>(), 52);
    EXPECT_DOUBLE_EQ(line["total_amount"].get<double>(), 520);
    // On a project line this key is a yes or no, the reverse of the stored as-cash flag. On the
    // employee above, the same key holds an amount, 10 x 5 = 50.
    EXPECT_EQ(line["health_welfare_to_plan"], true);
    EXPECT_EQ(line["pension_to_plan"], false);
    // An old allocation without project or base rate: "Unassigned" at base 0 (the column's default).
    const Value& old = r["employees"][1]["projects"][0];
    EXPECT_TRUE(old["project_id"].is_null());
    EXPECT_EQ(old["project_name"], "Unassigned");
    EXPECT_DOUBLE_EQ(old["base_rate"].get<double>(), 0);
    EXPECT_DOUBLE_EQ(r["totals"]["total_hours"].get<double>(), 12);
    // Bob's 2 hours add nothing here: the package is built from base rate and fringes, all 0 for
    // him, and not from his stored rate of 50.
    EXPECT_DOUBLE_EQ(r["totals"]["total_package"].get<double>(), 520);
    Value none = call_ok("get_prevailing_wage_report", R"({"startDate": "2027-01-01", "endDate": "2027-12-31"})");
    EXPECT_TRUE(none["employees"].empty());
    EXPECT_EQ(none["totals"]["total_package"], 0);
}

TEST_F(PayrollCommandsTest, PayRunCommandsAnswerThePage) {
    employee("Ann", "Lee", R"(, "state": "TX")");
    Value run = call_ok("create_pay_run",
                        R"({"payPeriodStart": "2026-03-01", "payPeriodEnd": "2026-03-14", "payDate": "2026-03-20"})");
    EXPECT_EQ(run.size(), 21u);
    // Creating the run has already made a line for the employee, whose id is read from it below.
    EXPECT_EQ(run["items"][0].size(), 45u);
    const std::int64_t id = run["id"].get<std::int64_t>();
    const std::int64_t emp = run["items"][0]["employee_id"].get<std::int64_t>();
    Value line = call_ok("update_payroll_item",
                         fmt::format(R"({{"payRunId": {}, "employeeId": {}, "input": {{"regular_hours": 80, )"
                                     R"("overtime_hours": 0, "bonus": 100, "commission": 0, "reimbursements": 0, )"
                                     R"("ytd_gross_wages": 0}}}})",
                                     id, emp));
    // The reply carries no line id; the command finds its line by run and employee.
    EXPECT_TRUE(line["id"].is_null());
    // Amounts have no default in this input: even a bonus of zero must be sent.
    EXPECT_NE(
        fail_text("update_payroll_item",
                  fmt::format(R"({{"payRunId": {}, "employeeId": {}, "input": {{"regular_hours": 80, )"
                              R"("overtime_hours": 0, "commission": 0, "reimbursements": 0, "ytd_gross_wages": 0}}}})",
                              id, emp))
            .find("missing field `bonus`"),
        std::string::npos);
    Value list = call_ok("get_pay_runs", R"({"filter": {"status": "draft"}})");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].size(), 10u);
    // An unknown status gives an empty list, not an error, and the comparison is case-sensitive.
    EXPECT_EQ(call_ok("get_pay_runs", R"({"filter": {"status": "Draft"}})").size(), 0u);
    // Approval comes first, then processing, which takes the run out of reach of deletion.
    EXPECT_TRUE(call_ok("approve_pay_run", fmt::format(R"({{"id": {}}})", id)).is_null());
    EXPECT_TRUE(call_ok("process_pay_run", fmt::format(R"({{"id": {}}})", id)).is_null());
    EXPECT_EQ(fail_text("delete_pay_run", fmt::format(R"({{"id": {}}})", id)),
              "Cannot delete a processed pay run. It has already been recorded in the ledger.");
    EXPECT_EQ(fail_text("delete_pay_run", R"({"id": 42})"), "Not found: Pay run 42 not found");
    // The refused deletion has left the run in place and still processed.
    EXPECT_EQ(call_ok("get_pay_run", fmt::format(R"({{"id": {}}})", id))["status"], "processed");
}

}  // namespace
}  // namespace corvanta::test
