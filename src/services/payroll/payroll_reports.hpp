#pragma once
// Recorded tax payments and the liability, W-2 and prevailing-wage
// reports.
//
// Every write of several statements (a run's creation, a line's update, a
// state change) runs in one transaction under one hold of the database
// lock, and tests the run's status inside it, so two overlapping calls
// cannot both pass the test.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/payroll.hpp"
#include "models/payroll_tax.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::payroll {

Result<std::int64_t> create_tax_payment(db::Database& db, const TaxPayment& p);

Result<std::vector<TaxPayment>> list_tax_payments(db::Database& db, const TaxPaymentFilter& filter);

Status delete_tax_payment(db::Database& db, std::int64_t id);

Result<TaxLiabilitySummary> tax_liability_summary(db::Database& db, std::int32_t year);

Result<W2Report> w2_report(db::Database& db, std::int32_t tax_year);

Result<PrevailingWageReport> prevailing_wage_report(db::Database& db, const std::string& start_date,
                                                    const std::string& end_date);

}  // namespace corvanta::payroll
