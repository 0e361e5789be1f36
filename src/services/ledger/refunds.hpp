#pragma once
// The refund of a voided document: what its payments took in or paid out
// goes back through the cash accounts the payments' own entries used, so
// each bank's books and its statement still agree.
#include "core/error.hpp"
#include "core/money.hpp"
#include "db/connection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::ledger {

// Which side of a payment's entry holds the cash: a customer's payment
// debits it, a payment to a vendor credits it.
enum class CashSide { Debited, Credited };

struct Refund {
    std::string entry_date;
    std::string description;
    std::int64_t document_id = 0;    // the entry's source, type "refund"
    std::string_view party_account;  // receivables or payables, by number
    Money amount;
    std::string_view payment_source_type;  // the source type of the payments' entries
    std::vector<std::int64_t> payment_ids;
    CashSide cash_side = CashSide::Debited;
};

// Posts the refund: the party's account for the whole amount, and one line
// per cash account for what the payments' entries moved through it, in the
// order they first used it. What the entries do not account for (payments
// stored without an entry) goes through checking. Debits come first.
Result<std::int64_t> post_refund_entry(db::Database& db, const Refund& refund);

// A refund's date: a real date, not before the document's own date
// (`document` names it in the refusal: "invoice", "bill"), nor before the
// last payment it gives back (read inside the void's transaction).
Status check_refund_date(std::string_view refund_date, std::string_view document_date, std::string_view document,
                         const std::optional<std::string>& last_payment_date);

}  // namespace corvanta::ledger
