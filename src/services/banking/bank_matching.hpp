#pragma once
// Matching a bank transaction to journal entries: the score of a
// candidate, the best few, and the candidates of one transaction.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/banking.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::banking {

// One journal line in the week around a bank transaction.
struct MatchCandidate {
    std::int64_t journal_entry_id = 0;
    std::string entry_date;
    std::optional<std::string> description;
    Money debit_amount;
    Money credit_amount;
};

// The bank side as scoring reads it.
struct MatchTarget {
    std::int64_t transaction_id = 0;
    std::string date;
    std::string description;
    Money amount;
};

// The candidate's score and reasons, or nothing when it scores below 0.3
// or has no amount on the side that pairs with the bank line (debits for
// money in, credits for money out).
std::optional<TransactionMatch> score_match(const MatchTarget& target, const MatchCandidate& candidate);

// The ten best of candidates given nearest date first; equal scores keep
// that order. With `once_per_entry` an entry is listed once, by its best
// line.
std::vector<TransactionMatch> best_matches(const MatchTarget& target, const std::vector<MatchCandidate>& candidates,
                                           bool once_per_entry = false);

// Unclaimed journal lines within seven days, scored: those on the bank
// account's ledger account, each entry once, when it names one on file;
// else the lines on any account.
Result<std::vector<TransactionMatch>> find_transaction_matches(db::Database& db, std::int64_t transaction_id);

}  // namespace corvanta::banking

namespace corvanta::json {

template <>
struct RecordTraits<banking::MatchCandidate> {
    static constexpr std::string_view name = "MatchCandidate";
    static const auto& fields() {
        using C = banking::MatchCandidate;
        static const auto f =
            make_fields(field("journal_entry_id", &C::journal_entry_id), field("entry_date", &C::entry_date),
                        field("description", &C::description), field("debit_amount", &C::debit_amount),
                        field("credit_amount", &C::credit_amount));
        return f;
    }
};

}  // namespace corvanta::json
