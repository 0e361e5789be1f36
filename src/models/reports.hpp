/*
 * Holds the report data as plain structs and, for each one except GeneralLedgerPage, a
 * RecordTraits specialization that lists its keys with pointers to the members. A report is put
 * together from the inside out: rows go into vectors, while totals and balances are separate
 * members that the filling code has to set, since no struct here computes anything. Nested rows
 * have traits of their own, so a report lists only its vector and not the columns inside it.
 * ReportRecords gathers the described types, so a new record needs its struct, its traits and a
 * place in that list.
 */
#pragma once
// Records of the ledger reports: the profit and loss statement, the balance
// sheet, the trial balance report, the general ledger and the cash-flow
// statement. They are only written, as the replies of the report commands.
#include "core/money.hpp"
#include "core/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// One account on a statement, its balance on its normal side.
struct BalanceLine {
    // Text rather than a number, so leading zeros survive; the price is that plain comparison goes
    // by character and puts "1000" before "200".
    std::string account_number;
    std::string account_name;
    // Positive when the account stands on its usual side: a revenue account with 500.00 credited
    // and 20.00 debited shows 480.00, not -480.00.
    Money balance;
};

struct ProfitLossReport {
    std::string start_date;
    std::string end_date;
    std::vector<BalanceLine> revenue;
    Money total_revenue;
    std::vector<BalanceLine> expenses;
    Money total_expenses;
    // Kept beside the two totals and not derived from them here, so all three must be set
    // together: revenue of 1000.00 and expenses of 400.00 go with 600.00.
    Money net_income;
};

// Has one date where the profit and loss statement has two, because it gives balances at a moment
// and not movements over a range.
struct BalanceSheetReport {
    std::string as_of_date;
    std::vector<BalanceLine> assets;
    Money total_assets;
    std::vector<BalanceLine> liabilities;
    Money total_liabilities;
    std::vector<BalanceLine> equity;
    // No member says whether the sheet balances; a reader compares total_assets with
    // total_liabilities plus total_equity, such as 900.00 against 300.00 and 600.00.
    Money total_equity;
};

// Names the account type on the row because the accounts of all types share one vector; the two
// statements above tell them apart by the vector they are in.
struct TrialBalanceReportRow {
    std::string account_number;
    std::string account_name;
    std::string account_type;
    // Debit and credit are two columns, not one signed amount, so that each can be added up to its
    // own total.
    Money debit_balance;
    Money credit_balance;
};

struct TrialBalanceReport {
    std::string as_of_date;
    std::vector<TrialBalanceReportRow> accounts;
    // The two totals are kept apart so that a reader can compare them; in a ledger in balance they
    // are equal.
    Money total_debits;
    Money total_credits;
};

struct GeneralLedgerEntry {
    std::string entry_date;
    std::string entry_number;
    // Absent means the entry has no description, which stays distinct from an empty one.
    std::optional<std::string> description;
    Money debit;
    Money credit;
    // The balance after this line, so the order of the entries matters: sorting them again would
    // leave each figure beside the wrong predecessor.
    Money running_balance;
};

// One account's stretch of the ledger. The opening balance is a member of its own because it comes
// from before the first entry and cannot be read off the entries.
struct GeneralLedgerAccount {
    std::string account_number;
    std::string account_name;
    Money opening_balance;
    std::vector<GeneralLedgerEntry> entries;
    Money closing_balance;
};

struct GeneralLedgerReport {
    std::string start_date;
    std::string end_date;
    std::vector<GeneralLedgerAccount> accounts;
    // Lines of the whole range over the listed accounts, whatever the page.
    std::int64_t total_lines = 0;
};

// Which lines of the general ledger to send: all of them, or one page of
// the lines numbered in report order.
struct GeneralLedgerPage {
    std::int64_t page = 1;
    std::int64_t per_page = 0;  // 0: the whole report
};

// With no member for the direction, the sign of the amount has to tell money coming in from money
// going out.
struct CashFlowLine {
    std::string description;
    Money amount;
};

struct CashFlowStatement {
    std::string start_date;
    std::string end_date;
    std::vector<CashFlowLine> operating_activities;
    Money total_operating;
    std::vector<CashFlowLine> investing_activities;
    Money total_investing;
    std::vector<CashFlowLine> financing_activities;
    Money total_financing;
    // The sum of the three activity totals: 500.00 operating, -200.00 investing and 100.00
    // financing give 400.00.
    Money net_cash_change;
    Money beginning_cash;
    // Beginning cash plus the net change, so 1000.00 and 400.00 give 1400.00. The struct does not
    // enforce this; a change to one figure must be carried to the others.
    Money ending_cash;
};

}  // namespace corvanta

namespace corvanta::json {

// An explicit specialization has to be declared before anything instantiates RecordTraits for the
// type, which is why the row types come before the reports that hold them.
template <>
struct RecordTraits<BalanceLine> {
    // Written by hand, so renaming the struct does not change this text.
    static constexpr std::string_view name = "BalanceLine";
    static const auto& fields() {
        // Built on the first call and kept until the program ends. C++ makes the initialization of
        // a local static thread-safe, so callers need no lock.
        static const auto f =
            make_fields(field("account_number", &BalanceLine::account_number),
                        field("account_name", &BalanceLine::account_name), field("balance", &BalanceLine::balance));
        return f;
    }
};

template <>
struct RecordTraits<ProfitLossReport> {
    static constexpr std::string_view name = "ProfitLossReport";
    static const auto& fields() {
        static const auto f = make_fields(
            field("start_date", &ProfitLossReport::start_date), field("end_date", &ProfitLossReport::end_date),
            field("revenue", &ProfitLossReport::revenue), field("total_revenue", &ProfitLossReport::total_revenue),
            field("expenses", &ProfitLossReport::expenses), field("total_expenses", &ProfitLossReport::total_expenses),
            field("net_income", &ProfitLossReport::net_income));
        return f;
    }
};

template <>
struct RecordTraits<BalanceSheetReport> {
    static constexpr std::string_view name = "BalanceSheetReport";
    static const auto& fields() {
        static const auto f = make_fields(
            field("as_of_date", &BalanceSheetReport::as_of_date), field("assets", &BalanceSheetReport::assets),
            field("total_assets", &BalanceSheetReport::total_assets),
            field("liabilities", &BalanceSheetReport::liabilities),
            field("total_liabilities", &BalanceSheetReport::total_liabilities),
            field("equity", &BalanceSheetReport::equity), field("total_equity", &BalanceSheetReport::total_equity));
        return f;
    }
};

template <>
struct RecordTraits<TrialBalanceReportRow> {
    static constexpr std::string_view name = "TrialBalanceReportRow";
    static const auto& fields() {
        static const auto f = make_fields(field("account_number", &TrialBalanceReportRow::account_number),
                                          field("account_name", &TrialBalanceReportRow::account_name),
                                          field("account_type", &TrialBalanceReportRow::account_type),
                                          field("debit_balance", &TrialBalanceReportRow::debit_balance),
                                          field("credit_balance", &TrialBalanceReportRow::credit_balance));
        return f;
    }
};

template <>
struct RecordTraits<TrialBalanceReport> {
    static constexpr std::string_view name = "TrialBalanceReport";
    static const auto& fields() {
        static const auto f = make_fields(field("as_of_date", &TrialBalanceReport::as_of_date),
                                          field("accounts", &TrialBalanceReport::accounts),
                                          field("total_debits", &TrialBalanceReport::total_debits),
                                          field("total_credits", &TrialBalanceReport::total_credits));
        return f;
    }
};

template <>
struct RecordTraits<GeneralLedgerEntry> {
    static constexpr std::string_view name = "GeneralLedgerEntry";
    static const auto& fields() {
        static const auto f =
            make_fields(field("entry_date", &GeneralLedgerEntry::entry_date),
                        field("entry_number", &GeneralLedgerEntry::entry_number),
                        field("description", &GeneralLedgerEntry::description),
                        field("debit", &GeneralLedgerEntry::debit), field("credit", &GeneralLedgerEntry::credit),
                        field("running_balance", &GeneralLedgerEntry::running_balance));
        return f;
    }
};

template <>
struct RecordTraits<GeneralLedgerAccount> {
    static constexpr std::string_view name = "GeneralLedgerAccount";
    static const auto& fields() {
        static const auto f = make_fields(field("account_number", &GeneralLedgerAccount::account_number),
                                          field("account_name", &GeneralLedgerAccount::account_name),
                                          field("opening_balance", &GeneralLedgerAccount::opening_balance),
                                          field("entries", &GeneralLedgerAccount::entries),
                                          field("closing_balance", &GeneralLedgerAccount::closing_balance));
        return f;
    }
};

// A member added to the struct but not listed here still compiles, yet stays invisible to code
// that goes through fields().
template <>
struct RecordTraits<GeneralLedgerReport> {
    static constexpr std::string_view name = "GeneralLedgerReport";
    static const auto& fields() {
        static const auto f = make_fields(
            field("start_date", &GeneralLedgerReport::start_date), field("end_date", &GeneralLedgerReport::end_date),
            field("accounts", &GeneralLedgerReport::accounts), field("total_lines", &GeneralLedgerReport::total_lines));
        return f;
    }
};

template <>
struct RecordTraits<CashFlowLine> {
    static constexpr std::string_view name = "CashFlowLine";
    static const auto& fields() {
        static const auto f =
            make_fields(field("description", &CashFlowLine::description), field("amount", &CashFlowLine::amount));
        return f;
    }
};

template <>
struct RecordTraits<CashFlowStatement> {
    static constexpr std::string_view name = "CashFlowStatement";
    static const auto& fields() {
        static const auto f = make_fields(field("start_date", &CashFlowStatement::start_date),
                                          field("end_date", &CashFlowStatement::end_date),
                                          field("operating_activities", &CashFlowStatement::operating_activities),
                                          field("total_operating", &CashFlowStatement::total_operating),
                                          field("investing_activities", &CashFlowStatement::investing_activities),
                                          field("total_investing", &CashFlowStatement::total_investing),
                                          field("financing_activities", &CashFlowStatement::financing_activities),
                                          field("total_financing", &CashFlowStatement::total_financing),
                                          field("net_cash_change", &CashFlowStatement::net_cash_change),
                                          field("beginning_cash", &CashFlowStatement::beginning_cash),
                                          field("ending_cash", &CashFlowStatement::ending_cash));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using ReportRecords =
    json::RecordList<BalanceLine, ProfitLossReport, BalanceSheetReport, TrialBalanceReportRow, TrialBalanceReport,
                     GeneralLedgerEntry, GeneralLedgerAccount, GeneralLedgerReport, CashFlowLine, CashFlowStatement>;
}  // namespace corvanta
