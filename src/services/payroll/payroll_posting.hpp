#pragma once
// The journal entry of a processed pay run, through the ledger's
// post_journal_entry.

#include "core/error.hpp"
#include "core/money.hpp"
#include "db/connection.hpp"
#include "models/ledger.hpp"
#include "models/payroll.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::payroll {

Result<std::int64_t> post_pay_run(db::Database& db, const PayRun& run);

}  // namespace corvanta::payroll
