#pragma once
// Pay runs from draft to processed, and their lines.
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

// "Pay run {} not found" when there is no such run.
Result<PayRun> load_pay_run(db::Database& db, std::int64_t id);

Result<std::vector<PayRunListItem>> list_pay_runs(db::Database& db, const PayRunFilter& filter);

// A draft with one computed line per active employee of the schedule
// (every active employee without one); with `employee_ids`, only those of
// them, and the rest are named on the run as left out.
Result<PayRun> create_pay_run(db::Database& db, const std::string& period_start, const std::string& period_end,
                              const std::string& pay_date, std::optional<PayFrequency> schedule = std::nullopt,
                              const std::optional<std::vector<std::int64_t>>& employee_ids = std::nullopt);

// Recomputes one line of a draft run; gives the computed line (no id).
Result<PayrollItem> update_payroll_item(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id,
                                        const PayrollInput& input);

Status approve_pay_run(db::Database& db, std::int64_t id);

// Posts the run's totals and marks it processed, all or nothing.
Status process_pay_run(db::Database& db, std::int64_t id);

Status delete_pay_run(db::Database& db, std::int64_t id);

}  // namespace corvanta::payroll
