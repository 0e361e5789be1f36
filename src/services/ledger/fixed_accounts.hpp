#pragma once
// The chart's accounts the program posts to by itself, by their numbers in
// the chart every company file starts with. A posting names its account
// here and looks it up by number when it posts (ledger::find_account_id_by_number).
#include <string_view>

namespace corvanta::fixed_accounts {

inline constexpr std::string_view kChecking = "1010";
inline constexpr std::string_view kReceivables = "1100";
inline constexpr std::string_view kPayables = "2000";
inline constexpr std::string_view kSalesTaxPayable = "2200";
inline constexpr std::string_view kPayrollLiabilities = "2300";
inline constexpr std::string_view kSalesRevenue = "4000";
inline constexpr std::string_view kOtherIncome = "4200";
inline constexpr std::string_view kCostOfGoodsSold = "5000";
inline constexpr std::string_view kWages = "6000";
inline constexpr std::string_view kPayrollTaxes = "6100";
inline constexpr std::string_view kEmployeeReimbursements = "6900";

}  // namespace corvanta::fixed_accounts
