// The dashboard: the year's figures, the 30/60/90-day projection, the
// newest documents, and the chart's twelve months with the aging of all
// open documents. A figure that cannot be computed is an error, never 0:
// the page shows it as unavailable.
#include "services/reports/dashboard.hpp"
#include "core/dates.hpp"
#include "core/money.hpp"
#include "db/money_sum.hpp"
#include "services/ledger/journal.hpp"
#include "services/reports/aging.hpp"
#include "services/sales/customer_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>

namespace corvanta::reports {

namespace {

// Revenue (credits minus debits) and expenses (debits minus credits) of
// the day totals from `first` to `last`, by month ("YYYY-MM") when
// `by_month`, else under "".
struct Results {
    money::Sum revenue, expenses;
};

Result<std::map<std::string, Results>> results(db::Connection& c, std::string_view first, std::string_view last,
                                               bool by_month) {
    std::map<std::string, Results> out;
    TRY(c.query_each(
        "SELECT CASE WHEN ?3 THEN substr(t.entry_date, 1, 7) ELSE '' END AS month, at.category AS category,"
        " MONEY_SUM(t.total_debits) AS debits, MONEY_SUM(t.total_credits) AS credits"
        " FROM ledger_day_totals t JOIN accounts a ON a.id = t.account_id"
        " JOIN account_types at ON at.id = a.account_type_id"
        " WHERE t.entry_date >= ?1 AND t.entry_date <= ?2 AND at.category IN ('revenue', 'expense')"
        " GROUP BY month, at.category",
        [&](const db::Row& r) -> Status {
            auto month = TRY(r.get<std::string>(r.column_index("month")));
            auto category = TRY(r.get<std::string>(r.column_index("category")));
            money::Sum debits = TRY(money_sum::column(r, "debits"));
            money::Sum credits = TRY(money_sum::column(r, "credits"));
            if (category == "revenue") out[month].revenue += credits - debits;
            else out[month].expenses += debits - credits;
            return {};
        },
        first, last, by_month));
    return out;
}

}  // namespace

Result<DashboardStats> dashboard_stats(db::Database& db, std::optional<std::int32_t> year) {
    // The user's day: its year is the default year, the year-to-date
    // figures end on it and what falls due before it is overdue.
    const auto today = dates::local_today();
    const std::string today_text = dates::iso(today);
    const std::int32_t this_year = static_cast<int>(today.year());
    const std::int32_t y = year.value_or(this_year);
    // The current year's figures stop at today: an entry dated ahead (a pay
    // run of tomorrow) is not yet income or expense, as the balance sheet
    // of today leaves it out.
    const std::string last = y == this_year ? today_text : fmt::format("{}-12-31", y);
    DashboardStats s;
    auto g = db.lock();
    auto year_results = TRY(results(g.connection(), fmt::format("{}-01-01", y), last, false));
    Results totals = year_results[""];
    s.total_revenue = totals.revenue.money();
    s.total_expenses = totals.expenses.money();
    s.net_income = (totals.revenue - totals.expenses).money();
    // The open invoices and bills by day (open_invoice_day_totals,
    // open_bill_day_totals), summed exactly.
    TRY(g->query_each(
        "SELECT CAST(COALESCE(SUM(balance_micros), 0) AS TEXT) AS open,"
        " CAST(COALESCE(SUM(CASE WHEN status = 'overdue' OR due_date < ?1 THEN balance_micros END), 0)"
        " AS TEXT) AS overdue, COALESCE(SUM(invoice_count), 0) AS documents FROM open_invoice_day_totals",
        [&](const db::Row& r) -> Status {
            s.accounts_receivable = TRY(money_sum::column(r, "open")).money();
            s.overdue_receivables = TRY(money_sum::column(r, "overdue")).money();
            s.active_invoices = TRY(r.get<std::int64_t>(r.column_index("documents")));
            return {};
        },
        today_text));
    TRY(g->query_each(
        "SELECT CAST(COALESCE(SUM(balance_micros), 0) AS TEXT) AS open,"
        " CAST(COALESCE(SUM(CASE WHEN due_date < ?1 THEN balance_micros END), 0) AS TEXT) AS overdue,"
        " COALESCE(SUM(bill_count), 0) AS documents FROM open_bill_day_totals",
        [&](const db::Row& r) -> Status {
            s.accounts_payable = TRY(money_sum::column(r, "open")).money();
            s.overdue_payables = TRY(money_sum::column(r, "overdue")).money();
            s.unpaid_bills = TRY(r.get<std::int64_t>(r.column_index("documents")));
            return {};
        },
        today_text));
    s.total_customers = TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM customers WHERE is_active = 1"));
    s.total_vendors = TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM vendors WHERE is_active = 1"));
    return s;
}

Result<std::vector<CashFlowProjectionPeriod>> cash_flow_projection(db::Database& db) {
    // Every window starts on the local today (?1), so the longer ones hold
    // the shorter; the open invoices' and bills' sums by day
    // (open_invoice_day_totals, open_bill_day_totals).
    const std::string today = dates::local_today_iso();
    auto g = db.lock();
    auto windows = [](const db::Row& r) -> Result<std::array<money::Sum, 3>> {
        return std::array<money::Sum, 3>{TRY(money_sum::column(r, "d30")), TRY(money_sum::column(r, "d60")),
                                         TRY(money_sum::column(r, "d90"))};
    };
    auto read_windows = [&](const char* table) {
        return g->query_row(fmt::format("SELECT CAST(COALESCE(SUM(CASE WHEN due_date BETWEEN ?1 AND"
                                        " date(?1, '+30 days') THEN balance_micros END), 0) AS TEXT) AS d30,"
                                        " CAST(COALESCE(SUM(CASE WHEN due_date BETWEEN ?1 AND"
                                        " date(?1, '+60 days') THEN balance_micros END), 0) AS TEXT) AS d60,"
                                        " CAST(COALESCE(SUM(CASE WHEN due_date BETWEEN ?1 AND"
                                        " date(?1, '+90 days') THEN balance_micros END), 0) AS TEXT) AS d90"
                                        " FROM {}",
                                        table),
                            windows, today);
    };
    auto in = TRY(read_windows("open_invoice_day_totals"));
    auto out = TRY(read_windows("open_bill_day_totals"));
    std::vector<CashFlowProjectionPeriod> periods;
    periods.reserve(3);
    const char* labels[] = {"30 Days", "60 Days", "90 Days"};
    for (size_t i = 0; i < 3; ++i)
        periods.push_back({labels[i], in[i].money(), out[i].money(), (in[i] - out[i]).money()});
    return periods;
}

Result<std::vector<RecentActivity>> recent_activity(db::Database& db, std::int32_t limit) {
    std::vector<RecentActivity> items;
    auto g = db.lock();
    // A row that cannot be read is left out; a statement that fails fails
    // the list with the engine's own words.
    auto read = [&](const db::Row& r) -> Status {
        auto item = [&]() -> Result<RecentActivity> {
            RecentActivity a;
            a.activity_type = TRY(r.get<std::string>(r.column_index("activity_type")));
            a.description = TRY(r.get<std::string>(r.column_index("description")));
            // An invoice's customer is named as every screen names one.
            if (r.column_index("first_name") >= 0) a.description += TRY(sales::customer_name_from_row(r));
            a.amount = TRY(r.get<Money>(r.column_index("amount")));
            a.date = TRY(r.get<std::string>(r.column_index("date")));
            a.link = TRY(r.get<std::string>(r.column_index("link")));
            a.status = TRY(r.get<std::string>(r.column_index("status")));
            return a;
        }();
        if (item) items.push_back(std::move(*item));
        return {};
    };
    auto invoices = g->query_each(
        "SELECT 'invoice' AS activity_type,"
        " i.invoice_number || ' - ' AS description, c.company_name AS company_name, c.first_name AS first_name,"
        " c.last_name AS last_name, i.total AS amount, i.invoice_date AS date, '/invoices/' || i.id AS link,"
        " ifnull(i.status, '') AS status"
        " FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id ORDER BY i.created_at DESC, i.id DESC LIMIT ?1",
        read, limit);
    if (!invoices) return fail(std::move(invoices.error()).as_bare());
    auto bills = g->query_each(
        "SELECT 'bill' AS activity_type, b.bill_number || ' - ' || v.company_name AS description, b.total AS amount,"
        " b.bill_date AS date, '/bills/' || b.id AS link, ifnull(b.status, '') AS status"
        " FROM bills b LEFT JOIN vendors v ON v.id = b.vendor_id ORDER BY b.created_at DESC, b.id DESC LIMIT ?1",
        read, limit);
    if (!bills) return fail(std::move(bills.error()).as_bare());
    std::stable_sort(items.begin(), items.end(),
                     [](const RecentActivity& a, const RecentActivity& b) { return a.date > b.date; });
    if (limit >= 0 && items.size() > static_cast<size_t>(limit)) items.resize(static_cast<size_t>(limit));
    return items;
}

DashboardData dashboard_data(db::Database& db) {
    DashboardData d;
    auto note = [](const char* part, const AppError& e) {
        std::fprintf(stderr, "dashboard: %s unavailable: %s\n", part, e.display().c_str());
    };
    if (auto s = dashboard_stats(db, std::nullopt)) d.stats = *s;
    else note("stats", s.error());
    if (auto p = cash_flow_projection(db)) d.cash_flow_projection = std::move(*p);
    else note("cash-flow projection", p.error());
    if (auto a = recent_activity(db, 10)) d.recent_activity = std::move(*a);
    else note("recent activity", a.error());
    return d;
}

Result<DashboardChartData> dashboard_chart(db::Database& db) {
    DashboardChartData chart;
    // The months end with the local today's, and the aging is on it.
    const std::string today = dates::local_today_iso();
    auto g = db.lock();
    auto months = TRY(g->query_all(
        "WITH RECURSIVE months(m) AS (SELECT date(?1, 'start of month', '-11 months')"
        " UNION ALL SELECT date(m, '+1 month') FROM months WHERE m < date(?1, 'start of month'))"
        " SELECT m FROM months ORDER BY m",
        [](const db::Row& r) { return r.get<std::string>(0); }, today));
    if (months.empty()) return fail(AppError::database("No months for the chart"));
    auto by_month = TRY(results(g.connection(), months.front(), months.back().substr(0, 7) + "-31", true));
    for (const auto& m : months) {
        const Results& r = by_month[m.substr(0, 7)];
        chart.revenue_expenses.push_back(
            {m.substr(0, 7), r.revenue.money(), r.expenses.money(), (r.revenue - r.expenses).money()});
    }
    chart.ar_aging = TRY(open_invoice_buckets(g.connection(), today));
    chart.ap_aging = TRY(open_bill_buckets(g.connection(), today));
    return chart;
}

}  // namespace corvanta::reports
