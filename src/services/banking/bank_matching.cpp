// Proposing journal entries for a bank transaction.
#include "services/banking/bank_matching.hpp"
#include "core/money.hpp"
#include "core/text.hpp"
#include "db/filtered_query.hpp"
#include "db/record_rows.hpp"
#include "services/banking/bank_transactions.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace corvanta::banking {

namespace {

constexpr std::size_t kMaxMatches = 10;
constexpr double kKeepFrom = 0.3;

}  // namespace

std::optional<TransactionMatch> score_match(const MatchTarget& target, const MatchCandidate& c) {
    // Money in pairs with debit lines, money out with credit lines.
    const Money line = target.amount.sign() > 0 ? c.debit_amount : c.credit_amount;
    if (line.is_zero()) return std::nullopt;

    TransactionMatch m;
    m.bank_transaction_id = target.transaction_id;
    m.journal_entry_id = c.journal_entry_id;
    const Money bank = target.amount.abs();
    const Money difference = (line - bank).abs();
    double score = 0;
    if (difference.is_zero()) {
        score += 0.5;
        m.match_reasons.emplace_back("Exact amount match");
    } else if (static_cast<double>(difference.cents()) < 0.05 * static_cast<double>(bank.cents())) {
        score += 0.2;
        m.match_reasons.emplace_back("Similar amount (within 5%)");
    }
    if (c.entry_date == target.date) {
        score += 0.3;
        m.match_reasons.emplace_back("Same date");
    } else {
        score += 0.1;
        m.match_reasons.emplace_back("Close date");
    }
    if (c.description) {
        std::string entry = text::to_lower_full(*c.description);
        std::string bank_text = text::to_lower_full(target.description);
        if (bank_text.contains(entry) || entry.contains(bank_text)) {
            score += 0.2;
            m.match_reasons.emplace_back("Description match");
        }
    }
    if (score < kKeepFrom) return std::nullopt;
    m.confidence_score = std::min(score, 1.0);
    return m;
}

std::vector<TransactionMatch> best_matches(const MatchTarget& target, const std::vector<MatchCandidate>& candidates,
                                           bool once_per_entry) {
    std::vector<TransactionMatch> out;
    for (const auto& c : candidates)
        if (auto m = score_match(target, c)) out.push_back(std::move(*m));
    std::stable_sort(out.begin(), out.end(), [](const TransactionMatch& a, const TransactionMatch& b) {
        return a.confidence_score > b.confidence_score;
    });
    if (once_per_entry) {
        // Best first, so the first of an entry's lines is its best.
        std::unordered_set<std::int64_t> seen;
        std::erase_if(out, [&](const TransactionMatch& m) { return !seen.insert(m.journal_entry_id).second; });
    }
    if (out.size() > kMaxMatches) out.resize(kMaxMatches);
    return out;
}

Result<std::vector<TransactionMatch>> find_transaction_matches(db::Database& db, std::int64_t transaction_id) {
    const BankTransaction t = TRY(load_bank_transaction(db, transaction_id));
    const MatchTarget target{transaction_id, t.transaction_date, t.description, t.amount};
    auto g = db.lock();
    // The money moved through the bank account's own ledger account: only
    // its lines record it. An entry that never touched that account (a
    // bill's payable) is no match, however well its amount agrees.
    const std::optional<std::int64_t> ledger_account = TRY(g->query_optional(
        "SELECT a.id FROM bank_accounts ba JOIN accounts a ON a.id = ba.ledger_account_id WHERE ba.id = ?1",
        [](const db::Row& r) { return r.get<std::int64_t>(0); }, t.bank_account_id));
    // Every line (on that account, when there is one) of every unclaimed
    // entry in the week either side, nearest first; a date that is no date
    // gives no window and so no rows.
    sql::FilteredQuery q(
        "SELECT je.id AS journal_entry_id, je.entry_date, je.description, jel.debit_amount, jel.credit_amount "
        "FROM journal_entries je JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id "
        "WHERE je.entry_date BETWEEN date(?1, '-7 days') AND date(?1, '+7 days') AND je.is_posted = 1");
    q.bind(t.transaction_date);
    // "+": the week of entries is the range read, never every line of the
    // account.
    if (ledger_account) q.add(" AND +jel.account_id = ?", *ledger_account);
    q.append(" AND NOT EXISTS (SELECT 1 FROM bank_transactions bt WHERE bt.matched_journal_entry_id = je.id) "
             "ORDER BY ABS(julianday(je.entry_date) - julianday(?1)), je.id, jel.id");
    auto candidates = TRY(q.all(g.connection(), db::read_record<MatchCandidate>));
    return best_matches(target, candidates, ledger_account.has_value());
}

}  // namespace corvanta::banking
