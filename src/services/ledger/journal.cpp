// The journal: posting, reading, reversing and numbering entries.
#include "services/ledger/journal.hpp"

#include "core/json_write.hpp"
#include "core/money.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/numbering.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace corvanta::ledger {

namespace {

const std::string kLinesOfEntry = "SELECT " + db::column_list<JournalEntryLine>("jel") +
                                  ", a.account_number, a.name AS account_name FROM journal_entry_lines jel "
                                  "LEFT JOIN accounts a ON jel.account_id = a.id "
                                  "WHERE jel.journal_entry_id = ?1 ORDER BY jel.line_order, jel.id";
const std::string kSelectEntries = "SELECT " + db::column_list<JournalEntry>() + " FROM journal_entries ";

struct Sums {
    money::Sum debits;
    money::Sum credits;
};

Sums sum_lines(const std::vector<JournalEntryLine>& lines) {
    Sums s;
    for (const auto& l : lines) {
        s.debits.add(l.debit_amount);
        s.credits.add(l.credit_amount);
    }
    return s;
}

// Every line's amounts within the range the books take, named by line;
// with `hand_made`, none below zero either (a service entry may carry a
// negative correction line).
Status validate_line_amounts(const std::vector<JournalEntryLine>& lines, bool hand_made) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string debit = fmt::format("Line {} debit amount", i + 1);
        const std::string credit = fmt::format("Line {} credit amount", i + 1);
        TRY(common::validate_amount(lines[i].debit_amount, debit));
        if (hand_made) TRY(common::validate_non_negative(lines[i].debit_amount, debit));
        TRY(common::validate_amount(lines[i].credit_amount, credit));
        if (hand_made) TRY(common::validate_non_negative(lines[i].credit_amount, credit));
    }
    return {};
}

// The balance rule of every entry: debits equal credits to the cent, with
// no tolerance (a cent let through per entry adds up to a trial balance
// that does not balance); the refusal names the sides with the labels given.
Status validate_balanced(const std::vector<JournalEntryLine>& lines, std::string_view debits_label,
                         std::string_view credits_label) {
    Sums s = sum_lines(lines);
    if (s.debits.money() == s.credits.money()) return {};
    return fail(
        AppError::validation(fmt::format("Journal entry does not balance: {} ({:.2f}) != {} ({:.2f})", debits_label,
                                         s.debits.rounded(), credits_label, s.credits.rounded())));
}

// Whether a failed INSERT of the entry row clashed on its number: the
// engine says a UNIQUE constraint failed, and the number is indeed taken
// (so another UNIQUE rule that a later schema adds is never mistaken for
// it, and no message text is read).
Result<bool> number_clashed(db::Connection& c, const AppError& e, std::string_view number) {
    if (!db::is_unique_violation(e)) return false;
    return TRY(c.query_value<std::int64_t>("SELECT EXISTS(SELECT 1 FROM journal_entries WHERE entry_number = ?1)",
                                           number)) != 0;
}

// Who posted an entry and when are no part of storing one.
const db::WrittenColumns<JournalEntry> kEntryColumns({"id", "posted_at", "posted_by", "created_at", "updated_at"});
const std::string kInsertEntry = kEntryColumns.insert_into("journal_entries");
const db::WrittenColumns<JournalEntryLine> kJournalEntryLineWritten({"id"});
const std::string kInsertJournalEntryLine = kJournalEntryLineWritten.insert_into("journal_entry_lines");

// The storing step of post_journal_entry; no checks of its own. The first
// failing statement ends it and the caller's transaction rolls back.
Result<std::int64_t> insert_journal_entry_rows(db::Connection& c, const JournalEntry& e) {
    TRY(kEntryColumns.execute(c, kInsertEntry, e));
    std::int64_t id = c.last_insert_rowid();
    for (const auto& l : e.lines) {
        JournalEntryLine row = l;
        row.journal_entry_id = id;
        TRY(kJournalEntryLineWritten.execute(c, kInsertJournalEntryLine, row));
        TRY(c.execute("UPDATE accounts SET current_balance = current_balance + ?1, updated_at = datetime('now') "
                      "WHERE id = ?2",
                      l.debit_amount - l.credit_amount, l.account_id));
    }
    return id;
}

}  // namespace

Result<JournalEntry> journal_entry_from_row(const db::Row& r) { return db::read_record<JournalEntry>(r); }

Result<JournalEntryLine> journal_entry_line_from_row(const db::Row& r) { return db::read_record<JournalEntryLine>(r); }

Result<std::int64_t> post_journal_entry(db::Database& db, const JournalEntry& entry, EntryNumber numbering) {
    if (entry.lines.empty()) return fail(AppError::validation("Journal entry must have at least one line"));
    TRY(validate_line_amounts(entry.lines, false));
    TRY(validate_balanced(entry.lines, "debits", "credits"));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        if (numbering == EntryNumber::AsGiven) return insert_journal_entry_rows(g.connection(), entry);
        // Eight hexadecimal digits leave room for clashes in a large book; a
        // clash fails the entry's own INSERT before anything is written, so
        // drawing a new number and trying again is safe.
        JournalEntry e = entry;
        for (int attempt = 0;; ++attempt) {
            auto id = insert_journal_entry_rows(g.connection(), e);
            if (id || attempt == 4 || !TRY(number_clashed(g.connection(), id.error(), e.entry_number))) return id;
            e.entry_number = numbering::new_journal_entry_number();
        }
    });
}

Result<std::vector<JournalEntryLine>> list_journal_entry_lines(db::Database& db, std::int64_t entry_id) {
    auto g = db.lock();
    return g->query_all(kLinesOfEntry, journal_entry_line_from_row, entry_id);
}

Result<JournalEntry> load_journal_entry(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    JournalEntry e = TRY(db::load_or_not_found<JournalEntry>(g.connection(), kSelectEntries + "WHERE id = ?1",
                                                             "Journal entry", id, journal_entry_from_row));
    e.lines = TRY(list_journal_entry_lines(db, id));
    return e;
}

Result<std::int64_t> find_account_id_by_number(db::Database& db, std::string_view account_number) {
    auto g = db.lock();
    // Looked up afresh every time: an account deactivated or renumbered a
    // moment ago is seen at once.
    return db::load_or_not_found<std::int64_t>(
        g.connection(), "SELECT id FROM accounts WHERE is_active = 1 AND account_number = ?1", "Account",
        account_number, [](const db::Row& r) { return r.get<std::int64_t>(0); });
}

Result<std::int64_t> post_reversing_entry(db::Database& db, std::int64_t entry_id, std::string_view description) {
    auto g = db.lock();
    JournalEntry stored = TRY(load_journal_entry(db, entry_id));
    JournalEntry rev;
    rev.entry_number = numbering::new_journal_entry_number();
    rev.entry_date = stored.entry_date;
    rev.description = std::string(description);
    rev.source_type = "reversal";
    rev.source_id = stored.source_id;
    rev.is_posted = true;
    rev.lines.reserve(stored.lines.size());
    for (const auto& l : stored.lines) {
        JournalEntryLine m;
        m.account_id = l.account_id;
        m.description = std::string(description);
        m.debit_amount = l.credit_amount;
        m.credit_amount = l.debit_amount;
        m.line_order = l.line_order;
        rev.lines.push_back(std::move(m));
    }
    return post_journal_entry(db, rev, EntryNumber::Generated);
}

JournalEntry service_entry(std::string entry_date, std::string description, std::string source_type,
                           std::optional<std::int64_t> source_id) {
    JournalEntry e;
    e.entry_number = numbering::new_journal_entry_number();
    e.entry_date = std::move(entry_date);
    e.description = std::move(description);
    e.source_type = std::move(source_type);
    e.source_id = source_id;
    e.is_posted = true;
    return e;
}

JournalEntryLine entry_line(std::int64_t account_id, std::string description, Money debit, Money credit,
                            std::int32_t line_order) {
    JournalEntryLine l;
    l.account_id = account_id;
    l.description = std::move(description);
    l.debit_amount = debit;
    l.credit_amount = credit;
    l.line_order = line_order;
    return l;
}

Result<std::int64_t> create_journal_entry(db::Database& db, const JournalEntry& entry) {
    TRY(common::validate_not_empty(entry.entry_number, "Entry number"));
    TRY(common::validate_date(entry.entry_date, "Entry date"));
    if (entry.lines.empty()) return fail(AppError::validation("Journal entry must have at least one line"));
    TRY(validate_line_amounts(entry.lines, true));
    TRY(validate_balanced(entry.lines, "Debits", "Credits"));

    json::Value audit = json::Value::object();  // keys come out sorted
    audit["entry_number"] = entry.entry_number;
    audit["description"] = entry.description ? json::Value(*entry.description) : json::Value(nullptr);
    return db::audited_insert(db, "journal_entries", json::to_text(audit),
                              [&] { return post_journal_entry(db, entry); });
}

Result<std::vector<JournalEntry>> list_journal_entries(db::Database& db, const JournalEntryFilter& f) {
    const db::PageWindow page = db::page_window(f.page, f.per_page, db::kJournalPages);
    // journal_day_counts has the journal's date and posted columns.
    auto filtered = [&](std::string head) {
        sql::FilteredQuery q(std::move(head));
        if (f.date_from) q.add(" AND entry_date >= ?", *f.date_from);
        if (f.date_to) q.add(" AND entry_date <= ?", *f.date_to);
        if (auto posted = sql::flag_param(f.is_posted)) q.add(" AND is_posted = ?", *posted);
        return q;
    };

    auto g = db.lock();
    db::PageRead read{page.limit, page.offset, false};
    if (db::may_read_from_end(page)) {
        // The entries the filter matches, from the counts kept per day.
        const auto count = filtered("SELECT COALESCE(SUM(entry_count), 0) FROM journal_day_counts WHERE 1=1");
        read = db::read_from_nearer_end(page, TRY(count.value<std::int64_t>(g.connection())));
    }
    // The page's ids come from the list index alone (the entries passed
    // over are never looked up in the table); only the page's rows are read.
    const std::string_view order = read.from_end ? " ASC" : " DESC";
    sql::FilteredQuery q = filtered(kSelectEntries + "WHERE id IN (SELECT id FROM journal_entries WHERE 1=1");
    if (read.offset > 0) {
        // The day the page begins on, walked to over the counts kept per
        // day, and the entries of the days before it in the list's order:
        // the list index is then read from that day on, not from the list's
        // end, so a page in the middle of years of entries passes over a
        // day's entries at most.
        auto days = filtered("SELECT entry_date, SUM(entry_count) FROM journal_day_counts WHERE 1=1");
        days.append(fmt::format(" GROUP BY entry_date ORDER BY entry_date{}", order));
        std::optional<std::string> first_day;
        std::int64_t before = 0;
        TRY(days.each(g.connection(), [&](const db::Row& r) -> Status {
            if (first_day) return {};
            const auto n = TRY(r.get<std::int64_t>(1));
            if (before + n > read.offset) first_day = TRY(r.get<std::string>(0));
            else before += n;
            return {};
        }));
        if (first_day) {
            q.add(read.from_end ? " AND entry_date >= ?" : " AND entry_date <= ?", *first_day);
            read.offset -= before;
        }
    }
    q.append(fmt::format(" ORDER BY entry_date{0}, id{0}", order));
    q.add_page(read.limit, read.offset);
    q.append(fmt::format(") ORDER BY entry_date{0}, id{0}", order));
    auto entries = TRY(q.all(g.connection(), journal_entry_from_row));
    if (read.from_end) std::reverse(entries.begin(), entries.end());
    for (auto& e : entries) e.lines = TRY(list_journal_entry_lines(db, *e.id));
    return entries;
}

}  // namespace corvanta::ledger
