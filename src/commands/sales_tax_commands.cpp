// Sales tax: jurisdictions, tax collected, filings and the period reports.
// All run one at a time in arrival order (Sync).
#include "commands/registry.hpp"
#include "core/dates.hpp"
#include "db/connection.hpp"
#include "services/common/validators.hpp"
#include "services/sales_tax/filings.hpp"
#include "services/sales_tax/jurisdictions.hpp"
#include "services/sales_tax/sales_tax_reports.hpp"

namespace corvanta::commands {

// Adds the sales tax commands to the caller's table. Those taking a period check it before the
// service is called, so a refused period reads no tax data.
void register_sales_tax_commands(CommandTable& t) {
    using db::Database;
    using std::int64_t;
    using std::optional;
    using std::string;
    namespace st = sales_tax;
    const auto db = state<Database>("db");
    // Names a jurisdiction in some commands and a filing in others; six commands share it, and the
    // handler alone decides which kind of record is meant.
    const auto id = arg<int64_t>("id");
    // Shared with the end below by the three period commands, so that their keys stay alike. Both
    // are strings: listed in the wrong order they would still compile, with start and end
    // exchanged.
    const auto period_start = arg<string>("periodStart");
    const auto period_end = arg<string>("periodEnd");

    t.add(command(
        "get_tax_jurisdictions", Mode::Sync,
        [](Database& d, const TaxJurisdictionFilter& f) { return st::list_tax_jurisdictions(d, f); }, db,
        arg<TaxJurisdictionFilter>("filter")));
    t.add(command(
        "get_tax_jurisdiction", Mode::Sync, [](Database& d, int64_t i) { return st::load_tax_jurisdiction(d, i); }, db,
        id));
    t.add(command(
        "create_tax_jurisdiction", Mode::Sync,
        [](Database& d, const TaxJurisdiction& j) { return st::create_tax_jurisdiction(d, j); }, db,
        arg<TaxJurisdiction>("jurisdiction")));
    t.add(command(
        "update_tax_jurisdiction", Mode::Sync,
        [](Database& d, const TaxJurisdiction& j) { return st::update_tax_jurisdiction(d, j); }, db,
        arg<TaxJurisdiction>("jurisdiction")));
    t.add(command(
        "delete_tax_jurisdiction", Mode::Sync, [](Database& d, int64_t i) { return st::delete_tax_jurisdiction(d, i); },
        db, id));

    t.add(command(
        "record_sales_tax_collected", Mode::Sync,
        [](Database& d, const SalesTaxCollected& c) { return st::record_sales_tax_collected(d, c); }, db,
        arg<SalesTaxCollected>("collected")));
    // The jurisdiction may be left out and is then passed on as nullopt. It comes last in the
    // lambda and so last among the descriptors.
    t.add(command(
        "get_sales_tax_collected_by_period", Mode::Sync,
        [](Database& d, const string& start, const string& end,
           const optional<int64_t>& jurisdiction) -> Result<std::vector<SalesTaxCollected>> {
            // The labels let the validator speak of the period's start and end; the financial
            // reports use the form without labels.
            TRY(common::validate_period(start, end, "Period start", "Period end"));
            return st::list_sales_tax_collected(d, start, end, jurisdiction);
        },
        db, period_start, period_end, opt_arg<int64_t>("jurisdictionId")));

    t.add(command(
        "get_sales_tax_filings", Mode::Sync,
        [](Database& d, const SalesTaxFilingFilter& f) { return st::list_sales_tax_filings(d, f); }, db,
        arg<SalesTaxFilingFilter>("filter")));
    t.add(command(
        "get_sales_tax_filing", Mode::Sync, [](Database& d, int64_t i) { return st::load_sales_tax_filing(d, i); }, db,
        id));
    t.add(command(
        "create_sales_tax_filing", Mode::Sync,
        [](Database& d, const SalesTaxFiling& f) { return st::create_sales_tax_filing(d, f); }, db,
        arg<SalesTaxFiling>("filing")));
    // As with jurisdictions, no id is passed beside the record: the filing itself has to say which
    // one is to be changed.
    t.add(command(
        "update_sales_tax_filing", Mode::Sync,
        [](Database& d, const SalesTaxFiling& f) { return st::update_sales_tax_filing(d, f); }, db,
        arg<SalesTaxFiling>("filing")));
    t.add(command(
        "delete_sales_tax_filing", Mode::Sync, [](Database& d, int64_t i) { return st::delete_sales_tax_filing(d, i); },
        db, id));
    // The confirmation number is optional at this level: without one, the service receives nullopt
    // and the command still runs.
    t.add(command(
        "mark_sales_tax_filing_filed", Mode::Sync,
        [](Database& d, int64_t i, const optional<string>& confirmation) {
            return st::mark_sales_tax_filing_filed(d, i, confirmation);
        },
        db, id, opt_arg<string>("confirmationNumber")));
    // Takes the id alone. Whether the filing was marked as filed beforehand is not looked at here.
    t.add(command(
        "mark_sales_tax_filing_paid", Mode::Sync,
        [](Database& d, int64_t i) { return st::mark_sales_tax_filing_paid(d, i); }, db, id));

    // The jurisdiction is required here, unlike in get_sales_tax_collected_by_period, and comes
    // before the period. The reply is a SalesTaxFiling, the same type that create_sales_tax_filing
    // takes.
    t.add(command(
        "generate_sales_tax_filing_report", Mode::Sync,
        [](Database& d, int64_t jurisdiction, const string& start, const string& end) -> Result<SalesTaxFiling> {
            TRY(common::validate_period(start, end, "Period start", "Period end"));
            return st::compute_sales_tax_filing(d, jurisdiction, start, end);
        },
        db, arg<int64_t>("jurisdictionId"), period_start, period_end));
    // Takes the same period as the filing report but no jurisdiction.
    t.add(command(
        "get_sales_tax_report", Mode::Sync,
        [](Database& d, const string& start, const string& end) -> Result<SalesTaxReport> {
            TRY(common::validate_period(start, end, "Period start", "Period end"));
            return st::sales_tax_report(d, start, end);
        },
        db, period_start, period_end));
    t.add(command(
        "get_upcoming_sales_tax_filings", Mode::Sync,
        [](Database& d, const optional<int64_t>& days) {
            // Only a missing daysAhead becomes 30: a given 7 stays 7, and a given 0 stays 0. The
            // current local date is read at each call and passed in, so the list moves on with the
            // calendar even while the program keeps running.
            return st::list_upcoming_filings(d, days.value_or(30), dates::local_today_iso());
        },
        db, opt_arg<int64_t>("daysAhead")));
}

}  // namespace corvanta::commands
