/*
 * Carries finished figures to the dashboard, the aging reports and the notification bell. The
 * values arrive already calculated, and nothing here checks that a total or net figure agrees with
 * its parts. AgingBuckets serves both as the chart's aging data and as the totals of a report, so
 * changing it affects both. The overdue lists in the notification summary use types from the sales
 * and purchases headers. Each struct is paired with a RecordTraits specialisation whose keys are
 * what the page reads, so renaming a key means changing the page as well.
 */
#pragma once
// Records of the dashboard (figures, projection, recent activity, chart),
// of the aging reports, whose buckets the chart shares, and of the header's
// notifications. Only written.
#include "core/money.hpp"
#include "core/record.hpp"
#include "models/purchases.hpp"
#include "models/sales.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// The headline figures. Money members and counts sit side by side, and the overdue amounts are
// separate from the receivable and payable totals, so a reader should not assume that they have
// been subtracted.
struct DashboardStats {
    Money total_revenue;
    Money total_expenses;
    // Set by the filling code and not derived here. With revenue of 1000 and expenses of 600 it
    // has to be given 400 explicitly.
    Money net_income;
    Money accounts_receivable;
    Money accounts_payable;
    Money overdue_receivables;
    Money overdue_payables;
    std::int64_t total_customers = 0;
    std::int64_t total_vendors = 0;
    std::int64_t active_invoices = 0;
    std::int64_t unpaid_bills = 0;
};

// One step of the projection. It is identified by a label alone, with no dates to sort by, so the
// order of the vector is what puts the periods in sequence.
struct CashFlowProjectionPeriod {
    std::string period_label;
    Money expected_inflows;
    Money expected_outflows;
    Money net_cash_flow;
};

// One entry in the activity feed, with one shape shared by different kinds of document. The kind
// is text in activity_type, and link tells the page where the entry leads.
struct RecentActivity {
    std::string activity_type;
    std::string description;
    Money amount;
    std::string date;
    std::string link;
    std::string status;  // the document's own: the page marks a void one
};

// A part that could not be computed is null, and the page shows it as
// unavailable rather than as zeros.
struct DashboardData {
    // Being empty is the signal for a failed part, so set it only after the figures are complete.
    // A default DashboardStats placed here would show zeros as though they were real.
    std::optional<DashboardStats> stats;
    // An empty optional and an empty vector differ: the first means the part could not be
    // computed, the second that it was computed and holds no entries. The same goes for
    // recent_activity below.
    std::optional<std::vector<CashFlowProjectionPeriod>> cash_flow_projection;
    std::optional<std::vector<RecentActivity>> recent_activity;
};

// Amounts split by age. By their names the ranges meet without overlapping: day 30 falls in
// days_1_30, day 31 in days_31_60 and day 91 in over_90. The total is stored separately and has to
// be kept equal to the sum of the five buckets.
struct AgingBuckets {
    Money current;
    Money days_1_30;
    Money days_31_60;
    Money days_61_90;
    Money over_90;
    Money total;
};

// One month of the chart. As with net_income, net is supplied along with the two amounts and is
// not calculated from them.
struct MonthlyRevenueExpense {
    std::string month;
    Money revenue;
    Money expenses;
    Money net;
};

// Its parts are not optional, unlike those of DashboardData, so this record cannot mark one of
// them as unavailable. Blank buckets and an empty month list look the same as having no activity.
struct DashboardChartData {
    std::vector<MonthlyRevenueExpense> revenue_expenses;
    AgingBuckets ar_aging;
    AgingBuckets ap_aging;
};

// One party's line in an aging report. It repeats the members of AgingBuckets instead of nesting
// them, so the amounts sit beside id and name in the JSON. Adding a bucket means changing both
// structs and both field lists.
struct AgingReportRow {
    std::int64_t id = 0;
    std::string name;
    Money current;
    Money days_1_30;
    Money days_31_60;
    Money days_61_90;
    Money over_90;
    Money total;
};

// Serves for receivables and payables alike, and has no member saying which it is, so the caller
// must know which report it asked for. The totals should equal the column sums of items.
struct AgingReport {
    std::string as_of_date;
    std::vector<AgingReportRow> items;
    AgingBuckets totals;
};

// What the header's notification bell shows: the overdue invoices and bills,
// each counted with the first few of them, and the receipts waiting for
// review.
struct NotificationSummary {
    OverdueInvoices overdue_invoices;
    OverdueBills overdue_bills;
    // A bare count, whereas the overdue invoices and bills come with entries to list.
    std::int64_t pending_receipts = 0;
};

}  // namespace corvanta

namespace corvanta::json {

// None of the entries in this header's field lists carries a joined() or not_stored() mark, or a
// default.
template <>
struct RecordTraits<DashboardStats> {
    static constexpr std::string_view name = "DashboardStats";
    static const auto& fields() {
        static const auto f = make_fields(field("total_revenue", &DashboardStats::total_revenue),
                                          field("total_expenses", &DashboardStats::total_expenses),
                                          field("net_income", &DashboardStats::net_income),
                                          field("accounts_receivable", &DashboardStats::accounts_receivable),
                                          field("accounts_payable", &DashboardStats::accounts_payable),
                                          field("overdue_receivables", &DashboardStats::overdue_receivables),
                                          field("overdue_payables", &DashboardStats::overdue_payables),
                                          field("total_customers", &DashboardStats::total_customers),
                                          field("total_vendors", &DashboardStats::total_vendors),
                                          field("active_invoices", &DashboardStats::active_invoices),
                                          field("unpaid_bills", &DashboardStats::unpaid_bills));
        return f;
    }
};

template <>
struct RecordTraits<CashFlowProjectionPeriod> {
    static constexpr std::string_view name = "CashFlowProjectionPeriod";
    static const auto& fields() {
        static const auto f = make_fields(field("period_label", &CashFlowProjectionPeriod::period_label),
                                          field("expected_inflows", &CashFlowProjectionPeriod::expected_inflows),
                                          field("expected_outflows", &CashFlowProjectionPeriod::expected_outflows),
                                          field("net_cash_flow", &CashFlowProjectionPeriod::net_cash_flow));
        return f;
    }
};

template <>
struct RecordTraits<RecentActivity> {
    static constexpr std::string_view name = "RecentActivity";
    static const auto& fields() {
        static const auto f = make_fields(
            field("activity_type", &RecentActivity::activity_type), field("description", &RecentActivity::description),
            field("amount", &RecentActivity::amount), field("date", &RecentActivity::date),
            field("link", &RecentActivity::link), field("status", &RecentActivity::status));
        return f;
    }
};

template <>
struct RecordTraits<DashboardData> {
    static constexpr std::string_view name = "DashboardData";
    static const auto& fields() {
        // The keys belong to optional members, so "could not be computed" is passed on through the
        // optional itself and needs no extra flag in the list.
        static const auto f = make_fields(field("stats", &DashboardData::stats),
                                          field("cash_flow_projection", &DashboardData::cash_flow_projection),
                                          field("recent_activity", &DashboardData::recent_activity));
        return f;
    }
};

template <>
struct RecordTraits<AgingBuckets> {
    static constexpr std::string_view name = "AgingBuckets";
    static const auto& fields() {
        // These keys also appear in AgingReportRow's list. Keep the spellings identical so that
        // the page can read a row and the totals in the same way.
        static const auto f =
            make_fields(field("current", &AgingBuckets::current), field("days_1_30", &AgingBuckets::days_1_30),
                        field("days_31_60", &AgingBuckets::days_31_60), field("days_61_90", &AgingBuckets::days_61_90),
                        field("over_90", &AgingBuckets::over_90), field("total", &AgingBuckets::total));
        return f;
    }
};

template <>
struct RecordTraits<MonthlyRevenueExpense> {
    static constexpr std::string_view name = "MonthlyRevenueExpense";
    static const auto& fields() {
        static const auto f = make_fields(
            field("month", &MonthlyRevenueExpense::month), field("revenue", &MonthlyRevenueExpense::revenue),
            field("expenses", &MonthlyRevenueExpense::expenses), field("net", &MonthlyRevenueExpense::net));
        return f;
    }
};

template <>
struct RecordTraits<DashboardChartData> {
    static constexpr std::string_view name = "DashboardChartData";
    static const auto& fields() {
        // Both aging entries have the type AgingBuckets, so swapping the two member pointers would
        // still compile and would show payables as receivables.
        static const auto f = make_fields(field("revenue_expenses", &DashboardChartData::revenue_expenses),
                                          field("ar_aging", &DashboardChartData::ar_aging),
                                          field("ap_aging", &DashboardChartData::ap_aging));
        return f;
    }
};

template <>
struct RecordTraits<AgingReportRow> {
    static constexpr std::string_view name = "AgingReportRow";
    static const auto& fields() {
        static const auto f = make_fields(
            field("id", &AgingReportRow::id), field("name", &AgingReportRow::name),
            field("current", &AgingReportRow::current), field("days_1_30", &AgingReportRow::days_1_30),
            field("days_31_60", &AgingReportRow::days_31_60), field("days_61_90", &AgingReportRow::days_61_90),
            field("over_90", &AgingReportRow::over_90), field("total", &AgingReportRow::total));
        return f;
    }
};

template <>
struct RecordTraits<AgingReport> {
    static constexpr std::string_view name = "AgingReport";
    static const auto& fields() {
        // Here "items" holds the rows and "totals" a single set of buckets, which has no id or
        // name.
        static const auto f = make_fields(field("as_of_date", &AgingReport::as_of_date),
                                          field("items", &AgingReport::items), field("totals", &AgingReport::totals));
        return f;
    }
};

template <>
struct RecordTraits<NotificationSummary> {
    static constexpr std::string_view name = "NotificationSummary";
    static const auto& fields() {
        // The first two entries are nested records described by the headers that define them, so a
        // change to their keys there also changes what this summary contains.
        static const auto f = make_fields(field("overdue_invoices", &NotificationSummary::overdue_invoices),
                                          field("overdue_bills", &NotificationSummary::overdue_bills),
                                          field("pending_receipts", &NotificationSummary::pending_receipts));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using DashboardRecords =
    json::RecordList<DashboardStats, CashFlowProjectionPeriod, RecentActivity, DashboardData, AgingBuckets,
                     MonthlyRevenueExpense, DashboardChartData, AgingReportRow, AgingReport, NotificationSummary>;
}  // namespace corvanta
