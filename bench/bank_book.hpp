#pragma once
// Banking on the shared book: a checking account linked to 1010, holding
// one bank transaction for each of the newest 50,000 journal lines on 1010
// (as the bank's statement would show them), imported through the real
// import, of which 20,000 are matched to their entries and half of those
// reconciled.
#include "db/record_rows.hpp"
#include "ledger_book.hpp"
#include "services/banking/bank_accounts.hpp"
#include "services/banking/bank_matching.hpp"
#include "services/banking/bank_statement_import.hpp"
#include "services/banking/bank_transactions.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace corvanta::bench {

struct BankBookSize {
    std::int64_t transactions = 50000;
    std::int64_t matched = 20000;
};

struct BankBookStats {
    std::int64_t bank_account_id = 0;
    std::int64_t transactions = 0;
    std::int64_t matched = 0;
    double seconds = 0;
};

inline Result<BankBookStats> add_bank_book(db::Database& db, BankBookSize size) {
    auto started = std::chrono::steady_clock::now();
    BankAccount a;
    a.name = "Operating Checking";
    a.institution_name = "First Harbor Bank";
    a.ledger_account_id = TRY(ledger::find_account_id_by_number(db, "1010"));
    BankBookStats s;
    s.bank_account_id = *TRY(banking::create_bank_account(db, a)).id;

    // The newest lines on checking, read as matching reads a journal line.
    std::vector<banking::MatchCandidate> lines;
    {
        auto g = db.lock();
        lines = TRY(g->query_all(
            "SELECT je.id AS journal_entry_id, je.entry_date, je.description, jel.debit_amount, jel.credit_amount "
            "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
            "WHERE jel.account_id = ?1 ORDER BY je.entry_date DESC, je.id DESC LIMIT ?2",
            db::read_record<banking::MatchCandidate>, a.ledger_account_id, size.transactions));
    }
    std::vector<ParsedTransaction> rows;
    for (const auto& l : lines) {
        ParsedTransaction t;
        t.transaction_id = fmt::format("FH{:09}", l.journal_entry_id);
        t.date = l.entry_date;
        t.description = l.description.value_or("BANK LINE");
        t.amount = l.debit_amount - l.credit_amount;  // a debit to checking is money in
        rows.push_back(std::move(t));
    }
    auto imported = TRY(banking::import_bank_transactions(db, s.bank_account_id, rows));
    s.transactions = imported.imported;

    // Matched lines spread over the whole period: every k-th one.
    auto g = db.lock();
    auto ids = TRY(g->query_all(
        "SELECT id, transaction_id FROM bank_transactions WHERE bank_account_id = ?1 ORDER BY id",
        [](const db::Row& r) -> Result<std::pair<std::int64_t, std::string>> {
            return std::pair{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::string>(1))};
        },
        s.bank_account_id));
    const std::size_t step = ids.size() / static_cast<std::size_t>(std::max<std::int64_t>(size.matched, 1));
    TRY(db::with_transaction(g.connection(), [&]() -> Status {
        for (std::size_t i = 0; step > 0 && i < ids.size() && s.matched < size.matched; i += step) {
            std::int64_t entry = std::stoll(ids[i].second.substr(2));
            TRY(banking::match_bank_transaction(db, ids[i].first, entry));
            if (s.matched % 2 == 0) TRY(banking::reconcile_bank_transaction(db, ids[i].first));
            ++s.matched;
        }
        return {};
    }));
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return s;
}

// The ledger book with its banking, generated once into `cache` beside
// the ledger book it copies (named after it, so a new book makes a new one).
inline std::filesystem::path cached_bank_book(const std::filesystem::path& cache, std::int64_t entries) {
    const std::filesystem::path ledger = cached_ledger_book(cache, entries);
    return cached_folder(cache / (ledger.filename().string() + "-bank"), [&](const std::filesystem::path& book) {
        std::filesystem::copy_file(ledger / "accounting.db", book / "accounting.db");
        auto backend = app::start_backend(book);
        auto db = backend.states->get<db::Database>();
        auto stats = add_bank_book(*db, {});
        if (!stats) {
            std::fprintf(stderr, "banking generation failed: %s\n", stats.error().display().c_str());
            std::exit(1);
        }
        std::fprintf(stderr, "%lld bank transactions, %lld matched in %.1f s\n",
                     static_cast<long long>(stats->transactions), static_cast<long long>(stats->matched),
                     stats->seconds);
    });
}

}  // namespace corvanta::bench
