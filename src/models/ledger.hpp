/*
 * Models ledger data as plain value structs and gives each a RecordTraits field table for generic
 * record code. Accounts, types, entries and lines refer to one another by id number, which the
 * structs do not check, while a journal entry owns its lines and a trial balance owns its rows by
 * value. Totals, balances and flags are ordinary members that whoever fills the record must keep
 * in step. The tables also carry defaults for some fields and mark those that come from a related
 * record as joined.
 */
#pragma once
// Records of the general ledger: accounts, account types, journal entries
// with their lines, the journal filter and the trial balance; and the pay
// run in the shape the ledger books it.
#include "core/record.hpp"
#include "models/enums.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

struct Account {
    std::optional<std::int64_t> id;
    std::string account_number;
    std::string name;
    // Refers to AccountType::id. The 0 is only a starting value; unlike the parent below, the type
    // has no way to say "none".
    std::int64_t account_type_id = 0;
    // Absent for an account without a parent. The account tree exists only through these numbers;
    // an account holds no list of its children.
    std::optional<std::int64_t> parent_account_id;
    std::optional<std::string> description;
    bool is_system_account = false;
    bool is_active = true;
    // Sum of debit minus credit over every line posted to the account.
    Money current_balance;
    // This and the next two members mirror name, category and normal_balance of AccountType. They
    // are optional so that an account can be held without them, and account_type_id remains the
    // actual link.
    std::optional<std::string> account_type_name;
    std::optional<std::string> category;
    // Does not affect the sign of current_balance: debits of 200 and credits of 500 give -300
    // whatever stands here.
    std::optional<std::string> normal_balance;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct AccountType {
    std::int64_t id = 0;
    std::string name;
    std::string category;
    std::string normal_balance;
};

struct JournalEntryLine {
    std::optional<std::int64_t> id;
    // Optional so that a line can sit in JournalEntry::lines before its entry has an id.
    std::optional<std::int64_t> journal_entry_id;
    std::int64_t account_id = 0;
    std::optional<std::string> description;
    // Two separate amounts instead of one signed one. A line adds debit minus credit to its
    // account's balance, so a debit of 0 and a credit of 75 lowers it by 75.
    Money debit_amount;
    Money credit_amount;
    // An explicit position, independent of the index in JournalEntry::lines. Lines built without
    // setting it all share 0.
    std::int32_t line_order = 0;
    // Filled only when lines are read.
    std::optional<std::string> account_number;
    std::optional<std::string> account_name;
};

struct JournalEntry {
    std::optional<std::int64_t> id;
    std::string entry_number;
    std::string entry_date;
    std::optional<std::string> description;
    // Names the kind of source and source_id the number within it, so the id means little without
    // this text. An entry with no source leaves both absent.
    std::optional<std::string> source_type;
    std::optional<std::int64_t> source_id;
    // A new entry starts unposted. Setting this does not fill posted_at or posted_by, which are
    // separate members.
    bool is_posted = false;
    bool is_adjusting = false;
    bool is_closing = false;
    std::optional<std::string> posted_at;
    std::optional<std::string> posted_by;
    // Held by value, so copying an entry copies its lines. Double-entry bookkeeping needs equal
    // debits and credits, such as one debit of 100 against credits of 60 and 40; the struct itself
    // accepts any lines.
    std::vector<JournalEntryLine> lines;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct JournalEntryFilter {
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    // Has three states: absent, true and false. Test has_value() and the value separately, because
    // the optional itself converts to true even when it holds false.
    std::optional<bool> is_posted;
    std::optional<std::string> source_type;
    // Neither page nor per_page has a default or a range here, so the code that reads the filter
    // has to settle both.
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

struct TrialBalanceEntry {
    std::string account_number;
    std::string account_name;
    // Two columns, unlike the single signed Account::current_balance, which is why TrialBalance
    // carries a total for each.
    Money debit_balance;
    Money credit_balance;
};

struct TrialBalance {
    std::string as_of_date;
    std::vector<TrialBalanceEntry> entries;
    Money total_debits;
    Money total_credits;
    // True fits an empty balance, whose totals are equal. It is not recomputed: with totals of 500
    // and 480 it stays true until assigned, so set it after the totals are final.
    bool is_balanced = true;
};

// ---- documents as the posting service reads them ------------------------
// Payroll owns the full record; this carries what the ledger books from a
// pay run. Bills and their payments are the purchase records
// (models/purchases.hpp).

}  // namespace corvanta

namespace corvanta::json {

template <>
struct RecordTraits<Account> {
    static constexpr std::string_view name = "Account";
    static const auto& fields() {
        // The third argument of a field is its default and repeats the member's starting value,
        // true for is_active for instance; change the two together. The joined fields are the ones
        // that belong to the account's type.
        static const auto f = make_fields(
            field("id", &Account::id), field("account_number", &Account::account_number), field("name", &Account::name),
            field("account_type_id", &Account::account_type_id),
            field("parent_account_id", &Account::parent_account_id), field("description", &Account::description),
            field("is_system_account", &Account::is_system_account, false),
            field("is_active", &Account::is_active, true), field("current_balance", &Account::current_balance, Money{}),
            field("account_type_name", &Account::account_type_name).joined(),
            field("category", &Account::category).joined(), field("normal_balance", &Account::normal_balance).joined(),
            field("created_at", &Account::created_at), field("updated_at", &Account::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<AccountType> {
    static constexpr std::string_view name = "AccountType";
    static const auto& fields() {
        static const auto f = make_fields(field("id", &AccountType::id), field("name", &AccountType::name),
                                          field("category", &AccountType::category),
                                          field("normal_balance", &AccountType::normal_balance));
        return f;
    }
};

template <>
struct RecordTraits<JournalEntryLine> {
    static constexpr std::string_view name = "JournalEntryLine";
    static const auto& fields() {
        // The amounts and line_order have defaults, but account_id has none. The number and name
        // of the account are joined, since the line itself keeps only the id.
        static const auto f = make_fields(
            field("id", &JournalEntryLine::id), field("journal_entry_id", &JournalEntryLine::journal_entry_id),
            field("account_id", &JournalEntryLine::account_id), field("description", &JournalEntryLine::description),
            field("debit_amount", &JournalEntryLine::debit_amount, Money{}),
            field("credit_amount", &JournalEntryLine::credit_amount, Money{}),
            field("line_order", &JournalEntryLine::line_order, 0),
            field("account_number", &JournalEntryLine::account_number).joined(),
            field("account_name", &JournalEntryLine::account_name).joined());
        return f;
    }
};

template <>
struct RecordTraits<JournalEntry> {
    static constexpr std::string_view name = "JournalEntry";
    static const auto& fields() {
        // The lines field nests another record type, so the traits of JournalEntryLine stand
        // above: a specialization must be declared before a use that would instantiate the general
        // template. Its default is an empty list.
        static const auto f = make_fields(
            field("id", &JournalEntry::id), field("entry_number", &JournalEntry::entry_number),
            field("entry_date", &JournalEntry::entry_date), field("description", &JournalEntry::description),
            field("source_type", &JournalEntry::source_type), field("source_id", &JournalEntry::source_id),
            field("is_posted", &JournalEntry::is_posted, false),
            field("is_adjusting", &JournalEntry::is_adjusting, false),
            field("is_closing", &JournalEntry::is_closing, false), field("posted_at", &JournalEntry::posted_at),
            field("posted_by", &JournalEntry::posted_by),
            field("lines", &JournalEntry::lines, std::vector<JournalEntryLine>{}),
            field("created_at", &JournalEntry::created_at), field("updated_at", &JournalEntry::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<JournalEntryFilter> {
    static constexpr std::string_view name = "JournalEntryFilter";
    static const auto& fields() {
        // No defaults are given, as each member is optional and absence already has a meaning of
        // its own.
        static const auto f = make_fields(
            field("date_from", &JournalEntryFilter::date_from), field("date_to", &JournalEntryFilter::date_to),
            field("is_posted", &JournalEntryFilter::is_posted), field("source_type", &JournalEntryFilter::source_type),
            field("page", &JournalEntryFilter::page), field("per_page", &JournalEntryFilter::per_page));
        return f;
    }
};

template <>
struct RecordTraits<TrialBalanceEntry> {
    static constexpr std::string_view name = "TrialBalanceEntry";
    static const auto& fields() {
        static const auto f = make_fields(field("account_number", &TrialBalanceEntry::account_number),
                                          field("account_name", &TrialBalanceEntry::account_name),
                                          field("debit_balance", &TrialBalanceEntry::debit_balance),
                                          field("credit_balance", &TrialBalanceEntry::credit_balance));
        return f;
    }
};

template <>
struct RecordTraits<TrialBalance> {
    static constexpr std::string_view name = "TrialBalance";
    static const auto& fields() {
        // Nests TrialBalanceEntry, whose traits come first for the same reason as with journal
        // lines. Unlike the flags of JournalEntry, is_balanced is listed without a default.
        static const auto f = make_fields(
            field("as_of_date", &TrialBalance::as_of_date), field("entries", &TrialBalance::entries),
            field("total_debits", &TrialBalance::total_debits), field("total_credits", &TrialBalance::total_credits),
            field("is_balanced", &TrialBalance::is_balanced));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using LedgerRecords = json::RecordList<Account, AccountType, JournalEntryLine, JournalEntry, JournalEntryFilter,
                                       TrialBalanceEntry, TrialBalance>;
}  // namespace corvanta
