#pragma once
// The posting service: the only writer of journal entries. Every entry,
// hand-made or made for a business event, goes through post_journal_entry;
// entries are never changed afterwards, a correction is a reversing entry.
//
// Every operation takes the re-entrant database lock itself and opens a
// transaction only in autocommit mode, so a caller's transaction is joined.

#include "core/error.hpp"
#include "core/money.hpp"
#include "db/connection.hpp"
#include "models/ledger.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::ledger {

Result<JournalEntry> journal_entry_from_row(const db::Row& r);

Result<JournalEntryLine> journal_entry_line_from_row(const db::Row& r);

// Whether the entry's number was drawn by the service (and may be drawn
// again on a clash) or given by the user.
enum class EntryNumber { AsGiven, Generated };

// Refuses an entry without lines or whose debits and credits are more than
// a cent apart; stores it with its lines and moves every account balance.
Result<std::int64_t> post_journal_entry(db::Database& db, const JournalEntry& entry,
                                        EntryNumber numbering = EntryNumber::AsGiven);

// "Journal entry {} not found" for an unknown id.
Result<JournalEntry> load_journal_entry(db::Database& db, std::int64_t id);

Result<std::vector<JournalEntryLine>> list_journal_entry_lines(db::Database& db, std::int64_t entry_id);

// The mirror image of a stored entry, dated like it, every line described
// with `description`.
Result<std::int64_t> post_reversing_entry(db::Database& db, std::int64_t entry_id, std::string_view description);

// The active account with this number; "Account {} not found" otherwise.
Result<std::int64_t> find_account_id_by_number(db::Database& db, std::string_view account_number);

// A service entry: a new number, posted, neither adjusting nor closing.
JournalEntry service_entry(std::string entry_date, std::string description, std::string source_type,
                           std::optional<std::int64_t> source_id);

JournalEntryLine entry_line(std::int64_t account_id, std::string description, Money debit, Money credit,
                            std::int32_t line_order);

// A hand-made entry as the page sends it: checked, posted and audited.
Result<std::int64_t> create_journal_entry(db::Database& db, const JournalEntry& entry);

// One page of entries, newest date first, each with its lines.
Result<std::vector<JournalEntry>> list_journal_entries(db::Database& db, const JournalEntryFilter& filter);

}  // namespace corvanta::ledger
