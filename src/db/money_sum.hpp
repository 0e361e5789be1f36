#pragma once
// MONEY_SUM(x), the SQL function money is added up with: each amount as
// whole millionths of a unit in 128 bits, the group's total as decimal text
// of millionths, read back exactly as a money::Sum. SUM over REAL would add
// the group in binary floating point (figures such as 145740298.35000026 on
// a large book), SUM over integers fails once the total passes 64 bits.
//
//     "SELECT MONEY_SUM(t.balance_due) AS open FROM bills t ..."
//     money::Sum open = TRY(money_sum::column(row, "open"));
#include "core/error.hpp"
#include "core/money.hpp"
#include "db/connection.hpp"

#include <string_view>

namespace corvanta::money_sum {

// Makes MONEY_SUM known on the connection. A function of the connection,
// not of the file, so no script in a file can define it.
Status register_function(db::Database& db);

// A MONEY_SUM column of a row, read back by its name.
Result<money::Sum> column(const db::Row& r, std::string_view name);

}  // namespace corvanta::money_sum
