// The financial reports.
#include "commands/registry.hpp"
#include "core/dates.hpp"
#include "db/connection.hpp"
#include "services/common/validators.hpp"
#include "services/purchases/vendor_service.hpp"
#include "services/reports/aging.hpp"
#include "services/reports/dashboard.hpp"
#include "services/reports/financial_statements.hpp"
#include "services/reports/general_ledger.hpp"
#include "services/reports/party.hpp"

namespace corvanta::commands {

namespace {

// The general ledger written as its lines are read: a whole year of a busy
// account is hundreds of thousands of lines, which as records first took
// as much memory again as their text, and a third of the time.
class LedgerText final : public reports::GeneralLedgerSink {
public:
    // First call of the sequence: begin, then for each account begin_account, its lines and
    // end_account, and last end. Lines counts the entries to come and serves only to size the
    // buffer.
    Status begin(const GeneralLedgerReport& head, std::int64_t lines) override {
        // Kept as a copy because end() needs the same record to close it, and by then the caller's
        // reference may be gone.
        head_ = head;
        // A line's text is 160 bytes or so: the buffer is sized once
        // instead of growing by doubling, each time copied whole.
        w_.out().reserve(static_cast<std::size_t>(lines) * 176 + 512);
        // The record stays open at its accounts, which the following calls write one by one. The
        // close in end() must name the same member.
        json::write_record_open(w_, head_, &GeneralLedgerReport::accounts);
        return {};
    }
    Status begin_account(const GeneralLedgerAccount& account) override {
        // Replaces the account before it, so only one account is held at a time and end_account()
        // has to come before the next begin_account().
        account_ = account;
        json::write_record_open(w_, account_, &GeneralLedgerAccount::entries);
        return {};
    }
    // Writes the entry straight into the open account and keeps no copy, which is why memory holds
    // the text but not the records.
    Status line(const GeneralLedgerEntry& line) override {
        json::write(w_, line);
        return {};
    }
    // Closes the account opened last, using the copy that begin_account() stored.
    Status end_account() override {
        json::write_record_close(w_, account_, &GeneralLedgerAccount::entries);
        return {};
    }
    Status end() override {
        json::write_record_close(w_, head_, &GeneralLedgerReport::accounts);
        return {};
    }
    // Hands over the finished text. Before end() has run, that text is still an unclosed record.
    RawJson take() { return RawJson{w_.take()}; }

private:
    // Holds all the text written so far; the two records below are kept only so that their closing
    // halves can be written.
    json::Writer w_;
    GeneralLedgerReport head_;
    GeneralLedgerAccount account_;
};

// The label of a report's one day.
constexpr const char* kAsOf = "As of date";

}  // namespace

// Adds the report commands to the caller's table. Commands with a period or an as-of date check it
// before calling the report, and a failed check becomes the reply. Their lambdas spell out the
// return type because they can leave at the check or with the report.
void register_report_commands(CommandTable& t) {
    using db::Database;
    using std::string;
    const auto db = state<Database>("db");

    t.add(command(
        "get_profit_loss", Mode::Async,
        [](Database& d, string start, string end) -> Result<ProfitLossReport> {
            TRY(common::validate_period(start, end));
            return reports::profit_loss(d, start, end);
        },
        db, arg<string>("startDate"), arg<string>("endDate")));
    t.add(command(
        "get_balance_sheet", Mode::Async,
        [](Database& d, string as_of) -> Result<BalanceSheetReport> {
            // The label tells the validator what to call the date; the four reports that cover a
            // single day share it.
            TRY(common::validate_date(as_of, kAsOf));
            return reports::balance_sheet(d, as_of);
        },
        db, arg<string>("asOfDate")));
    t.add(command(
        "get_trial_balance_report", Mode::Async,
        [](Database& d, string as_of) -> Result<TrialBalanceReport> {
            TRY(common::validate_date(as_of, kAsOf));
            return reports::trial_balance_report(d, as_of);
        },
        db, arg<string>("asOfDate")));
    // Replies with RawJson and not with a GeneralLedgerReport, since the text is already written
    // when the ledger has been read. Account, page and perPage may each be missing and are then
    // passed on as nullopt.
    t.add(command(
        "get_general_ledger", Mode::Async,
        [](Database& d, string start, string end, std::optional<std::int64_t> account, std::optional<std::int32_t> page,
           std::optional<std::int32_t> per_page) -> Result<RawJson> {
            TRY(common::validate_period(start, end));
            // Page and perPage are resolved together into one value, and a refusal here ends the
            // command before any text is started.
            auto p = TRY(reports::general_ledger_page(page, per_page));
            LedgerText text;
            // If reading fails halfway, TRY returns the error and the half-written text is dropped
            // with its local object, so no unclosed record reaches the caller.
            TRY(reports::general_ledger_each(d, start, end, account, p, text));
            return text.take();
        },
        db, arg<string>("startDate"), arg<string>("endDate"), opt_arg<std::int64_t>("accountId"),
        opt_arg<std::int32_t>("page"), opt_arg<std::int32_t>("perPage")));
    t.add(command(
        "get_cash_flow", Mode::Async,
        [](Database& d, string start, string end) -> Result<CashFlowStatement> {
            TRY(common::validate_period(start, end));
            return reports::cash_flow(d, start, end);
        },
        db, arg<string>("startDate"), arg<string>("endDate")));
    t.add(command(
        "get_accounts_receivable_aging", Mode::Async,
        [](Database& d, string as_of) -> Result<AgingReport> {
            TRY(common::validate_date(as_of, kAsOf));
            // Two dates go in: the day the caller asked about and the current local day, which is
            // taken afresh at each call. They differ whenever the report is asked for another day
            // than today.
            return reports::receivable_aging(d, as_of, dates::local_today_iso());
        },
        db, arg<string>("asOfDate")));
    t.add(command(
        "get_accounts_payable_aging", Mode::Async,
        [](Database& d, string as_of) -> Result<AgingReport> {
            TRY(common::validate_date(as_of, kAsOf));
            return reports::payable_aging(d, as_of, dates::local_today_iso());
        },
        db, arg<string>("asOfDate")));
    t.add(command(
        "get_income_by_customer", Mode::Async,
        [](Database& d, string start, string end) -> Result<IncomeByCustomerReport> {
            TRY(common::validate_period(start, end));
            return reports::income_by_customer(d, start, end);
        },
        db, arg<string>("startDate"), arg<string>("endDate")));
    t.add(command(
        "get_expense_by_vendor", Mode::Async,
        [](Database& d, string start, string end) -> Result<ExpenseByVendorReport> {
            TRY(common::validate_period(start, end));
            return reports::expense_by_vendor(d, start, end);
        },
        db, arg<string>("startDate"), arg<string>("endDate")));
    t.add(command(
        "get_profit_margin_report", Mode::Async,
        [](Database& d, string start, string end) -> Result<ProfitMarginReport> {
            TRY(common::validate_period(start, end));
            return reports::profit_margin(d, start, end);
        },
        db, arg<string>("startDate"), arg<string>("endDate")));
    // A missing threshold is passed on as nullopt; no default amount is chosen here.
    t.add(command(
        "get_1099_report", Mode::Async,
        [](Database& d, std::int32_t year, std::optional<Money> threshold) {
            return reports::report_1099(d, year, threshold);
        },
        db, arg<std::int32_t>("taxYear"), opt_arg<Money>("threshold")));
    // Served by purchases and not by reports, because it returns vendors; it takes no year or
    // threshold.
    t.add(command(
        "get_1099_eligible_vendors", Mode::Async, [](Database& d) { return purchases::list_1099_eligible_vendors(d); },
        db));
    t.add(
        command("get_dashboard_chart_data", Mode::Async, [](Database& d) { return reports::dashboard_chart(d); }, db));
}

}  // namespace corvanta::commands
