#pragma once
// The general ledger: each account's lines in date order with running
// balances, whole or a page at a time.
//
// They read the derived data beside the journal: the per-account, per-day
// totals of the trial balance (ledger_day_totals) and, for the general
// ledger's lines, each account's lines in date order (ledger_account_lines).
// open_company_file makes sure of both. Amounts are added up exactly in
// millionths and sent unrounded; dates are compared as text, unvalidated.
// Each report holds the database lock from its first query to its last, so
// it never mixes two states of the books; a failed query fails the report.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/dashboard.hpp"
#include "models/reports.hpp"
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanta::reports {

// The most lines one answer of the command holds.
inline constexpr std::int64_t kMostLinesPerAnswer = 50000;

// The page the caller asks for: none of both gives the first
// kMostLinesPerAnswer lines (the whole report when it has no more; the
// rest are the pages after it, of the same size, as total_lines tells); a
// page without its size takes 500 lines. A size below 1 or above
// kMostLinesPerAnswer, or a page below 1, is a validation error.
Result<GeneralLedgerPage> general_ledger_page(std::optional<std::int64_t> page, std::optional<std::int64_t> per_page);

// Takes the report as it is read, in order, so a year of an account's lines
// never has to be held whole: the report's head (dates and line count, no
// accounts) with the number of lines this answer holds, then each account
// (balances set, no lines), its lines, its end, and the report's end. What
// is passed lives until the call returns; it is called under the lock.
class GeneralLedgerSink {
public:
    virtual ~GeneralLedgerSink() = default;
    virtual Status begin(const GeneralLedgerReport& head, std::int64_t lines) = 0;
    virtual Status begin_account(const GeneralLedgerAccount& account) = 0;
    virtual Status line(const GeneralLedgerEntry& line) = 0;
    virtual Status end_account() = 0;
    virtual Status end() = 0;
};

Status general_ledger_each(db::Database& db, std::string_view start_date, std::string_view end_date,
                           std::optional<std::int64_t> account_id, GeneralLedgerPage page, GeneralLedgerSink& sink);

Result<GeneralLedgerReport> general_ledger(db::Database& db, std::string_view start_date, std::string_view end_date,
                                           std::optional<std::int64_t> account_id, GeneralLedgerPage page = {});

}  // namespace corvanta::reports
