#pragma once
// Builds the books of a small business through the real services: eight
// years of sales and customer payments, 1,000 vendors with their bills (a
// quarter of the events, so about 100,000 at full size, due on 30 days) of
// which a third are paid or voided, some in part, biweekly pay runs and a
// few hand-made entries a week, over a chart of 50 accounts. The full size
// is about 400,000 entries with 1,000,000 lines. Customers, products,
// invoices, bills, their payments and voids go through the services the
// commands call. Beside them the sales catalog: 10,000 customers, 500
// services and 10,000 products, some with 1,000 stock movements each; and
// 200,000 invoices of 1 to 10 lines made and paid through the invoice
// service (the journal's sales, most paid, some void, the rest drafts) with
// 20,000 estimates.
#include "app/command_line.hpp"
#include "db/connection.hpp"
#include "db/derived_schema.hpp"
#include "db/transaction.hpp"
#include "services/company/settings_service.hpp"
#include "services/inventory/stock_service.hpp"
#include "services/ledger/accounts.hpp"
#include "services/ledger/journal.hpp"
#include "services/ledger/trial_balance.hpp"
#include "services/mileage/mileage.hpp"
#include "services/payroll/payroll_posting.hpp"
#include "services/purchases/bill_service.hpp"
#include "services/purchases/vendor_service.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/estimate_service.hpp"
#include "services/sales/invoice_posting.hpp"
#include "services/sales/invoice_service.hpp"
#include "services/sales/product_service.hpp"
#include "services/sales/service_items.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::bench {

struct BookSize {
    std::int64_t entries = 400000;
    int years = 8;
    // The sales catalog.
    int customers = 10000;
    std::int64_t invoices = 200000;  // in all; the journal's sales among them
    int estimates = 20000;
    int services = 500;
    int products = 10000;
    int busy_products = 100;  // each with `movements` stock movements
    int movements = 1000;
};

struct BookStats {
    std::int64_t entries = 0;
    std::int64_t lines = 0;
    double seconds = 0;
    std::int64_t number_clashes = 0;
};

// "YYYY-MM-DD" of a day counted from 1970-01-01.
inline std::string date_of_day(std::int64_t day) {
    using namespace std::chrono;
    year_month_day ymd{sys_days{days{day}}};
    return fmt::format("{:04}-{:02}-{:02}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
}

inline std::int64_t today_day() {
    using namespace std::chrono;
    return floor<days>(system_clock::now()).time_since_epoch().count();
}

class BookGenerator {
public:
    BookGenerator(db::Database& db, BookSize size) : db_(db), size_(size), rng_(20240601) {}

    Result<BookStats> run() {
        auto started = std::chrono::steady_clock::now();
        {
            auto g = db_.lock();
            // Each event's savepoint keeps the pages it changes in a
            // statement journal: in memory, not a temporary file written
            // page by page (tens of thousands of writes a second). A page
            // cache of 1 GB holds the indexes of the largest books and the
            // pages a commit of many days changes. The file is the
            // generator's own, made again whole if it stops: its commits
            // need not wait on the disk, nor write each page twice (to the
            // write-ahead log, then to the file); the program's next open
            // puts the log back.
            TRY(g->execute_batch("PRAGMA temp_store = MEMORY; PRAGMA cache_size = -1048576;"
                                 " PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;"));
        }
        TRY(chart());
        TRY(vendors());
        TRY(catalog_items());
        const std::int64_t last = today_day();
        const std::int64_t first = last - std::int64_t{size_.years} * 365 - size_.years / 4;
        const std::int64_t days = last - first + 1;
        std::int64_t made = 0;
        // One transaction for the days of about 20,000 events: the services
        // join it. A page many events change (an index's last page, an
        // account's day) is written once a commit, not once a day.
        const std::int64_t days_a_commit =
            std::max<std::int64_t>(1, 20000 * days / std::max<std::int64_t>(size_.entries, 1));
        for (std::int64_t from = first; from <= last; from += days_a_commit) {
            auto g = db_.lock();
            TRY(db::with_transaction(g.connection(), [&]() -> Status {
                for (std::int64_t d = from; d <= std::min(last, from + days_a_commit - 1); ++d) {
                    const std::int64_t goal = size_.entries * (d - first + 1) / days;
                    const std::string date = date_of_day(d);
                    if ((d - first) % 14 == 13) {
                        TRY(attempt([&] { return pay_run(date); }));
                        ++made;
                    }
                    while (made < goal) {
                        int pick = uniform(0, 99);
                        TRY(attempt([&] {
                            if (pick < 30) return sale(date);
                            if (pick < 59) return customer_payment(date);
                            if (pick < 84) return bill(date);
                            if (pick < 93) return bill_payment(date);
                            return hand_made(date);
                        }));
                        ++made;
                    }
                }
                return {};
            }));
        }
        TRY(catalog_documents());
        BookStats s;
        auto g = db_.lock();
        // Whatever derived data the book lacks, built once here rather than
        // in the first measured call.
        TRY(db::apply_derived_schema(g.connection()));
        s.entries = TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM journal_entries"));
        s.lines = TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM journal_entry_lines"));
        s.number_clashes = clashes_;
        s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return s;
    }

private:
    // Runs one business event under a savepoint. A service entry number is
    // 32 random bits, so among 400,000 entries some new number is already
    // taken (about one posting in ten thousand near the end); the posting
    // then fails as it would for the user, and the event is simply made
    // again with a fresh number.
    template <typename F>
    Status attempt(F&& event) {
        for (int tries = 0;; ++tries) {
            auto g = db_.lock();
            TRY(g->execute("SAVEPOINT book_event"));
            Status s = event();
            if (s) {
                TRY(g->execute("RELEASE book_event"));
                return {};
            }
            TRY(g->execute("ROLLBACK TO book_event"));
            TRY(g->execute("RELEASE book_event"));
            // The only UNIQUE rule these events can break is the number's.
            bool clash = db::is_unique_violation(s.error());
            if (!clash || tries == 5) return s;
            ++clashes_;
        }
    }

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double money(int lo_cents, int hi_cents) { return uniform(lo_cents, hi_cents) / 100.0; }
    std::int64_t pick(const std::vector<std::int64_t>& v) { return v[uniform(0, int(v.size()) - 1)]; }

    Result<std::int64_t> id(const char* number) { return ledger::find_account_id_by_number(db_, number); }

    // The seeded 30 accounts and 20 more of a trading and service business.
    Status chart() {
        struct Extra {
            const char* number;
            const char* name;
            std::int64_t type;
        };
        const Extra extras[] = {
            {"1030", "Payroll Account", 1},         {"1040", "Merchant Clearing", 1},
            {"1110", "Retainage Receivable", 2},    {"1210", "Inventory in Transit", 3},
            {"1310", "Prepaid Insurance", 5},       {"1520", "Vehicles", 4},
            {"1530", "Computer Equipment", 4},      {"2110", "Business Card", 7},
            {"2310", "Accrued Wages", 8},           {"2510", "Equipment Loan", 9},
            {"4010", "Product Sales - Retail", 12}, {"4020", "Product Sales - Wholesale", 12},
            {"4110", "Installation Revenue", 12},   {"4120", "Maintenance Contracts", 12},
            {"4300", "Interest Income", 13},        {"5010", "Freight In", 14},
            {"5020", "Subcontractors", 14},         {"6210", "Equipment Rental", 15},
            {"6410", "Software Subscriptions", 15}, {"6950", "Vehicle Expenses", 15},
        };
        for (const auto& e : extras) {
            Account a;
            a.account_number = e.number;
            a.name = e.name;
            a.account_type_id = e.type;
            TRY(ledger::create_account(db_, a));
        }
        receivable_ = TRY(id("1100"));
        sales_tax_ = TRY(id("2200"));
        checking_ = TRY(id("1010"));
        for (const char* n : {"4000", "4010", "4020", "4100", "4110", "4120"}) revenue_.push_back(TRY(id(n)));
        for (const char* n : {"5000", "5010", "5020", "6200", "6210", "6300", "6400", "6410", "6500", "6700", "6800",
                              "6950", "1200", "1210"})
            expenses_.push_back(TRY(id(n)));
        for (const char* n : {"1500", "1520", "1530", "6600", "1510", "3100", "1300", "1310", "2100", "2110", "2500",
                              "2510", "4300", "1020", "1030", "1040", "1000"})
            adjusting_.push_back(TRY(id(n)));
        return {};
    }

    Status vendors() {
        for (int i = 1; i <= 1000; ++i) {
            Vendor v;
            v.company_name = fmt::format("Vendor {:04}", i);
            v.payment_terms = 30;
            v.is_1099_eligible = i % 10 == 0;
            vendors_.push_back(TRY(purchases::insert_vendor(db_, v)));
        }
        return {};
    }

    // A sale: a sent invoice of 1 to 10 lines through the invoice service,
    // which posts its sales entry and tax rows and takes its stock.
    Status sale(const std::string& date) {
        Invoice inv = TRY(sales::create_invoice_transaction(db_, random_invoice(date, InvoiceStatus::sent)));
        open_sales_.push_back({*inv.id, inv.balance_due.units()});
        return {};
    }

    // The newest open sale paid in full through the invoice service; now
    // and then half paid (and left partly open), or voided.
    Status customer_payment(const std::string& date) {
        if (open_sales_.empty()) return sale(date);
        const auto [id, balance] = open_sales_.back();
        const int pick = uniform(0, 99);
        if (pick < 6) {
            TRY(sales::void_invoice(db_, id));
        } else {
            Payment p;
            p.invoice_id = id;
            p.payment_date = date;
            p.amount = Money::round(pick < 12 ? std::round(balance * 50) / 100 : balance);
            p.payment_method = "check";
            TRY(sales::record_payment(db_, p));
        }
        open_sales_.pop_back();
        return {};
    }

    // A bill as the form sends it, due on the vendor's 30 days, stored and
    // posted by the bill service.
    Status bill(const std::string& date) {
        Bill b;
        b.bill_number = fmt::format("BILL-{:06}", ++bills_);
        b.vendor_id = pick(vendors_);
        b.bill_date = date;
        b.due_date = thirty_days_after(date);
        int n = uniform(1, 4);
        std::int64_t cents = 0;
        for (int i = 0; i < n; ++i) {
            BillLineItem item;
            item.account_id = pick(expenses_);
            item.description = fmt::format("Item {}", i + 1);
            std::int64_t c = uniform(500, 80000);
            item.unit_price = static_cast<double>(c) / 100.0;
            item.line_total = Money::from_cents(c);
            cents += c;
            b.line_items.push_back(std::move(item));
        }
        b.subtotal = Money::from_cents(cents);
        if (uniform(0, 3) == 0) cents += uniform(100, 5000);  // freight or tax on the total
        b.total = b.balance_due = Money::from_cents(cents);
        b.tax_amount = b.total - b.subtotal;
        std::int64_t id = TRY(purchases::create_bill_transaction(db_, b));
        open_bills_.push_back({id, b.total});
        return {};
    }

    // The oldest open bill paid in full through the bill service; now and
    // then half paid (and left partly open), or voided.
    Status bill_payment(const std::string& date) {
        if (open_bills_.empty()) return bill(date);
        const auto [id, balance] = open_bills_.front();
        const int pick = uniform(0, 99);
        if (pick < 4) {
            TRY(purchases::void_bill(db_, id));
        } else {
            BillPayment p;
            p.bill_id = id;
            p.payment_date = date;
            p.amount = pick < 10 ? Money::round_micros(static_cast<__int128>(balance.cents()) * 5000) : balance;
            TRY(purchases::record_bill_payment(db_, p));
        }
        open_bills_.pop_front();
        return {};
    }

    Status pay_run(const std::string& date) {
        PayRun r;
        r.pay_run_number = fmt::format("PR-{:05}", ++pay_runs_);
        r.pay_period_start = date;
        r.pay_period_end = date;
        r.pay_date = date;
        const double gross = money(1800000, 2600000);
        r.total_gross_pay = Money::round(gross);
        r.total_deductions = Money::round(gross * 0.22);
        r.total_net_pay =
            r.total_gross_pay - r.total_deductions + (uniform(0, 3) == 0 ? Money::round(money(2000, 30000)) : Money{});
        r.total_employer_taxes = Money::round(gross * 0.0865);
        auto g = db_.lock();
        TRY(g->execute("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, status, "
                       "total_gross_pay, total_deductions, total_net_pay, total_employer_taxes) "
                       "VALUES (?1, ?2, ?3, ?4, 'approved', ?5, ?6, ?7, ?8)",
                       r.pay_run_number, r.pay_period_start, r.pay_period_end, r.pay_date, r.total_gross_pay,
                       r.total_deductions, r.total_net_pay, r.total_employer_taxes));
        r.id = g->last_insert_rowid();
        std::int64_t entry = TRY(payroll::post_pay_run(db_, r));
        TRY(g->execute("UPDATE pay_runs SET journal_entry_id = ?1, status = 'processed' WHERE id = ?2", entry, *r.id));
        return {};
    }

    // Depreciation, owner draws, card settlements, transfers: as the page
    // sends them.
    Status hand_made(const std::string& date) {
        const Money amount = Money::round(money(1000, 300000));
        std::int64_t from = pick(adjusting_), to = pick(adjusting_);
        JournalEntry e;
        e.entry_number = fmt::format("JE-M{:07}", ++manual_);
        e.entry_date = date;
        e.description = "Adjustment";
        e.is_posted = true;
        JournalEntryLine a = ledger::entry_line(from, "", amount, Money{}, 0);
        JournalEntryLine b = ledger::entry_line(to, "", Money{}, amount, 1);
        a.description.reset();
        b.description.reset();
        e.lines = {a, b};
        TRY(ledger::create_journal_entry(db_, e));
        return {};
    }

    // ---- the sales catalog, through its services ---------------------------
    template <size_t N>
    const char* word(const char* const (&words)[N]) {
        return words[uniform(0, int(N) - 1)];
    }

    // Customers, services, products (some with a long stock history) and
    // the sales-tax rate the invoice lines use, before the journal's sales.
    Status catalog_items() {
        static const char* const kFirst[] = {"Ada",  "Ben", "Carla", "Dev",  "Elena", "Farid", "Grace", "Hugo",
                                             "Ines", "Jon", "Kira",  "Liam", "Mia",   "Noah",  "Olga",  "Pia"};
        static const char* const kLast[] = {"Smith",    "Lovelace", "Okafor", "Nguyen", "Garcia", "Muller", "Rossi",
                                            "Kowalski", "Haddad",   "Tanaka", "Silva",  "Brown",  "Novak",  "Lee"};
        static const char* const kTrade[] = {"Northern", "Blue Ridge", "Summit", "Harbor", "Cedar",    "Prairie",
                                             "Granite",  "Riverside",  "Copper", "Maple",  "Lakeside", "Pioneer"};
        static const char* const kKinds[] = {"Lumber", "Plumbing", "Dental", "Bakery", "Logistics", "Roofing",
                                             "Design", "Electric", "Farms",  "Motors", "Printing",  "Clinic"};
        static const char* const kForm[] = {"LLC", "Inc.", "& Sons", "Co.", "Group", "Partners"};
        static const char* const kMaterial[] = {"Steel",  "Brass", "Oak",  "Copper", "Nylon",
                                                "Rubber", "Maple", "Zinc", "Vinyl",  "Cedar"};
        static const char* const kItem[] = {"Bolt",   "Hinge",   "Bracket", "Washer", "Panel", "Valve",
                                            "Gasket", "Fitting", "Clamp",   "Spacer", "Rail",  "Hook"};
        auto g = db_.lock();
        return db::with_transaction(g.connection(), [&]() -> Status {
            // A state, a county and a city, each with the rate its lines use.
            const std::pair<const char*, double> kJurisdictions[] = {
                {"Ohio", 5.75}, {"Franklin County", 1.25}, {"Columbus", 1.25}};
            for (const auto& [name, percent] : kJurisdictions) {
                TRY(g->execute("INSERT INTO tax_jurisdictions (name, state_code, tax_rate) VALUES (?1, 'OH', ?2)", name,
                               percent));
                TaxRate rate;
                rate.name = fmt::format("{} sales tax", name);
                rate.rate = percent;
                rate.jurisdiction_id = g->last_insert_rowid();
                tax_rates_.emplace_back(TRY(company::create_tax_rate(db_, rate)), percent);
            }
            for (int i = 0; i < size_.customers; ++i) {
                Customer c;
                if (uniform(0, 9) < 7) {
                    c.company_name = fmt::format("{} {} {}", word(kTrade), word(kKinds), word(kForm));
                } else {
                    c.first_name = word(kFirst);
                    c.last_name = word(kLast);
                }
                c.email = fmt::format("billing{}@example.com", i);
                c.payment_terms = 30;
                c.is_active = uniform(0, 19) != 0;
                customers_.push_back(TRY(sales::insert_customer(db_, c)));
            }
            for (int i = 1; i <= size_.services; ++i) {
                Service s;
                s.name = fmt::format("{} {} {}", word(kKinds), uniform(0, 1) ? "Service" : "Consulting", i);
                s.default_price = money(2500, 25000);
                s.is_active = uniform(0, 9) != 0;
                services_.push_back(TRY(sales::insert_service(db_, s)));
            }
            for (int i = 1; i <= size_.products; ++i) {
                Product p;
                p.name = fmt::format("{} {} {}", word(kMaterial), word(kItem), uniform(1, 400));
                p.sku = fmt::format("SKU-{:05}", i);
                p.unit_price = money(50, 50000);
                p.cost_price = std::round(p.unit_price * 55) / 100;
                p.quantity_on_hand = uniform(0, 500);
                p.reorder_point = uniform(0, 60);
                p.reorder_quantity = 100;
                p.track_inventory = uniform(0, 9) != 0;
                p.is_active = uniform(0, 19) != 0;
                std::int64_t id = TRY(sales::insert_product(db_, p));
                products_.push_back(id);
                if (i > size_.busy_products) continue;
                for (int m = 0; m < size_.movements; ++m) {
                    bool receipt = uniform(0, 3) == 0;
                    TRY(inventory::change_product_stock(
                        db_, id, receipt ? uniform(20, 200) : -uniform(1, 20), receipt ? "purchase" : "sale",
                        receipt ? "purchase_order" : "invoice", uniform(1, 200000), std::nullopt));
                }
            }
            return {};
        });
    }

    static std::string thirty_days_after(const std::string& date) {
        using namespace std::chrono;
        const year_month_day ymd{year{std::stoi(date.substr(0, 4))}, month{unsigned(std::stoi(date.substr(5, 2)))},
                                 day{unsigned(std::stoi(date.substr(8, 2)))}};
        return date_of_day((sys_days(ymd) + days(30)).time_since_epoch().count());
    }

    // 1 to 10 lines: products, services and free text, most taxed.
    Invoice random_invoice(const std::string& date, InvoiceStatus status) {
        Invoice inv;
        inv.customer_id = pick(customers_);
        inv.invoice_date = date;
        inv.due_date = thirty_days_after(date);
        inv.status = status;
        for (int i = 0, n = uniform(1, 10); i < n; ++i) {
            InvoiceLineItem l;
            l.line_order = i + 1;
            l.quantity = uniform(1, 20);
            l.unit_price = money(500, 40000);
            const int kind = uniform(0, 99);
            if (kind < 45) l.product_id = pick(products_);
            else if (kind < 80) l.service_id = pick(services_);
            l.description = fmt::format("{} {}", kind < 45 ? "Part" : kind < 80 ? "Service" : "Item", i + 1);
            if (uniform(0, 19) < 17) {
                const auto& [rate, percent] = tax_rates_[uniform(0, 2)];
                l.tax_rate_id = rate;
                l.tax_amount = Money::round(l.quantity * l.unit_price * percent / 100);
            }
            inv.line_items.push_back(std::move(l));
        }
        return inv;
    }

    // The invoices beyond the journal's sales (drafts, some voided) and the
    // estimates.
    Status catalog_documents() {
        static const EstimateStatus kEstimateStatus[] = {EstimateStatus::draft,    EstimateStatus::sent,
                                                         EstimateStatus::accepted, EstimateStatus::rejected,
                                                         EstimateStatus::void_,    EstimateStatus::sent};
        auto g = db_.lock();
        return db::with_transaction(g.connection(), [&]() -> Status {
            const std::int64_t last = today_day();
            std::int64_t have = TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM invoices"));
            for (; have < size_.invoices; ++have) {
                const std::int64_t day = last - uniform(0, size_.years * 365);
                Invoice inv = random_invoice(date_of_day(day), InvoiceStatus::draft);
                inv = TRY(sales::create_invoice_transaction(db_, std::move(inv)));
                if (uniform(0, 2) == 0) TRY(sales::void_invoice(db_, *inv.id));
            }
            for (int i = 0; i < size_.estimates; ++i) {
                const std::int64_t day = last - uniform(0, size_.years * 365);
                Invoice lines = random_invoice(date_of_day(day), InvoiceStatus::draft);
                Estimate e;
                e.customer_id = lines.customer_id;
                e.estimate_date = lines.invoice_date;
                e.expiry_date = date_of_day(day + 30);
                e.status = kEstimateStatus[uniform(0, 5)];
                for (const auto& l : lines.line_items) e.line_items.push_back(sales::estimate_line_of(l));
                TRY(sales::create_estimate(db_, std::move(e)));
            }
            return {};
        });
    }

    db::Database& db_;
    BookSize size_;
    std::mt19937 rng_;
    std::int64_t receivable_ = 0, sales_tax_ = 0, checking_ = 0;
    std::vector<std::int64_t> revenue_, expenses_, adjusting_, vendors_;
    std::deque<std::pair<std::int64_t, double>> open_sales_;  // invoice id, balance due
    std::vector<std::int64_t> customers_, services_, products_;
    std::vector<std::pair<std::int64_t, double>> tax_rates_;  // id, percent
    std::deque<std::pair<std::int64_t, Money>> open_bills_;  // id, balance due
    std::int64_t bills_ = 0, pay_runs_ = 0, manual_ = 0, clashes_ = 0;
};

// The mileage log beside the books: 20 vehicles, 100 dated rates and
// 40,000 trips over the book's eight years, made through the mileage
// services. Added to a working copy by the benchmark that needs it, so the
// cached book stays as the other benchmarks know it. The trips name the
// book's customers now and then.
struct MileageSize {
    int vehicles = 20;
    int rates = 100;
    int trips = 40000;
    int years = 8;
};

inline Status add_mileage_log(db::Database& db, MileageSize size = {}) {
    std::mt19937 rng(20260401);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        const std::vector<std::int64_t> customers = TRY(g->query_all(
            "SELECT id FROM customers ORDER BY id LIMIT 200", [](const db::Row& r) { return r.get<std::int64_t>(0); }));
        std::vector<std::int64_t> vehicles;
        for (int i = 1; i <= size.vehicles; ++i) {
            Vehicle v;
            v.name = fmt::format("Vehicle {:02}", i);
            v.year = 2015 + i % 10;
            v.make = i % 2 ? "Ford" : "Toyota";
            v.license_plate = fmt::format("CV-{:04}", i);
            vehicles.push_back(*TRY(mileage::create_vehicle(db, v)).id);
        }
        const std::int64_t last = today_day();
        const std::int64_t span = std::int64_t{size.years} * 365;
        for (int i = 0; i < size.rates; ++i) {
            MileageRate r;
            r.effective_date = date_of_day(last - span + span * i / size.rates);
            r.rate_per_mile = uniform(55, 75) / 100.0;
            r.rate_type = i % 4 ? MileageRateType::standard : MileageRateType::custom;
            TRY(mileage::create_mileage_rate(db, r));
        }
        static const MileageEntryStatus kStatus[] = {MileageEntryStatus::pending, MileageEntryStatus::approved,
                                                     MileageEntryStatus::reimbursed};
        for (int i = 0; i < size.trips; ++i) {
            MileageEntry e;
            e.entry_date = date_of_day(last - uniform(0, static_cast<int>(span)));
            e.starting_location = "Office";
            e.ending_location = fmt::format("Site {}", uniform(1, 500));
            e.distance = uniform(5, 2500) / 10.0;
            e.vehicle_id = vehicles[static_cast<std::size_t>(uniform(0, size.vehicles - 1))];
            if (!customers.empty() && uniform(0, 2) == 0)
                e.customer_id = customers[static_cast<std::size_t>(uniform(0, int(customers.size()) - 1))];
            e.rate_per_mile = 0.7;
            e.total_amount = e.distance * e.rate_per_mile;
            e.status = kStatus[uniform(0, 2)];
            TRY(mileage::create_mileage_entry(db, e));
        }
        return {};
    });
}

// A folder made once by `fill` and kept: the marker file "complete" says
// the filling ended.
template <typename F>
std::filesystem::path cached_folder(const std::filesystem::path& folder, F&& fill) {
    namespace fs = std::filesystem;
    if (fs::exists(folder / "complete")) return folder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    fill(folder);
    std::FILE* f = std::fopen((folder / "complete").c_str(), "w");
    if (f) std::fclose(f);
    return folder;
}

// The book of `entries` entries, generated once into `cache` and kept
// there (a minute or two at full size); callers work on a copy of its
// accounting.db.
inline std::filesystem::path cached_ledger_book(const std::filesystem::path& cache, std::int64_t entries) {
    return cached_folder(cache / fmt::format("corvanta-book-v6-{}", entries), [&](const std::filesystem::path& book) {
        auto backend = app::start_backend(book);
        auto db = backend.states->get<db::Database>();
        std::fprintf(stderr, "generating %lld entries in %s ...\n", static_cast<long long>(entries), book.c_str());
        BookSize size;
        size.entries = entries;
        // A small book for a quick check keeps its documents in proportion.
        size.invoices = std::min<std::int64_t>(size.invoices, entries / 2);
        size.estimates = static_cast<int>(std::min<std::int64_t>(size.estimates, entries / 20));
        BookGenerator gen(*db, size);
        auto stats = gen.run();
        if (!stats) {
            std::fprintf(stderr, "generation failed: %s\n", stats.error().display().c_str());
            std::exit(1);
        }
        std::fprintf(stderr, "%lld entries, %lld lines in %.1f s (%lld postings redrawn a taken number)\n",
                     static_cast<long long>(stats->entries), static_cast<long long>(stats->lines), stats->seconds,
                     static_cast<long long>(stats->number_clashes));
    });
}

// What every benchmark of the book takes: --ledger_entries=N (a small N
// makes a quick check) and --ledger_cache=DIR; the other arguments are the
// benchmark library's.
struct BookOptions {
    std::int64_t entries = 400000;
    std::filesystem::path cache = std::filesystem::temp_directory_path();
    std::vector<char*> rest;
};

inline BookOptions book_options(int argc, char** argv) {
    BookOptions o;
    for (int i = 0; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with("--ledger_entries=")) o.entries = std::atoll(argv[i] + 17);
        else if (a.starts_with("--ledger_cache=")) o.cache = argv[i] + 15;
        else o.rest.push_back(argv[i]);
    }
    return o;
}

// A fresh copy of a cached book, started as the program starts: what the
// benchmarks change never reaches the cache.
struct WorkingBook {
    std::unique_ptr<app::ToolDataDir> dir;
    app::Backend backend;

    Reply call(std::string_view command, json::Value args) const {
        return call_blocking(*backend.dispatcher, std::string(command), std::move(args), backend.states);
    }
    std::shared_ptr<db::Database> database() const { return backend.states->get<db::Database>(); }
};

inline std::unique_ptr<WorkingBook> working_copy(const std::filesystem::path& book) {
    auto w = std::make_unique<WorkingBook>();
    w->dir = std::make_unique<app::ToolDataDir>(std::nullopt);
    std::filesystem::copy_file(book / "accounting.db", w->dir->path() / "accounting.db");
    w->backend = app::start_backend(w->dir->path());
    return w;
}

// Runs the benchmarks the options left for the library.
inline void run_benchmarks(BookOptions& options) {
    int n = static_cast<int>(options.rest.size());
    benchmark::Initialize(&n, options.rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

}  // namespace corvanta::bench
