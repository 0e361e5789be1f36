/*
 * Plain data structures carry banking values between the database, the statement parsers and the
 * user interface, and hold no logic of their own. Each is paired with a RecordTraits
 * specialisation whose fields() table ties a text key to a member, and BankingRecords at the end
 * gathers them for the list of all domains. A statement passes through as ParsedBankFile with its
 * ParsedTransaction rows, is stored as BankTransaction rows and is answered with a
 * BankImportResult. A new member needs a line in its structure and one in its table; a new
 * structure also needs a place in BankingRecords.
 */
#pragma once
// Records of banking: bank accounts linked to ledger accounts, their
// transactions with the list filter, a bank statement as the file parsers
// read it, the import's answer, proposed matches and the reconciliation
// summary.
#include "core/record.hpp"
#include "models/enums.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// Optional members can be absent, which differs from an empty text or a zero. The others have a
// value at all times, if only their initial one.
struct BankAccount {
    // Absent while the account has not been stored and so has no id yet.
    std::optional<std::int64_t> id;
    std::string name;
    std::optional<std::string> institution_name;
    BankAccountType account_type = BankAccountType::checking;
    std::optional<std::string> account_number_last4;  // for reference only; not checked
    // The ledger account this bank account is linked to. It is not optional, so 0 stands for a
    // link that was never filled in.
    std::int64_t ledger_account_id = 0;
    Money current_balance;  // as entered, or as the bank feed last reported
    // Set by imports and feed syncs only; ignored on input like the rest below.
    std::optional<std::string> last_synced_at;
    bool is_active = true;  // false once deleted: accounts are never removed
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    // This and the number below describe the linked ledger account, not the bank account; their
    // table entries are marked joined().
    std::optional<std::string> ledger_account_name;
    std::optional<std::string> ledger_account_number;
};

// Only written: the commands never read one back from the page.
struct BankTransaction {
    std::optional<std::int64_t> id;
    // The owning BankAccount; 0 until it is filled in.
    std::int64_t bank_account_id = 0;
    std::optional<std::string> transaction_id;  // the source's own id; duplicates are skipped by it
    // Required text, unlike post_date below, which a source may leave out.
    std::string transaction_date;
    std::optional<std::string> post_date;
    std::string description;
    // Held apart from description, so the two texts can differ without one overwriting the other.
    std::optional<std::string> original_description;
    Money amount;  // signed: positive is money in
    std::optional<std::string> transaction_type;
    std::optional<std::string> category;
    std::optional<std::string> check_number;
    std::optional<std::string> memo;
    std::optional<std::string> payee;
    // A new record starts unreconciled, the same value that unknown stored text falls back to in
    // from_stored.
    ReconciliationStatus reconciliation_status = ReconciliationStatus::unreconciled;
    // Absent when no journal entry is matched, so there is no need for a special id such as 0.
    std::optional<std::int64_t> matched_journal_entry_id;
    std::optional<std::string> reconciled_at;
    std::optional<std::string> reconciled_by;  // nothing writes it
    std::optional<std::string> import_batch_id;
    std::optional<std::string> created_at;
    // This name and the entry number below belong to other records, the bank account and the
    // matched journal entry; their table entries are marked joined().
    std::optional<std::string> bank_account_name;
    std::optional<std::string> matched_entry_number;
};

// Each criterion is optional, so one left out can be told from one set to zero or to an empty
// text: a min_amount of 0 is a bound, a missing one is not.
struct BankTransactionFilter {
    std::optional<std::int64_t> bank_account_id;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    std::optional<std::string> reconciliation_status;  // any text; compared as stored
    // Both bounds are plain doubles, while the amounts they concern are Money. As amounts are
    // signed, money out lies below zero: a payment of 50 is -50.
    std::optional<double> min_amount;
    std::optional<double> max_amount;
    std::optional<std::string> search;  // LIKE pattern body: % and _ stay wildcards
    // Has no default here, so the code that runs the query must choose a page when this is absent.
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;  // 100 when absent
};

// One transaction of a parsed statement, before it is stored.
struct ParsedTransaction {
    std::optional<std::string> transaction_id;  // OFX FITID; duplicates are recognised by it
    std::string date;                           // "YYYY-MM-DD", or the source text when unconvertible
    std::string description;                    // "Unknown" when the source has none
    Money amount;  // signed: positive is money in
    std::optional<std::string> transaction_type;
    std::optional<std::string> check_number;
    std::optional<std::string> memo;
};

// The account details and the date range are optional because a source may not state them; the
// transactions are a plain list that is empty when none were read.
struct ParsedBankFile {
    std::optional<std::string> account_id;
    std::optional<std::string> account_type;
    std::optional<std::string> institution_name;
    // Text like the dates of the transactions, with no check of its form in this structure.
    std::optional<std::string> start_date;
    std::optional<std::string> end_date;
    std::vector<ParsedTransaction> transactions;
    // Shown before anything is imported: a file cut short among others.
    std::optional<std::string> warning;
};

// The counts are 64-bit and start at zero, so a default-made result already describes an import
// that stored nothing.
struct BankImportResult {
    std::int64_t total_transactions = 0;
    std::int64_t imported = 0;
    std::int64_t duplicates_skipped = 0;
    // An import is all or nothing, so a failure fails the call: always empty.
    std::vector<std::string> errors;
    // Names the batch as a whole, as BankTransaction::import_batch_id does on a single row.
    std::string batch_id;
};

// One journal entry proposed for a bank transaction.
struct TransactionMatch {
    // A record holds a single pair of ids, so two candidate entries for the same bank transaction
    // take two records.
    std::int64_t bank_transaction_id = 0;
    std::int64_t journal_entry_id = 0;
    // Starts at 0, no confidence. The type sets no upper limit; the range is up to the code that
    // scores.
    double confidence_score = 0;
    std::vector<std::string> match_reasons;  // amount, date, description, in that order
};

// Counts of transactions by reconciliation status, with zeros as the valid answer for an empty
// set. They are 32-bit, unlike those of BankImportResult.
struct ReconciliationSummary {
    std::int32_t total = 0;
    std::int32_t unreconciled = 0;
    std::int32_t matched = 0;
    std::int32_t reconciled = 0;
    std::int32_t excluded = 0;
    // The only sum of money here: it goes with the unreconciled count, and the other states have a
    // count alone.
    Money unreconciled_amount;
};

}  // namespace corvanta

namespace corvanta::json {

// The keys are what the outside sees, so renaming one changes the exchanged format even if the
// member keeps its name. The true passed for is_active repeats the initial value in the structure;
// keep the two in step.
template <>
struct RecordTraits<BankAccount> {
    static constexpr std::string_view name = "BankAccount";
    static const auto& fields() {
        // Built on the first call and kept for the life of the program, which is why a reference
        // can be returned. The language makes this first call safe between threads.
        static const auto f = make_fields(
            field("id", &BankAccount::id), field("name", &BankAccount::name),
            field("institution_name", &BankAccount::institution_name),
            field("account_type", &BankAccount::account_type),
            field("account_number_last4", &BankAccount::account_number_last4),
            field("ledger_account_id", &BankAccount::ledger_account_id),
            field("current_balance", &BankAccount::current_balance),
            field("last_synced_at", &BankAccount::last_synced_at), field("is_active", &BankAccount::is_active, true),
            field("created_at", &BankAccount::created_at), field("updated_at", &BankAccount::updated_at),
            field("ledger_account_name", &BankAccount::ledger_account_name).joined(),
            field("ledger_account_number", &BankAccount::ledger_account_number).joined());
        return f;
    }
};

// Keys equal the member names throughout. The last two entries are marked joined(), as their
// values come from the bank account and the journal entry rather than from the transaction.
template <>
struct RecordTraits<BankTransaction> {
    static constexpr std::string_view name = "BankTransaction";
    static const auto& fields() {
        static const auto f = make_fields(
            field("id", &BankTransaction::id), field("bank_account_id", &BankTransaction::bank_account_id),
            field("transaction_id", &BankTransaction::transaction_id),
            field("transaction_date", &BankTransaction::transaction_date),
            field("post_date", &BankTransaction::post_date), field("description", &BankTransaction::description),
            field("original_description", &BankTransaction::original_description),
            field("amount", &BankTransaction::amount), field("transaction_type", &BankTransaction::transaction_type),
            field("category", &BankTransaction::category), field("check_number", &BankTransaction::check_number),
            field("memo", &BankTransaction::memo), field("payee", &BankTransaction::payee),
            field("reconciliation_status", &BankTransaction::reconciliation_status),
            field("matched_journal_entry_id", &BankTransaction::matched_journal_entry_id),
            field("reconciled_at", &BankTransaction::reconciled_at),
            field("reconciled_by", &BankTransaction::reconciled_by),
            field("import_batch_id", &BankTransaction::import_batch_id),
            field("created_at", &BankTransaction::created_at),
            field("bank_account_name", &BankTransaction::bank_account_name).joined(),
            field("matched_entry_number", &BankTransaction::matched_entry_number).joined());
        return f;
    }
};

// A criterion missing from this table would have no key, so a caller could not set it by name.
template <>
struct RecordTraits<BankTransactionFilter> {
    static constexpr std::string_view name = "BankTransactionFilter";
    static const auto& fields() {
        static const auto f = make_fields(
            field("bank_account_id", &BankTransactionFilter::bank_account_id),
            field("date_from", &BankTransactionFilter::date_from), field("date_to", &BankTransactionFilter::date_to),
            field("reconciliation_status", &BankTransactionFilter::reconciliation_status),
            field("min_amount", &BankTransactionFilter::min_amount),
            field("max_amount", &BankTransactionFilter::max_amount), field("search", &BankTransactionFilter::search),
            field("page", &BankTransactionFilter::page), field("per_page", &BankTransactionFilter::per_page));
        return f;
    }
};

// Stands ahead of the table for ParsedBankFile, which holds a list of these: a specialisation must
// be declared before the first use that would instantiate it.
template <>
struct RecordTraits<ParsedTransaction> {
    static constexpr std::string_view name = "ParsedTransaction";
    static const auto& fields() {
        static const auto f = make_fields(
            field("transaction_id", &ParsedTransaction::transaction_id), field("date", &ParsedTransaction::date),
            field("description", &ParsedTransaction::description), field("amount", &ParsedTransaction::amount),
            field("transaction_type", &ParsedTransaction::transaction_type),
            field("check_number", &ParsedTransaction::check_number), field("memo", &ParsedTransaction::memo));
        return f;
    }
};

// The transactions entry nests whole records, so a change to the ParsedTransaction table also
// changes what a parsed file looks like.
template <>
struct RecordTraits<ParsedBankFile> {
    static constexpr std::string_view name = "ParsedBankFile";
    static const auto& fields() {
        static const auto f = make_fields(
            field("account_id", &ParsedBankFile::account_id), field("account_type", &ParsedBankFile::account_type),
            field("institution_name", &ParsedBankFile::institution_name),
            field("start_date", &ParsedBankFile::start_date), field("end_date", &ParsedBankFile::end_date),
            field("transactions", &ParsedBankFile::transactions), field("warning", &ParsedBankFile::warning));
        return f;
    }
};

// The errors list keeps its key although it stays empty, so readers of the result still find the
// field.
template <>
struct RecordTraits<BankImportResult> {
    static constexpr std::string_view name = "BankImportResult";
    static const auto& fields() {
        static const auto f =
            make_fields(field("total_transactions", &BankImportResult::total_transactions),
                        field("imported", &BankImportResult::imported),
                        field("duplicates_skipped", &BankImportResult::duplicates_skipped),
                        field("errors", &BankImportResult::errors), field("batch_id", &BankImportResult::batch_id));
        return f;
    }
};

// The reasons are a list of texts, and their order in the vector carries meaning, so it must be
// kept.
template <>
struct RecordTraits<TransactionMatch> {
    static constexpr std::string_view name = "TransactionMatch";
    static const auto& fields() {
        static const auto f = make_fields(field("bank_transaction_id", &TransactionMatch::bank_transaction_id),
                                          field("journal_entry_id", &TransactionMatch::journal_entry_id),
                                          field("confidence_score", &TransactionMatch::confidence_score),
                                          field("match_reasons", &TransactionMatch::match_reasons));
        return f;
    }
};

// Ties each count to its own key; the members share one type, so a swapped pair would compile and
// show the wrong figures.
template <>
struct RecordTraits<ReconciliationSummary> {
    static constexpr std::string_view name = "ReconciliationSummary";
    static const auto& fields() {
        static const auto f = make_fields(
            field("total", &ReconciliationSummary::total), field("unreconciled", &ReconciliationSummary::unreconciled),
            field("matched", &ReconciliationSummary::matched), field("reconciled", &ReconciliationSummary::reconciled),
            field("excluded", &ReconciliationSummary::excluded),
            field("unreconciled_amount", &ReconciliationSummary::unreconciled_amount));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using BankingRecords = json::RecordList<BankAccount, BankTransaction, BankTransactionFilter, ParsedTransaction,
                                        ParsedBankFile, BankImportResult, TransactionMatch, ReconciliationSummary>;
}  // namespace corvanta
