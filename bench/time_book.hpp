/*
 * Fills a database with projects, employees, time entries and invoices, and keeps the result on
 * disk for later runs. cached_time_book copies the ledger book, starts the backend on the copy and
 * passes its database to add_time_book with the default sizes. The work there has three stages
 * that depend on each other: employees and projects, then entries that use their collected ids,
 * then invoices over entries read back from the table. A step that fails ends the generation with
 * its error.
 */
#pragma once
// Projects and time on the shared book: 1,000 projects for the book's
// customers, 50 employees assigned to them, and 200,000 time entries over
// the book's eight years made through the time-entry service, of which a
// fifth are billed by invoices of 20 entries each, made through the
// invoice service.
#include "ledger_book.hpp"
#include "services/time_tracking/projects.hpp"
#include "services/time_tracking/time_entries.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace corvanta::bench {

// At least one project and one employee are needed, since entries draw an index from each list and
// assignments take a remainder by the number of employees.
struct TimeBookSize {
    int projects = 1000;
    int employees = 50;
    std::int64_t entries = 200000;
    int billed_per_invoice = 20;
};

struct TimeBookStats {
    std::int64_t entries = 0;
    std::int64_t billed = 0;
    // Covers the whole of add_time_book, from projects to invoices.
    double seconds = 0;
};

inline Result<TimeBookStats> add_time_book(db::Database& db, TimeBookSize size) {
    auto started = std::chrono::steady_clock::now();
    // The fixed seed repeats the same sequence of draws in each run. Adding, removing or
    // reordering a draw changes all the entries after it.
    std::mt19937 rng(30);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    TimeBookStats s;
    std::vector<std::int64_t> customers, projects, employees;
    auto g = db.lock();
    customers = TRY(g->query_all(
        "SELECT id FROM customers ORDER BY id LIMIT ?1", [](const db::Row& r) { return r.get<std::int64_t>(0); },
        size.projects));
    TRY(db::with_transaction(g.connection(), [&]() -> Status {
        for (int i = 0; i < size.employees; ++i) {
            TRY(g->execute(
                "INSERT INTO employees (first_name, last_name, pay_type, pay_rate) VALUES (?1, ?2, 'hourly', ?3)",
                fmt::format("Worker{:02}", i), "Timekeeper", 20.0 + i));
            employees.push_back(g->last_insert_rowid());
        }
        for (int i = 0; i < size.projects; ++i) {
            Project p;
            p.name = fmt::format("Project {:04}", i);
            // Customers are reused in turn when there are fewer of them than projects: with 300,
            // project 300 gets the first one again. Without customers the project has none.
            p.customer_id = customers.empty() ? std::nullopt : std::optional(customers[i % customers.size()]);
            p.hourly_rate = 50.0 + i % 100;
            p.budget_hours = 500;
            const Project made = TRY(time_tracking::create_project(db, p));
            projects.push_back(*made.id);
            for (int k = 0; k < 3; ++k) {
                ProjectEmployee a;
                a.project_id = *made.id;
                // Steps of 17 give three different employees out of 50: project 40 gets indexes
                // 40, 7 and 24. Other sizes can repeat one, as 17 or 34 employees would.
                a.employee_id = employees[(i + k * 17) % employees.size()];
                if (k == 0) a.hourly_rate = 90;
                TRY(time_tracking::assign_employee_to_project(db, a));
            }
        }
        return {};
    }));
    const std::int64_t last = today_day();
    // Eight years of 365 days plus two leap days, 2,922 days in all.
    const std::int64_t first = last - std::int64_t{8} * 365 - 2;
    // Entries in date order, so the newest are the last made, as in use.
    std::vector<TimeEntry> unbilled_of_project;
    // Commits at most 10,000 entries at a time, so the default size takes 20 transactions.
    for (std::int64_t n = 0; n < size.entries; n += 10000) {
        TRY(db::with_transaction(g.connection(), [&]() -> Status {
            for (std::int64_t k = n; k < std::min(size.entries, n + 10000); ++k) {
                TimeEntry e;
                const std::int64_t pi = uniform(0, size.projects - 1);
                e.project_id = projects[pi];
                // Must use the same formula as the project's own customer above, so that an entry
                // and its project agree.
                e.customer_id = customers.empty() ? std::nullopt : std::optional(customers[pi % customers.size()]);
                e.employee_id = employees[uniform(0, size.employees - 1)];
                // Spreads the entries evenly, about 68 a day. Entry 100,000 of 200,000 falls 1,461
                // days after the first, and the last one falls on yesterday because k stays below
                // size.entries.
                e.entry_date = date_of_day(first + (last - first) * k / size.entries);
                e.duration_minutes = uniform(15, 480);
                e.description = "Work";
                // About one entry in four has its own rate, drawn in cents from 40.00 to 150.00.
                if (uniform(0, 3) == 0) e.hourly_rate = uniform(4000, 15000) / 100.0;
                TRY(time_tracking::create_time_entry(db, e));
                ++s.entries;
            }
            return {};
        }));
    }
    // A fifth billed, oldest first: invoices of 20 entries of one customer's project.
    auto ids = TRY(g->query_all(
        "SELECT t.id, t.customer_id FROM time_entries t WHERE t.customer_id IS NOT NULL ORDER BY t.project_id, t.id",
        [](const db::Row& r) -> Result<std::pair<std::int64_t, std::int64_t>> {
            return std::pair{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::int64_t>(1))};
        }));
    TRY(db::with_transaction(g.connection(), [&]() -> Status {
        std::size_t i = 0;
        // With full batches each turn bills 20 entries and passes over 60, so 2,000 invoices reach
        // the limit of 40,000 about 160,000 entries in. A batch ends early when the customer
        // changes, which is why the line's quantity comes from the batch and not from the setting.
        while (i + size.billed_per_invoice <= ids.size() && s.billed < size.entries / 5) {
            std::vector<std::int64_t> batch;
            const std::int64_t customer = ids[i].second;
            while (batch.size() < static_cast<std::size_t>(size.billed_per_invoice) && i < ids.size() &&
                   ids[i].second == customer)
                batch.push_back(ids[i++].first);
            Invoice inv;
            inv.customer_id = customer;
            inv.invoice_date = date_of_day(last - 30);
            inv.due_date = date_of_day(last);
            inv.status = InvoiceStatus::sent;
            InvoiceLineItem line;
            line.description = "Time";
            line.quantity = static_cast<double>(batch.size());
            line.unit_price = 75;
            line.line_order = 1;
            inv.line_items = {line};
            TRY(sales::create_invoice(db, inv, batch));
            s.billed += static_cast<std::int64_t>(batch.size());
            i += 60;  // every fourth run of entries
        }
        return {};
    }));
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return s;
}

// The ledger book with its projects and time, generated once into `cache`
// beside the ledger book it copies.
inline std::filesystem::path cached_time_book(const std::filesystem::path& cache, std::int64_t entries) {
    const std::filesystem::path ledger = cached_ledger_book(cache, entries);
    // The folder name carries the ledger book's name but not the sizes in TimeBookSize, so
    // changing those defaults does not lead to a new folder.
    return cached_folder(cache / (ledger.filename().string() + "-time"), [&](const std::filesystem::path& book) {
        std::filesystem::copy_file(ledger / "accounting.db", book / "accounting.db");
        auto backend = app::start_backend(book);
        auto db = backend.states->get<db::Database>();
        auto stats = add_time_book(*db, {});
        if (!stats) {
            std::fprintf(stderr, "time generation failed: %s\n", stats.error().display().c_str());
            std::exit(1);
        }
        std::fprintf(stderr, "%lld time entries, %lld billed in %.1f s\n", static_cast<long long>(stats->entries),
                     static_cast<long long>(stats->billed), stats->seconds);
    });
}

}  // namespace corvanta::bench
