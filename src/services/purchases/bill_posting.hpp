#pragma once
// A bill's journal entries: the bill itself, its payments and its void,
// each through the ledger's post_journal_entry. bill_service.hpp decides
// when.
//
// Every operation takes the re-entrant database lock itself and opens a
// transaction only in autocommit mode, so a caller's transaction is joined.

#include "core/error.hpp"
#include "core/money.hpp"
#include "db/connection.hpp"
#include "models/ledger.hpp"
#include "models/purchases.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::purchases {

Result<std::int64_t> post_bill(db::Database& db, const Bill& bill);

Status set_bill_journal_entry(db::Database& db, std::int64_t bill_id, std::int64_t entry_id);

Status clear_bill_journal_entry(db::Database& db, std::int64_t bill_id);

// Brings a saved bill's entry in line after an edit: keeps it while it
// still books the bill's date, accounts and amounts, else reverses it and
// posts the bill anew. Gives the bill's entry id afterwards, if any.
Result<std::optional<std::int64_t>> sync_bill_entry(db::Database& db, const Bill& bill);

Result<std::int64_t> post_bill_payment(db::Database& db, const BillPayment& payment, const Bill& bill);

// The posting reversed, what was paid refunded on `refund_date` into the
// accounts the payments left from, and the bill void with nothing paid or
// due. A refund date before the bill date is refused.
Status post_bill_void(db::Database& db, const Bill& bill, std::string_view refund_date);

}  // namespace corvanta::purchases
