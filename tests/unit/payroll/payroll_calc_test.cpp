// The pay calculation of one line against figures worked out by hand.
#include "unit/payroll/payroll_test_support.hpp"

#include <gtest/gtest.h>

namespace corvanta::test {
namespace {

using payroll::fallback_state_withholding;

class PayCalculationTest : public PayrollTest {};

struct WithholdingCase {
    const char* name;
    FilingStatus status;
    PayFrequency frequency;
    double yearly_salary;  // gross per period = salary / periods
    std::int32_t year;
    bool multiple_jobs;
    double dependent_credit, other_income, deductions, extra_withholding;
    double ytd;
    // expected
    double federal, social_security, medicare, employer_medicare, futa, suta, net;
};

// Salaried in Texas (no state tax), so net = gross - federal - SS - Medicare.
// Employer social security always equals the employee's.
const WithholdingCase kWithholding[] = {
    // 52,000/26 = 2,000. Annual 52,000 - 15,000 = 37,000; 1,192.50 + (37,000 - 11,925) x 0.12 = 4,201.50;
    // / 26 = 161.596 -> 161.60. SS 2,000 x 0.062 = 124; Medicare x 0.0145 = 29; FUTA x 0.006 = 12; SUTA x 0.027 = 54.
    // Net 2,000 - 161.60 - 124 - 29 = 1,685.40.
    {"single_2025_biweekly", FilingStatus::single, PayFrequency::biweekly, 52000, 2025, false, 0, 0, 0, 0, 0, 161.60,
     124.00, 29.00, 29.00, 12.00, 54.00, 1685.40},
    // Halved table: deduction 7,500, adjusted 44,500; 22 % row from 24,237.50 with 2,789.25:
    // 2,789.25 + 20,262.50 x 0.22 = 7,247.00; / 26 = 278.730 -> 278.73. Net 2,000 - 278.73 - 153 = 1,568.27.
    {"single_2025_multiple_jobs", FilingStatus::single, PayFrequency::biweekly, 52000, 2025, true, 0, 0, 0, 0, 0,
     278.73, 124.00, 29.00, 29.00, 12.00, 54.00, 1568.27},
    // 2026: 52,000 - 16,100 = 35,900; 1,240 + 23,500 x 0.12 = 4,060; / 26 = 156.154 -> 156.15. Net 1,690.85.
    {"single_2026_biweekly", FilingStatus::single, PayFrequency::biweekly, 52000, 2026, false, 0, 0, 0, 0, 0, 156.15,
     124.00, 29.00, 29.00, 12.00, 54.00, 1690.85},
    // Married filing separately uses the single table: the same 156.15.
    {"separately_2026_biweekly", FilingStatus::married_filing_separately, PayFrequency::biweekly, 52000, 2026, false, 0,
     0, 0, 0, 0, 156.15, 124.00, 29.00, 29.00, 12.00, 54.00, 1690.85},
    // 96,000/24 = 4,000. 96,000 - 32,200 = 63,800; 2,480 + 39,000 x 0.12 = 7,160; / 24 = 298.333 -> 298.33.
    // SS 248, Medicare 58, FUTA 24, SUTA 108. Net 4,000 - 298.33 - 248 - 58 = 3,395.67.
    {"joint_2026_semimonthly", FilingStatus::married_filing_jointly, PayFrequency::semimonthly, 96000, 2026, false, 0,
     0, 0, 0, 0, 298.33, 248.00, 58.00, 58.00, 24.00, 108.00, 3395.67},
    // 78,000/52 = 1,500. 78,000 - 24,150 = 53,850; 1,770 + 36,150 x 0.12 = 6,108; / 52 = 117.462 -> 117.46.
    // SS 93, Medicare 21.75, FUTA 9, SUTA 40.50. Net 1,500 - 117.46 - 93 - 21.75 = 1,267.79.
    {"head_2026_weekly", FilingStatus::head_of_household, PayFrequency::weekly, 78000, 2026, false, 0, 0, 0, 0, 0,
     117.46, 93.00, 21.75, 21.75, 9.00, 40.50, 1267.79},
    // 120,000/12 = 10,000. 120,000 - 16,100 = 103,900; 5,800 + 53,500 x 0.22 = 17,570; / 12 = 1,464.167 -> 1,464.17.
    // SS 620, Medicare 145; FUTA and SUTA on the first 7,000: 42 and 189. Net 10,000 - 1,464.17 - 765 = 7,770.83.
    {"single_2026_monthly", FilingStatus::single, PayFrequency::monthly, 120000, 2026, false, 0, 0, 0, 0, 0, 1464.17,
     620.00, 145.00, 145.00, 42.00, 189.00, 7770.83},
    // Credit 2,000 off 4,060: 2,060 / 26 = 79.231 -> 79.23, plus extra 10 = 89.23. Net 2,000 - 89.23 - 153 = 1,757.77.
    {"credits_and_extra", FilingStatus::single, PayFrequency::biweekly, 52000, 2026, false, 2000, 0, 0, 10, 0, 89.23,
     124.00, 29.00, 29.00, 12.00, 54.00, 1757.77},
    // Other income 5,200, deductions 2,600: 57,200 - 16,100 - 2,600 = 38,500; 1,240 + 26,100 x 0.12 = 4,372;
    // / 26 = 168.154 -> 168.15. Net 2,000 - 168.15 - 153 = 1,678.85.
    {"other_income_and_deductions", FilingStatus::single, PayFrequency::biweekly, 52000, 2026, false, 0, 5200, 2600, 0,
     0, 168.15, 124.00, 29.00, 29.00, 12.00, 54.00, 1678.85},
    // Credit above the year's tax: only the extra withholding remains.
    {"credit_above_tax", FilingStatus::single, PayFrequency::biweekly, 52000, 2026, false, 5000, 0, 0, 25, 0, 25.00,
     124.00, 29.00, 29.00, 12.00, 54.00, 1822.00},
    // The wage bases: 78,000/26 = 3,000 a period. Federal 2026: 78,000 - 16,100 = 61,900;
    // 5,800 + 11,500 x 0.22 = 8,330; / 26 = 320.385 -> 320.38.
    // YTD 183,000: SS on 184,500 - 183,000 = 1,500 -> 93.00; Medicare 43.50; no FUTA or SUTA.
    // Net 3,000 - 320.38 - 93 - 43.50 = 2,543.12.
    {"ss_base_crossing_2026", FilingStatus::single, PayFrequency::biweekly, 78000, 2026, false, 0, 0, 0, 0, 183000,
     320.38, 93.00, 43.50, 43.50, 0, 0, 2543.12},
    // YTD 199,000: no SS; Medicare 43.50 + 0.009 x (202,000 - 200,000) = 61.50; employer 43.50.
    // Net 3,000 - 320.38 - 61.50 = 2,618.12.
    {"additional_medicare", FilingStatus::single, PayFrequency::biweekly, 78000, 2026, false, 0, 0, 0, 0, 199000,
     320.38, 0, 61.50, 43.50, 0, 0, 2618.12},
    // YTD 250,000: additional Medicare on all 3,000: 43.50 + 27 = 70.50. Net 3,000 - 320.38 - 70.50 = 2,609.12.
    {"additional_medicare_above_threshold", FilingStatus::single, PayFrequency::biweekly, 78000, 2026, false, 0, 0, 0,
     0, 250000, 320.38, 0, 70.50, 43.50, 0, 0, 2609.12},
    // YTD 6,500: FUTA 500 x 0.006 = 3.00, SUTA 500 x 0.027 = 13.50; SS 186.00.
    // Net 3,000 - 320.38 - 186 - 43.50 = 2,450.12.
    {"unemployment_base_crossing", FilingStatus::single, PayFrequency::biweekly, 78000, 2026, false, 0, 0, 0, 0, 6500,
     320.38, 186.00, 43.50, 43.50, 3.00, 13.50, 2450.12},
    // 2025, YTD 175,000: SS on 176,100 - 175,000 = 1,100 -> 68.20. Federal 2025: 78,000 - 15,000 = 63,000;
    // 5,578.50 + 14,525 x 0.22 = 8,774; / 26 = 337.462 -> 337.46. Net 3,000 - 337.46 - 68.20 - 43.50 = 2,550.84.
    {"ss_base_crossing_2025", FilingStatus::single, PayFrequency::biweekly, 78000, 2025, false, 0, 0, 0, 0, 175000,
     337.46, 68.20, 43.50, 43.50, 0, 0, 2550.84},
    // Each 2026 single bracket's exact bound, reached with other income (the tax is the next row's base):
    // 2,000 a month + 4,500 other = 28,500 - 16,100 = 12,400: 12,400 x 0.10 = 1,240; / 12 = 103.33 (the same
    // as a monthly gross of 2,375.00). Net 2,000 - 103.33 - 124 - 29 = 1,743.67.
    {"bound_12400", FilingStatus::single, PayFrequency::monthly, 24000, 2026, false, 0, 4500, 0, 0, 0, 103.33, 124.00,
     29.00, 29.00, 12.00, 54.00, 1743.67},
    // 24,000 + 42,500 - 16,100 = 50,400: 1,240 + 38,000 x 0.12 = 5,800; / 12 = 483.33. Net 1,363.67.
    {"bound_50400", FilingStatus::single, PayFrequency::monthly, 24000, 2026, false, 0, 42500, 0, 0, 0, 483.33, 124.00,
     29.00, 29.00, 12.00, 54.00, 1363.67},
    // 24,000 + 97,800 - 16,100 = 105,700: 5,800 + 55,300 x 0.22 = 17,966; / 12 = 1,497.17. Net 349.83.
    {"bound_105700", FilingStatus::single, PayFrequency::monthly, 24000, 2026, false, 0, 97800, 0, 0, 0, 1497.17,
     124.00, 29.00, 29.00, 12.00, 54.00, 349.83},
    // 10,000 a month: SS 620, Medicare 145, FUTA and SUTA on 7,000: 42 and 189.
    // 120,000 + 97,875 - 16,100 = 201,775: 17,966 + 96,075 x 0.24 = 41,024; / 12 = 3,418.67. Net 5,816.33.
    {"bound_201775", FilingStatus::single, PayFrequency::monthly, 120000, 2026, false, 0, 97875, 0, 0, 0, 3418.67,
     620.00, 145.00, 145.00, 42.00, 189.00, 5816.33},
    // 120,000 + 152,325 - 16,100 = 256,225: 41,024 + 54,450 x 0.32 = 58,448; / 12 = 4,870.67. Net 4,364.33.
    {"bound_256225", FilingStatus::single, PayFrequency::monthly, 120000, 2026, false, 0, 152325, 0, 0, 0, 4870.67,
     620.00, 145.00, 145.00, 42.00, 189.00, 4364.33},
    // 40,000 a month: SS 2,480, Medicare 580. 480,000 + 176,700 - 16,100 = 640,600:
    // 58,448 + 384,375 x 0.35 = 192,979.25; / 12 = 16,081.60. Net 40,000 - 16,081.60 - 3,060 = 20,858.40.
    {"bound_640600", FilingStatus::single, PayFrequency::monthly, 480000, 2026, false, 0, 176700, 0, 0, 0, 16081.60,
     2480.00, 580.00, 580.00, 42.00, 189.00, 20858.40},
    // The wage bases exactly reached (2,000 biweekly, federal 156.15): YTD 182,500 + 2,000 = 184,500 takes
    // social security on all 2,000 (124.00); at YTD 184,500 none. Net 1,690.85 and 2,000 - 156.15 - 29 = 1,814.85.
    {"ss_base_reached", FilingStatus::single, PayFrequency::biweekly, 52000, 2026, false, 0, 0, 0, 0, 182500, 156.15,
     124.00, 29.00, 29.00, 0, 0, 1690.85},
    {"ss_base_at_ytd", FilingStatus::single, PayFrequency::biweekly, 52000, 2026, false, 0, 0, 0, 0, 184500, 156.15, 0,
     29.00, 29.00, 0, 0, 1814.85},
    // YTD 5,000 + 2,000 = 7,000: FUTA 12.00 and SUTA 54.00 on all of it; at YTD 7,000 neither.
    {"futa_base_reached", FilingStatus::single, PayFrequency::biweekly, 52000, 2026, false, 0, 0, 0, 0, 5000, 156.15,
     124.00, 29.00, 29.00, 12.00, 54.00, 1690.85},
    {"futa_base_at_ytd", FilingStatus::single, PayFrequency::biweekly, 52000, 2026, false, 0, 0, 0, 0, 7000, 156.15,
     124.00, 29.00, 29.00, 0, 0, 1690.85},
    // YTD 198,000 + 2,000 = 200,000, not above the threshold: no additional Medicare (29.00); no SS.
    {"additional_medicare_threshold", FilingStatus::single, PayFrequency::biweekly, 52000, 2026, false, 0, 0, 0, 0,
     198000, 156.15, 0, 29.00, 29.00, 0, 0, 1814.85},
    // 2024 takes the 2025 tables and 2030 the 2026 ones (the first and third rows again).
    {"year_2024_as_2025", FilingStatus::single, PayFrequency::biweekly, 52000, 2024, false, 0, 0, 0, 0, 0, 161.60,
     124.00, 29.00, 29.00, 12.00, 54.00, 1685.40},
    {"year_2030_as_2026", FilingStatus::single, PayFrequency::biweekly, 52000, 2030, false, 0, 0, 0, 0, 0, 156.15,
     124.00, 29.00, 29.00, 12.00, 54.00, 1690.85},
};

TEST_F(PayCalculationTest, WithholdingByTheTables) {
    for (const WithholdingCase& c : kWithholding) {
        SCOPED_TRACE(c.name);
        Employee e = salaried(c.yearly_salary, c.frequency);
        e.filing_status = c.status;
        e.multiple_jobs = c.multiple_jobs;
        e.dependent_credit = c.dependent_credit;
        e.other_income = c.other_income;
        e.deductions = c.deductions;
        e.extra_withholding = c.extra_withholding;
        PayrollInput in;
        in.ytd_gross_wages = Money::round(c.ytd);
        PayrollItem it = pay(e, in, c.year);
        EXPECT_EQ(it.federal_tax, c.federal);
        EXPECT_EQ(it.state_tax, 0);
        EXPECT_EQ(it.social_security, c.social_security);
        EXPECT_EQ(it.employer_social_security, c.social_security);
        EXPECT_EQ(it.medicare, c.medicare);
        EXPECT_EQ(it.employer_medicare, c.employer_medicare);
        EXPECT_EQ(it.employer_futa, c.futa);
        EXPECT_EQ(it.employer_suta, c.suta);
        EXPECT_EQ(it.net_pay, c.net);
        EXPECT_EQ(it.total_deductions, it.gross_pay - Money::round(c.net));
    }
}

TEST_F(PayCalculationTest, GrossPayByKind) {
    // Salaried 52,000 biweekly: 2,000 whatever the hours; 8 vacation hours at 52,000 / 2080 = 25 add 200;
    // overtime hours are ignored and reported as 0.
    PayrollInput in;
    in.regular_hours = 10;
    in.overtime_hours = 5;
    in.vacation_hours = 8;
    PayrollItem s = pay(salaried(52000), in);
    EXPECT_EQ(s.regular_pay, 2000);
    EXPECT_EQ(s.vacation_pay, 200);
    EXPECT_DOUBLE_EQ(s.overtime_hours, 0);
    EXPECT_EQ(s.gross_pay, 2200);

    // Hourly at 20: 40 regular, 10 overtime at 1.5 (300), 2 double time at 2.0 (80), bonus 50:
    // 800 + 300 + 80 + 50 = 1,230.
    PayrollInput h;
    h.regular_hours = 40;
    h.overtime_hours = 10;
    h.double_time_hours = 2;
    h.bonus = Money::from_cents(5000);
    PayrollItem w = pay(hourly(20), h);
    EXPECT_EQ(w.overtime_pay, 300);
    EXPECT_EQ(w.double_time_pay, 80);
    EXPECT_EQ(w.gross_pay, 1230);
    EXPECT_EQ(w.employee_name, "Pat Doe");
    EXPECT_EQ(w.work_state, "TX");

    // One allocation of all 10 regular hours at 40 with health and welfare 5 as cash and pension 7 to a
    // plan: regular pay 10 x 45 = 450, employer fringe 10 x 7 = 70.
    PayrollInput a;
    a.regular_hours = 10;
    WageAllocationInput share;
    share.hours = 10;
    share.base_rate = 40;
    share.health_welfare_rate = 5;
    share.health_welfare_as_cash = true;
    share.pension_rate = 7;
    a.wage_allocations = {share};
    PayrollItem p = pay(hourly(20), a);
    EXPECT_EQ(p.regular_pay, 450);
    EXPECT_EQ(p.employer_fringe_cost, 70);
}

TEST_F(PayCalculationTest, RetirementPremiumsAndShareholderCover) {
    // 10 % of 2,000 = 200; match 50 % = 100, capped at 3 % of 2,000 = 60.
    Employee e = salaried(52000);
    e.retirement_plan_type = "401k";
    e.retirement_contribution_value = 10;
    e.employer_match_percent = 50;
    e.employer_match_limit = 3;
    PayrollItem r = pay(e, {});
    EXPECT_EQ(r.retirement_employee, 200);
    EXPECT_EQ(r.retirement_employer, 60);
    // The deferral lowers income-tax wages (1,800: 46,800 - 16,100 = 30,700; 1,240 + 18,300 x 0.12 = 3,436;
    // / 26 = 132.15) but not the FICA wages (SS on 2,000 = 124).
    EXPECT_EQ(r.federal_tax, 132.15);
    EXPECT_EQ(r.social_security, 124);

    e.retirement_plan_type = "none";
    PayrollItem none = pay(e, {});
    EXPECT_EQ(none.retirement_employee, 0);
    EXPECT_EQ(none.retirement_employer, 0);

    // Post-tax premiums 100 + 20 + 10: taxes as without them, deducted after: net 1,690.85 - 130 = 1,560.85.
    Employee post = salaried(52000);
    post.health_insurance_premium = 100;
    post.dental_insurance_premium = 20;
    post.vision_insurance_premium = 10;
    post.health_insurance_pretax = false;
    PayrollItem pp = pay(post, {});
    EXPECT_EQ(pp.federal_tax, 156.15);
    EXPECT_EQ(pp.net_pay, 1560.85);

    // S-corp shareholder with 600 a month, paid monthly: gross 5,000 + 600; SS wages stay 5,000 (310).
    Employee owner = salaried(60000, PayFrequency::monthly);
    owner.is_shareholder_owner = true;
    owner.shareholder_health_insurance = 600;
    exec("UPDATE company_settings SET entity_type = 's_corp'");
    PayrollItem o = pay(owner, {});
    EXPECT_EQ(o.gross_pay, 5600);
    EXPECT_EQ(o.social_security, 310);
    exec("UPDATE company_settings SET entity_type = 'S_CORP'");
    EXPECT_EQ(pay(owner, {}).gross_pay, 5000);
}

TEST_F(PayCalculationTest, StateWithholding) {
    seed_tax_tables();
    // Seeded California table, single, 2,000 biweekly: 52,000 - 5,706 = 46,294 (above the 13,190 threshold);
    // bracket from 41,452 at 0.066 with 1,124.21: 4,842 x 0.066 + 1,124.21 = 1,443.782; / 26 = 55.530 -> 55.53.
    EXPECT_EQ(pay(salaried(52000, PayFrequency::biweekly, "CA"), {}).state_tax, 55.53);

    // Working in Nevada: the California table is not used; Nevada's rate is 0.
    Employee nv = salaried(52000, PayFrequency::biweekly, "CA");
    nv.work_state = "NV";
    EXPECT_EQ(pay(nv, {}).state_tax, 0);

    // No state at all: "XX" at 5 %: 2,000 x 0.05 = 100.
    Employee none = salaried(52000, PayFrequency::biweekly, "");
    none.state.reset();
    PayrollItem x = pay(none, {});
    EXPECT_EQ(x.work_state, "XX");
    EXPECT_EQ(x.state_tax, 100);

    // Lower-case "ca" finds the table but does not match it: the fallback 0.0725 x 2,000 = 145.
    EXPECT_EQ(pay(salaried(52000, PayFrequency::biweekly, "ca"), {}).state_tax, 145);

    // Several states: 10 hours at 30 in Oregon (300 x 0.08 = 24.00), the rest of 2,000 in California
    // (1,700 x 0.0725 = 123.25): 147.25. A salaried 52,000 biweekly employee keeps 2,000 of taxable wages.
    PayrollInput split;
    WageAllocationInput oregon;
    oregon.hours = 10;
    oregon.base_rate = 30;
    oregon.work_state = "OR";
    split.wage_allocations = {oregon};
    EXPECT_EQ(pay(salaried(52000, PayFrequency::biweekly, "CA"), split).state_tax, 147.25);

    // Montana, single, at its bracket's bound: 5,300 a month, 63,600 - 16,100 = 47,500 taxed at the first row:
    // 47,500 x 0.047 = 2,232.50 (the second row's base); / 12 = 186.04.
    EXPECT_EQ(pay(salaried(63600, PayFrequency::monthly, "MT"), {}).state_tax, 186.04);

    EXPECT_EQ(fallback_state_withholding(Money::from_cents(100000), "dc"), 87.5);
    EXPECT_EQ(fallback_state_withholding(Money::from_cents(100000), "ZZ"), 50);
}

TEST_F(PayCalculationTest, LocalTaxesOfALine) {
    Employee e = store(salaried(52000));
    exec("INSERT INTO pay_runs (id, pay_run_number, pay_period_start, pay_period_end, pay_date) "
         "VALUES (1, 'PR-T', '2026-01-01', '2026-01-14', '2026-01-20')");
    const std::int64_t item = exec("INSERT INTO payroll_items (pay_run_id, employee_id, gross_pay) VALUES (1, " +
                                   std::to_string(*e.id) + ", 2000)");
    const std::int64_t city = local_tax("City", 0.033);
    const std::int64_t school = local_tax("School", 0.033, false, 10000);
    const std::int64_t county = local_tax("County", 0.01, true);
    const std::int64_t grad = local_tax("Graduated", 0, false, std::nullopt, LocalTaxType::graduated);
    exec("INSERT INTO local_tax_brackets (local_tax_id, min_income, max_income, rate, flat_amount, display_order) "
         "VALUES (" +
         std::to_string(grad) + ", 0, 1000, 0.01, 0, 0), (" + std::to_string(grad) + ", 1000, NULL, 0.02, 5, 1)");
    assign(*e.id, city, 0.02);  // override: 2,000 x 0.02 = 40.00
    assign(*e.id, school);  // YTD 9,500 of 10,000: 500 x 0.033 = 16.50
    assign(*e.id, county);  // employer: 20.00
    assign(*e.id, grad);  // 2,000: 1,000 x 0.01 + 0 + (1,000 x 0.02 + 5) = 35.00
    auto t = payroll::calculate_local_taxes(*db, item, *e.id, Money::from_cents(200000), Money::from_cents(950000));
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(t->employee_paid, 40 + 16.50 + 35);
    EXPECT_EQ(t->employer_paid, 20);
    EXPECT_EQ(count("payroll_local_taxes"), 4);
    // Every row carries the line's gross pay, also the one the wage base cut.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM payroll_local_taxes WHERE taxable_wages = 2000"), 4);

    // At the graduated bound, gross 1,000 exactly: the first bracket only, 1,000 x 0.01 = 10.00 (the second
    // bracket starts at 1,000 and adds nothing, not even its flat 5). The school tax's wage base is reached
    // exactly: YTD 9,000 + 1,000 = 10,000, all 1,000 taxed, 33.00.
    exec("DELETE FROM payroll_local_taxes");
    auto bound = payroll::calculate_local_taxes(*db, item, *e.id, Money::from_cents(100000), Money::from_cents(900000));
    ASSERT_TRUE(bound) << bound.error().message;
    EXPECT_EQ(value<Money>("SELECT tax_amount FROM payroll_local_taxes WHERE local_tax_id = ?1", grad), 10);
    EXPECT_EQ(value<Money>("SELECT tax_amount FROM payroll_local_taxes WHERE local_tax_id = ?1", school), 33);

    // At the wage base the school tax writes no row.
    exec("DELETE FROM payroll_local_taxes");
    ASSERT_TRUE(
        payroll::calculate_local_taxes(*db, item, *e.id, Money::from_cents(200000), Money::from_cents(1000000)));
    EXPECT_EQ(count("payroll_local_taxes"), 3);
}

TEST_F(PayCalculationTest, TaxYearOfPayDate) {
    EXPECT_EQ(payroll::tax_year_of_pay_date("2026-01-15"), 2026);
    EXPECT_EQ(payroll::tax_year_of_pay_date("2027-01-05"), 2027);
    const std::int32_t now = payroll::tax_year_of_pay_date("abc");
    EXPECT_EQ(payroll::tax_year_of_pay_date("15/01/2026"), now);
    EXPECT_GE(now, 2026);
}

}  // namespace
}  // namespace corvanta::test
