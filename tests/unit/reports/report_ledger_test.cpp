// The ledger reports: held against the plain queries over the journal on
// random books, checked against each other after batches of postings, and
// through the edge cases that decide a line.
#include "db/document_status.hpp"
#include "services/ledger/journal.hpp"
#include "services/ledger/trial_balance.hpp"
#include "services/purchases/vendor_service.hpp"
#include "services/reports/aging.hpp"
#include "services/reports/dashboard.hpp"
#include "services/reports/financial_statements.hpp"
#include "services/reports/general_ledger.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/invoice_service.hpp"
#include "unit/ledger/ledger_test_support.hpp"
#include "unit/reports/report_oracle.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <map>
#include <random>

using namespace corvanta;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Fixture shared by the tests below. post, move and old_move write entries to the books, pl to gl
// run one report and unwrap its Result, and random_documents adds invoices and bills through the
// sales and purchase services. All of them work on the same db, and the counters at the end keep
// entry and bill numbers distinct within a test.
class ReportTest : public test::LedgerTest {
protected:
    // Writes one entry through the ledger service and gives back its id. The number comes from
    // posted_, so two calls in one test never share one. A refused entry is recorded as a test
    // failure and returns 0, but the test goes on.
    std::int64_t post(const std::string& date, std::vector<JournalEntryLine> lines, bool posted = true,
                      std::optional<std::string> description = "Entry") {
        JournalEntry e = entry(fmt::format("JE-T{:05}", ++posted_), date, std::move(lines));
        e.is_posted = posted;
        e.description = std::move(description);
        auto r = ledger::post_journal_entry(*db, e);
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(0);
    }
    // The first account named is the one debited and the second the one credited, whatever the
    // words from and to suggest: move(d, "1100", "4000", 1000) raises receivables and revenue, and
    // the same call with the accounts swapped takes both down.
    void move(const std::string& date, const std::string& from, const std::string& to, double amount) {
        post(date, {debit(account(from), amount), credit(account(to), amount)});
    }
    // The same as it stands in a file from before whole cents.
    void old_move(const std::string& date, const std::string& from, const std::string& to, double amount) {
        // Draws from the same counter as post, so both kinds of entry can be mixed in one book
        // without a clash of numbers. The amounts are handed over as plain doubles, which is how
        // 0.011 gets into the books.
        old_entry(fmt::format("JE-T{:05}", ++posted_), date, {{account(from), amount, 0}, {account(to), 0, amount}});
    }
    std::int64_t add_account(const std::string& number, std::int64_t type) {
        return exec(
            fmt::format("INSERT INTO accounts (account_number, name, account_type_id) VALUES ('{}', 'Acct {}', {})",
                        number, number, type));
    }

    // Unwraps a report. A failed Result is recorded with its message and replaced by an empty T,
    // so the comparisons after it still run, against an empty report, instead of reading a missing
    // value.
    template <typename T>
    T ok(Result<T> r) {
        EXPECT_TRUE(r) << r.error().display();
        return r ? std::move(*r) : T{};
    }
    ProfitLossReport pl(const std::string& a, const std::string& b) { return ok(reports::profit_loss(*db, a, b)); }
    BalanceSheetReport bs(const std::string& d) { return ok(reports::balance_sheet(*db, d)); }
    TrialBalanceReport tb(const std::string& d) { return ok(reports::trial_balance_report(*db, d)); }
    CashFlowStatement cf(const std::string& a, const std::string& b) { return ok(reports::cash_flow(*db, a, b)); }
    // With no account given the report covers the accounts that have lines in the range, and the
    // default page is left for general_ledger to interpret.
    GeneralLedgerReport gl(const std::string& a, const std::string& b, std::optional<std::int64_t> account = {},
                           GeneralLedgerPage page = {}) {
        return ok(reports::general_ledger(*db, a, b, account, page));
    }

    // The pages of the general ledger joined back into one report: an
    // account split over pages continues in the next page's first block.
    GeneralLedgerReport joined_pages(const std::string& a, const std::string& b, std::optional<std::int64_t> account,
                                     std::int64_t per_page) {
        // Starts with the asked range and no accounts; total_lines is filled in from page 1 and
        // every later page has to repeat it, the empty one that ends the loop included.
        GeneralLedgerReport all{a, b, {}, 0};
        // Pages count from 1 and there is no page count to stop at: the loop ends at the first
        // page without accounts, so it also relies on a page past the end being an empty report
        // and not an error.
        for (std::int64_t p = 1;; ++p) {
            GeneralLedgerReport page = gl(a, b, account, {p, per_page});
            if (p == 1) all.total_lines = page.total_lines;
            EXPECT_EQ(page.total_lines, all.total_lines) << "page " << p;
            if (page.accounts.empty()) break;
            std::int64_t lines = 0;
            for (auto& acc : page.accounts) {
                lines += static_cast<std::int64_t>(acc.entries.size());
                // Comparing with the last joined block is enough, because an account's lines stand
                // together in the report and a split account can only continue at the head of the
                // next page.
                if (!all.accounts.empty() && all.accounts.back().account_number == acc.account_number) {
                    auto& last = all.accounts.back();
                    // Opening and closing balances belong to the account over the whole range, not
                    // to the part on this page, so both halves of a split account must show the
                    // same two figures.
                    EXPECT_EQ(last.opening_balance, acc.opening_balance);
                    EXPECT_EQ(last.closing_balance, acc.closing_balance);
                    last.entries.insert(last.entries.end(), acc.entries.begin(), acc.entries.end());
                } else {
                    all.accounts.push_back(std::move(acc));
                }
            }
            EXPECT_LE(lines, per_page);
            // Stops a report whose pages never run out, which would otherwise hang the test.
            if (p > 10000) break;
        }
        return all;
    }

    // Random sales and purchases through their services: invoices of whole
    // cents (some drafts), paid in full or in part or voided, and bills
    // paid or voided likewise, dated within 2025.
    void random_documents(std::mt19937& rng, int count) {
        // The caller's generator is taken by reference, so each call goes on with the same random
        // sequence and a fixed seed repeats the same documents. The ASSERTs leave only this
        // function, so a caller that must stop as well has to check for a fatal failure.
        auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto date = [&] { return fmt::format("2025-{:02}-{:02}", uniform(1, 12), uniform(1, 28)); };
        // The four customers and four vendors are made on the first call and reused by later ones,
        // so their balances build up over the batches. The draws from 0 to 3 below depend on there
        // being exactly four of each.
        if (customers_.empty()) {
            for (int i = 0; i < 4; ++i) {
                Customer c;
                c.company_name = fmt::format("Customer {}", i);
                customers_.push_back(sales::insert_customer(*db, c).value_or(0));
                Vendor v;
                v.company_name = fmt::format("Vendor {}", i);
                vendors_.push_back(purchases::insert_vendor(*db, v).value_or(0));
            }
        }
        for (int i = 0; i < count; ++i) {
            if (uniform(0, 1)) {
                Invoice inv;
                inv.customer_id = customers_[uniform(0, 3)];
                inv.invoice_date = date();
                inv.due_date = date();
                // One invoice in five on average stays a draft; the rest are sent.
                inv.status = uniform(0, 4) == 0 ? InvoiceStatus::draft : InvoiceStatus::sent;
                for (int l = 0, n = uniform(1, 3); l < n; ++l) {
                    InvoiceLineItem line;
                    line.description = "Work";
                    line.quantity = uniform(1, 3);
                    // From 0.01 to 900.00. With a whole quantity of 1 to 3, each line comes to
                    // whole cents and to at least one cent.
                    line.unit_price = uniform(1, 90000) / 100.0;
                    inv.line_items.push_back(line);
                }
                auto made = sales::create_invoice_transaction(*db, inv);
                ASSERT_TRUE(made) << made.error().display();
                // Ten equal chances: 0 and 1 void the invoice, 2 and 3 pay a random part, 4 to 6
                // pay it in full, and 7 to 9 leave it as it was made.
                const int fate = uniform(0, 9);
                if (fate < 2) {
                    ASSERT_TRUE(sales::void_invoice(*db, *made->id));
                } else if (fate < 7) {
                    Payment p;
                    p.invoice_id = *made->id;
                    // Dating the payment on the invoice's own day keeps it within 2025 and never
                    // before the invoice.
                    p.payment_date = made->invoice_date;
                    const auto cents = made->balance_due.cents();
                    // The random part runs from one cent up to the whole balance, so a part
                    // payment can now and then settle the invoice. The balance is the one the
                    // service returned, not one worked out here.
                    p.amount = Money::from_cents(fate < 4 ? uniform(1, static_cast<int>(cents)) : cents);
                    auto paid = sales::record_payment(*db, p);
                    ASSERT_TRUE(paid) << paid.error().display();
                }
            } else {
                Bill b;
                // The counter runs on over the batches, so a bill number is not used twice in one
                // test.
                b.bill_number = fmt::format("B-{:05}", ++bills_);
                b.vendor_id = vendors_[uniform(0, 3)];
                b.bill_date = date();
                b.due_date = date();
                std::int64_t cents = 0;
                for (const char* number : {"6200", "5000"}) {
                    BillLineItem line;
                    line.account_id = account(number);
                    line.description = "Goods";
                    const int c = uniform(1, 50000);
                    line.unit_price = c / 100.0;
                    line.line_total = Money::from_cents(c);
                    cents += c;
                    b.line_items.push_back(line);
                }
                // The bill is handed over with its totals already set, so they must equal the sum
                // of the two lines. Adding up integer cents keeps them exact, where adding the
                // double prices might drift.
                b.subtotal = b.total = b.balance_due = Money::from_cents(cents);
                auto id = purchases::create_bill_transaction(*db, b);
                ASSERT_TRUE(id) << id.error().display();
                const int fate = uniform(0, 9);
                if (fate < 2) {
                    ASSERT_TRUE(purchases::void_bill(*db, *id));
                } else if (fate < 7) {
                    BillPayment p;
                    p.bill_id = *id;
                    p.payment_date = b.bill_date;
                    // Same split as for invoices: 2 and 3 pay between one cent and the full total,
                    // 4 to 6 pay all of it.
                    p.amount = Money::from_cents(fate < 4 ? uniform(1, static_cast<int>(cents)) : cents);
                    auto paid = purchases::record_bill_payment(*db, p);
                    ASSERT_TRUE(paid) << paid.error().display();
                }
            }
        }
    }

    // GoogleTest builds a new fixture object for each test, so numbering starts again at 1 and the
    // party lists start empty every time.
    int posted_ = 0, bills_ = 0;
    std::vector<std::int64_t> customers_, vendors_;
};

// ---- the same answers as the plain queries, on random books ------------------

class ReportOracleTest : public ReportTest, public ::testing::WithParamInterface<unsigned> {};

// Builds one random book per seed and compares each report with the oracle's answer for the same
// dates. The chart, the entries and the inactive flags are all in place before the first
// comparison, and nothing is written after it.
TEST_P(ReportOracleTest, ReportsMatchThePlainQueries) {
    std::mt19937 rng(GetParam());
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // A chart with every account type, and accounts numbered to sort as text.
    for (int t = 1; t <= 16; ++t) add_account(fmt::format("{}", 7000 + t), t);
    add_account("10000", 15);
    // The account list read below falls back to an empty one if its query fails. Comparing its
    // size with this count stops the test there, before any() could draw from an empty list.
    auto ids = value<std::int64_t>("SELECT COUNT(*) FROM accounts");
    std::vector<std::int64_t> accounts;
    {
        auto g = db->lock();
        accounts = g->query_all("SELECT id FROM accounts ORDER BY id", [](const db::Row& r) {
                        return r.get<std::int64_t>(0);
                    }).value_or(std::vector<std::int64_t>{});
    }
    ASSERT_EQ(static_cast<std::int64_t>(accounts.size()), ids);
    auto any = [&] { return accounts[uniform(0, int(accounts.size()) - 1)]; };
    // Dates crowd the ends of the ranges asked for below.
    const std::vector<std::string> dates = {"2024-12-31", "2025-01-01", "2025-01-15", "2025-01-31", "2025-02-01",
                                            "2025-02-14", "2025-02-28", "2025-03-01", "2025-03-31", "2025-04-01"};
    auto date = [&] { return dates[uniform(0, int(dates.size()) - 1)]; };
    for (int i = 0; i < 160; ++i) {
        std::int64_t a = any(), b = any();
        if (a == b) continue;
        // About one amount in ten is tiny, half of those 0.01 and half 0.011, to sit close to the
        // point where a net is dropped or kept as a line. The others run from 0.01 to 5000.00 in
        // whole cents.
        double amount = uniform(0, 9) == 0 ? (uniform(0, 1) ? 0.01 : 0.011) : uniform(1, 500000) / 100.0;
        std::optional<std::string> text = uniform(0, 4) == 0 ? std::nullopt : std::optional<std::string>("Moved");
        // About one entry in six is stored as not posted, so the reports and the oracle must also
        // agree on how such entries are treated.
        const bool posted = uniform(0, 5) != 0;
        // A fraction of a cent comes only from old files.
        if (amount == 0.011)
            old_entry(fmt::format("JE-T{:05}", ++posted_), date(), {{a, amount, 0}, {b, 0, amount}}, posted, text);
        else post(date(), {debit(a, amount), credit(b, amount)}, posted, text);
    }
    // Nets of exactly a cent, of 0.011 and of nothing on chosen accounts.
    post("2025-02-01", {debit(account("6400"), 0.01), credit(account("1000"), 0.01)});
    old_move("2025-02-28", "6500", "1000", 0.011);
    // These two entries cancel on 6600 over the whole of February, but the one-day range of
    // 2025-02-14 sees only the first of them, so the same pair tests both a net of nothing and a
    // real one.
    post("2025-02-14", {debit(account("6600"), 12.5), credit(account("1000"), 12.5)});
    post("2025-02-15", {debit(account("1000"), 12.5), credit(account("6600"), 12.5)});
    // Some accounts go inactive with lines on them.
    exec("UPDATE accounts SET is_active = 0 WHERE account_number IN ('7004', '7012', '7015', '6300')");

    test::ReportOracle oracle(*db);
    // Besides whole months and the year, the fourth range is a single day, the fifth ends before
    // it starts, and the last ends at a text that sorts after every date in the book.
    const std::vector<std::pair<std::string, std::string>> ranges = {
        {"2025-01-01", "2025-01-31"}, {"2025-02-01", "2025-02-28"}, {"2025-01-01", "2025-12-31"},
        {"2025-02-14", "2025-02-14"}, {"2025-03-01", "2025-01-01"}, {"", "9999"}};
    for (const auto& [a, b] : ranges) {
        SCOPED_TRACE(fmt::format("{} .. {}", a, b));
        test::expect_same(pl(a, b), oracle.profit_loss(a, b));
        test::expect_same(cf(a, b), oracle.cash_flow(a, b));
        test::expect_same(gl(a, b), oracle.general_ledger(a, b));
        // A page size of 1 splits each account at every line, while 3 and 7 cut at uneven places.
        // 500 holds the whole book on page 1, since at most 164 entries of two lines make 328.
        for (std::int64_t per_page : {1, 3, 7, 500})
            test::expect_same(joined_pages(a, b, {}, per_page), oracle.general_ledger(a, b));
        std::int64_t one = account("1000");
        test::expect_same(gl(a, b, one), oracle.general_ledger(a, b, one));
        test::expect_same(joined_pages(a, b, one, 4), oracle.general_ledger(a, b, one));
    }
    // 2024-12-31 is the earliest date an entry can have here and 2025-04-01 the latest, so the
    // dates go from the first day's postings alone to the complete book.
    for (const std::string d : {"2024-12-31", "2025-01-31", "2025-02-28", "2025-04-01", ""}) {
        SCOPED_TRACE(d);
        test::expect_same(bs(d), oracle.balance_sheet(d));
        test::expect_same(tb(d), oracle.trial_balance(d));
    }
}

// Each seed runs as a test of its own, and fixed seeds make a failure repeatable. The generator's
// sequence is set by the C++ standard but uniform_int_distribution is not, so another standard
// library may build different books from the same seed.
INSTANTIATE_TEST_SUITE_P(Seeds, ReportOracleTest, ::testing::Values(1u, 2u, 3u, 4u));

// ---- the reports hold together after batches of postings -----------------------

TEST_F(ReportTest, ReportsAgreeWithEachOtherAfterEachBatch) {
    // Needs no oracle: the books grow over six batches, and after each one the reports are held
    // against each other and against short sums over the tables. Since the batches pile up, a
    // figure that goes wrong in one stays visible in the next.
    std::mt19937 rng(77);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::pair<std::int64_t, std::string>> accounts;  // id, normal balance
    {
        auto g = db->lock();
        // Only active accounts are drawn, so all of the direct postings below go to accounts in
        // use.
        accounts = g->query_all("SELECT a.id, at.normal_balance FROM accounts a JOIN account_types at "
                                "ON at.id = a.account_type_id WHERE a.is_active = 1 ORDER BY a.id",
                                [](const db::Row& r) -> Result<std::pair<std::int64_t, std::string>> {
                                    return std::pair{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::string>(1))};
                                })
                       .value_or(decltype(accounts){});
    }
    const std::string start = "2025-01-01";
    for (int batch = 0; batch < 6; ++batch) {
        for (int i = 0; i < 40; ++i) {
            std::int64_t a = accounts[uniform(0, int(accounts.size()) - 1)].first;
            std::int64_t b = accounts[uniform(0, int(accounts.size()) - 1)].first;
            if (a == b) continue;
            int cents = uniform(1, 300000);
            // Split credits now and then, in whole cents.
            int part = uniform(0, 1) ? cents : uniform(0, cents);
            // One debit against one or two credits that add up to it: with cents 1000 and part 400
            // the entry is 10.00 against 4.00 and 6.00. The account of the second credit is not
            // compared with a or b, so one account can stand twice in an entry.
            std::vector<JournalEntryLine> lines{debit(a, cents / 100.0), credit(b, part / 100.0)};
            if (part < cents)
                lines.push_back(credit(accounts[uniform(0, int(accounts.size()) - 1)].first, (cents - part) / 100.0));
            post(fmt::format("2025-{:02}-{:02}", uniform(1, 12), uniform(1, 28)), lines, uniform(0, 9) != 0);
        }
        // A fatal failure inside the helper returns only from the helper; this wrapper carries it
        // up, so the checks below do not run on a half-built batch.
        ASSERT_NO_FATAL_FAILURE(random_documents(rng, 12));
        // The end date moves on by two months a batch: January 28, then March, May, July,
        // September and November. Entries are dated over the whole year, so there are usually
        // postings after the end date that the reports have to leave out.
        const std::string end = fmt::format("2025-{:02}-28", 2 * batch + 1);
        SCOPED_TRACE(end);
        // Every line is whole cents, so the reports agree to the cent: an
        // account a report leaves out is one whose figure is 0.
        BalanceSheetReport sheet = bs(end);
        // Holds exactly because every entry balances and the earnings line inside equity carries
        // what the income and expense accounts have gathered.
        EXPECT_EQ(sheet.total_assets, sheet.total_liabilities + sheet.total_equity);

        // Net income of the range is the earnings line's move over it.
        auto earnings = [&](const std::string& d) {
            // The earnings line stands for no account, so the blank number tells it from a real
            // account that happens to have the same name. The sheet leaves the line out when
            // earnings are nothing, which is why a missing one counts as 0.
            for (const auto& l : bs(d).equity)
                if (l.account_name == "Current Year Earnings" && l.account_number.empty()) return l.balance;
            return Money{};
        };
        // 2024-12-31 is the day before start, so the difference takes in just the days from start
        // to end, both included.
        EXPECT_EQ(pl(start, end).net_income, earnings(end) - earnings("2024-12-31"));

        // Ending cash is the cash accounts' balance at the end.
        auto sum = [&](const std::string& sql, const auto&... args) {
            // Adds up in the database and rounds the result once, the way the reports themselves
            // round. The arguments are bound to ?1 and onwards.
            return Money::round(value<double>(sql, args...));
        };
        // Account type 1 is the cash type. The sum takes the lines of all entries up to the end
        // date, whatever their is_posted flag.
        Money cash = sum("SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) FROM journal_entry_lines l "
                         "JOIN journal_entries je ON je.id = l.journal_entry_id JOIN accounts a "
                         "ON a.id = l.account_id WHERE a.account_type_id = 1 AND je.entry_date <= ?1",
                         end);
        EXPECT_EQ(cf(start, end).ending_cash, cash);

        // Each account's closing balance is its trial-balance net on its
        // normal side.
        std::map<std::string, Money> nets;
        // A row's debit column less its credit column gives the net with its sign: positive for a
        // net debit, negative for a net credit.
        for (const auto& row : tb(end).accounts) nets[row.account_number] = row.debit_balance - row.credit_balance;
        auto normal = [&](const std::string& number) {
            return value<std::string>("SELECT at.normal_balance FROM accounts a JOIN account_types at "
                                      "ON at.id = a.account_type_id WHERE a.account_number = ?1",
                                      number);
        };
        for (const auto& acc : gl(start, end).accounts) {
            // An account whose net is nothing has no trial-balance row but can still have ledger
            // lines in the range, so a missing row stands for 0.
            Money net = nets.count(acc.account_number) ? nets[acc.account_number] : Money{};
            // The general ledger shows a credit account as positive when its credits are larger. A
            // net of -650 on a revenue account must appear there as 650.
            if (normal(acc.account_number) == "credit") net = -net;
            EXPECT_EQ(acc.closing_balance, net) << acc.account_number;
        }

        // The agings hold every open document's balance, and so do the
        // dashboard's figures; each party row is its documents' sum.
        const std::string open_invoices =
            "SELECT COALESCE(SUM(balance_due), 0) FROM invoices WHERE " + document_status::kOpenInvoice.of("status");
        // Both queries end in their WHERE condition, which lets the row checks below append a
        // further AND for one customer or vendor.
        const std::string open_bills =
            "SELECT COALESCE(SUM(balance_due), 0) FROM bills WHERE " + document_status::kOpenBill.of("status");
        const Money receivable = sum(open_invoices), payable = sum(open_bills);
        // As of today (`end`), what is open now.
        AgingReport ar = ok(reports::receivable_aging(*db, end, end));
        AgingReport ap = ok(reports::payable_aging(*db, end, end));
        EXPECT_EQ(ar.totals.total, receivable);
        EXPECT_EQ(ap.totals.total, payable);
        // The five buckets add up to the total only because these documents are in whole cents.
        // With fractions each bucket is rounded by itself and the sum may miss by a cent, as the
        // old-file test below shows.
        EXPECT_EQ(ar.totals.current + ar.totals.days_1_30 + ar.totals.days_31_60 + ar.totals.days_61_90 +
                      ar.totals.over_90,
                  receivable);
        for (const auto& row : ar.items)
            EXPECT_EQ(row.total, sum(open_invoices + " AND customer_id = ?1", row.id)) << row.name;
        for (const auto& row : ap.items)
            EXPECT_EQ(row.total, sum(open_bills + " AND vendor_id = ?1", row.id)) << row.name;
        DashboardStats stats = ok(reports::dashboard_stats(*db, 2025));
        EXPECT_EQ(stats.accounts_receivable, receivable);
        EXPECT_EQ(stats.accounts_payable, payable);
        DashboardChartData chart = ok(reports::dashboard_chart(*db));
        EXPECT_EQ(chart.ar_aging.total, receivable);
        EXPECT_EQ(chart.ap_aging.total, payable);
    }
}

// ---- the lines that decide a figure ----------------------------------------------

TEST_F(ReportTest, ProfitAndLossKeepsTheWindowAndDropsOnlyZero) {
    move("2025-03-01", "1100", "4000", 1000);
    // Debits the revenue account, so revenue falls from 1000 to 800.
    move("2025-03-31", "4000", "1100", 200);  // on the end date: counts
    move("2025-04-01", "1100", "4000", 999);  // the day after: does not
    move("2025-03-10", "6200", "1010", 300);
    move("2025-03-11", "1010", "6200", 50);
    move("2025-03-12", "6400", "1010", 0.01);  // a cent: listed
    move("2025-03-12", "6500", "1010", 12.5);  // in and out: nets to nothing, dropped
    move("2025-03-13", "1010", "6500", 12.5);
    move("2025-02-28", "6300", "1010", 75);    // before the window only
    ProfitLossReport r = pl("2025-03-01", "2025-03-31");
    ASSERT_EQ(r.revenue.size(), 1u);
    EXPECT_EQ(r.revenue[0].balance, 800);
    ASSERT_EQ(r.expenses.size(), 2u);
    EXPECT_EQ(r.expenses[0].account_number, "6200");
    EXPECT_EQ(r.expenses[0].balance, 250);
    EXPECT_EQ(r.expenses[1].account_number, "6400");
    EXPECT_EQ(r.expenses[1].balance, 0.01);
    // 800 of revenue less 250 and 0.01 of expenses.
    EXPECT_EQ(r.net_income, 549.99);

    // An inactive account still reports what it holds.
    deactivate("6200");
    EXPECT_EQ(pl("2025-03-01", "2025-03-31").expenses.size(), 2u);
    // A window that starts after it ends selects nothing.
    ProfitLossReport none = pl("2025-04-01", "2025-03-01");
    EXPECT_TRUE(none.revenue.empty() && none.expenses.empty());
    // A floating-point -0.0 compares equal to 0, so an ordinary EXPECT_EQ would let it through and
    // only the sign bit shows that a report would print a minus sign.
    EXPECT_FALSE(std::signbit(none.net_income.units()));
}

TEST_F(ReportTest, BalanceSheetCarriesAllEarlierEarnings) {
    // Revenue of 5000 from 2023 and rent of 3000 in 2025 must both be in the earnings line, giving
    // 2000. Despite its name the line is not limited to the year of the sheet.
    move("2023-06-01", "1010", "4000", 5000);
    move("2025-03-31", "6200", "1010", 3000);
    BalanceSheetReport r = bs("2025-03-31");
    ASSERT_FALSE(r.equity.empty());
    // The earnings line comes last in equity and has no account number, so the checks here read it
    // with back().
    EXPECT_EQ(r.equity.back().account_number, "");
    EXPECT_EQ(r.equity.back().account_name, "Current Year Earnings");
    EXPECT_EQ(r.equity.back().balance, 2000);
    EXPECT_EQ(r.total_assets, 2000);
    EXPECT_EQ(r.total_equity, 2000);
    // Earnings of a cent give a line, of nothing none; a loss a negative one.
    EXPECT_EQ(bs("2025-03-30").equity.back().balance, 5000);
    // Walks the earnings over the edge in three steps: 2000 less 1999.99 leaves 0.01, one more
    // cent leaves nothing and the line goes, and a further 100 brings it back as -100.
    move("2025-04-01", "6200", "1010", 1999.99);
    EXPECT_EQ(bs("2025-04-01").equity.back().balance, 0.01);
    move("2025-04-02", "6200", "1010", 0.01);
    EXPECT_TRUE(bs("2025-04-02").equity.empty());
    move("2025-04-03", "6200", "1010", 100);
    EXPECT_EQ(bs("2025-04-03").equity.back().balance, -100);
    // The seeded chart alone: nothing, zeros without a minus sign.
    BalanceSheetReport empty = bs("2000-01-01");
    EXPECT_TRUE(empty.assets.empty() && empty.liabilities.empty() && empty.equity.empty());
    EXPECT_FALSE(std::signbit(empty.total_equity.units()));
}

TEST_F(ReportTest, StatementsBalanceWhateverIsDeactivated) {
    // 100.00 of capital, 40.00 of it into savings and 25.00 spent on rent;
    // then savings, rent and the capital account go inactive.
    move("2025-01-02", "1010", "3000", 100);
    move("2025-01-03", "1020", "1010", 40);
    move("2025-01-04", "6200", "1010", 25);
    for (const char* number : {"1020", "6200", "3000"}) deactivate(number);
    // Generic over the line type, because balance sheet, trial balance and income lines are
    // different lists that each carry an account_number.
    auto listed = [](const auto& lines, const std::string& number) {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.account_number == number; });
    };
    BalanceSheetReport sheet = bs("2025-01-31");
    EXPECT_TRUE(listed(sheet.assets, "1020"));
    EXPECT_EQ(sheet.total_assets, Money::from_cents(7500));  // 35.00 + 40.00
    EXPECT_EQ(sheet.total_liabilities + sheet.total_equity, Money::from_cents(7500));  // 100.00 - 25.00
    TrialBalanceReport report = tb("2025-01-31");
    EXPECT_TRUE(listed(report.accounts, "1020"));
    EXPECT_EQ(report.total_debits, Money::from_cents(10000));  // 35.00 + 40.00 + 25.00
    EXPECT_EQ(report.total_credits, Money::from_cents(10000));
    // The ledger service has a trial balance of its own beside the report. Both must count the
    // inactive accounts, or the two would disagree on the same books.
    TrialBalance ledger = ok(ledger::trial_balance(*db, "2025-01-31"));
    EXPECT_TRUE(ledger.is_balanced);
    EXPECT_EQ(ledger.total_debits, Money::from_cents(10000));
    ProfitLossReport income = pl("2025-01-01", "2025-01-31");
    EXPECT_TRUE(listed(income.expenses, "6200"));
    EXPECT_EQ(income.net_income, -Money::from_cents(2500));
}

TEST_F(ReportTest, TrialBalanceColumnsFollowTheNetDebit) {
    add_account("10000", 15);
    // With the next entry this leaves 1010 at 1500 - 400 - 0.02 - 0.01 = 1099.97, and the three
    // debit rows 0.02, 1099.97 and 0.01 add up to the 1100 credited on 2000.
    move("2025-01-05", "1010", "2000", 1500);
    move("2025-01-06", "2000", "1010", 400);
    move("2025-01-07", "10000", "1010", 0.02);
    move("2025-01-08", "6200", "1010", 0.01);
    TrialBalanceReport r = tb("2025-01-08");
    std::vector<std::string> rows;
    rows.reserve(r.accounts.size());
    // Joining number, type and both columns into one text lets a single matcher check the row
    // order together with each row's contents.
    for (const auto& a : r.accounts)
        rows.push_back(fmt::format("{}|{}|{}|{}", a.account_number, a.account_type, a.debit_balance, a.credit_balance));
    // "10000" sorts before "1010" as text; 6200's cent is a line.
    EXPECT_THAT(rows, ::testing::ElementsAre("10000|Operating Expenses|0.02|0", "1010|Cash and Bank|1099.97|0",
                                             "2000|Accounts Payable|0|1100", "6200|Operating Expenses|0.01|0"));
    EXPECT_EQ(r.total_debits, 1100);
    EXPECT_EQ(r.total_credits, 1100);
    EXPECT_EQ(tb("2025-01-04").accounts.size(), 0u);
}

TEST_F(ReportTest, GeneralLedgerRunsFromTheOpeningBalance) {
    // Falls before the March range, so it shows only as the opening balance of 500. Credits raise
    // 4000 and debits lower it: 500 + 200 = 700, then 700 - 50 = 650.
    move("2025-02-28", "1100", "4000", 500);
    std::int64_t first =
        post("2025-03-03", {debit(account("1100"), 200), credit(account("4000"), 200)}, true, std::nullopt);
    move("2025-03-05", "4000", "1100", 50);
    // Does not touch 4000, so that account keeps two lines in the range, but it brings 1010 into
    // the unfiltered report, which then has the three accounts 1010, 1100 and 4000.
    move("2025-03-05", "1010", "1100", 25);
    GeneralLedgerReport r = gl("2025-03-01", "2025-03-31", account("4000"));
    ASSERT_EQ(r.accounts.size(), 1u);
    const auto& sales = r.accounts[0];
    EXPECT_EQ(sales.opening_balance, 500);
    ASSERT_EQ(sales.entries.size(), 2u);
    EXPECT_EQ(sales.entries[0].entry_number,
              value<std::string>("SELECT entry_number FROM journal_entries WHERE id = ?1", first));
    EXPECT_EQ(sales.entries[0].description, std::nullopt);
    EXPECT_EQ(sales.entries[0].running_balance, 700);
    EXPECT_EQ(sales.entries[1].running_balance, 650);
    EXPECT_EQ(sales.closing_balance, 650);
    EXPECT_EQ(r.total_lines, 2);
    // Inactive accounts still show; an account without lines in the range
    // does not, even when asked for.
    deactivate("4000");
    EXPECT_EQ(gl("2025-03-01", "2025-03-31").accounts.size(), 3u);
    EXPECT_TRUE(gl("2025-03-01", "2025-03-31", account("6200")).accounts.empty());
    // A credit account with nothing earlier opens at 0 without a minus sign.
    GeneralLedgerReport ap = gl("2025-02-01", "2025-02-28", account("4000"));
    EXPECT_FALSE(std::signbit(ap.accounts.at(0).opening_balance.units()));
}

TEST_F(ReportTest, GeneralLedgerPagesCarryTheWholeReportsFigures) {
    // Day d moves d, so a running balance tells which day a line is from. A range from January 2
    // leaves the 1 of January 1 as the opening balance and holds eight days, which is eight lines
    // for 1010 followed by eight for 4000.
    for (int d = 1; d <= 9; ++d) move(fmt::format("2025-01-{:02}", d), "1010", "4000", d);
    // Page 2 of 4 lines: lines 5 to 8 of the range, over both accounts'
    // blocks, each with its whole-report running balance.
    GeneralLedgerReport p = gl("2025-01-02", "2025-01-31", std::nullopt, {2, 4});
    EXPECT_EQ(p.total_lines, 16);
    ASSERT_EQ(p.accounts.size(), 1u);
    EXPECT_EQ(p.accounts[0].account_number, "1010");
    EXPECT_EQ(p.accounts[0].opening_balance, 1);
    EXPECT_EQ(p.accounts[0].closing_balance, 45);
    ASSERT_EQ(p.accounts[0].entries.size(), 4u);
    // The balance counts the opening 1 and also the lines of page 1, and comes to 21. A page that
    // started its sum afresh would show 6.
    EXPECT_EQ(p.accounts[0].entries[0].running_balance, 1 + 2 + 3 + 4 + 5 + 6);
    GeneralLedgerReport q = gl("2025-01-02", "2025-01-31", std::nullopt, {3, 3});
    ASSERT_EQ(q.accounts.size(), 2u);  // 1010's last two lines, 4000's first
    EXPECT_EQ(q.accounts[1].entries.at(0).running_balance, 3);
    EXPECT_TRUE(gl("2025-01-02", "2025-01-31", std::nullopt, {99, 500}).accounts.empty());
}

TEST_F(ReportTest, CashFlowExplainsTheChangeInCash) {
    // A sale on credit earns 1000 without any cash, so the rise in receivables has to take the
    // same 1000 off again and the net change is 0.
    move("2025-01-02", "1100", "4000", 1000);
    CashFlowStatement sale = cf("2025-01-01", "2025-01-31");
    ASSERT_EQ(sale.operating_activities.size(), 2u);
    EXPECT_EQ(sale.operating_activities[1].description, "Change in Accounts Receivable");
    EXPECT_EQ(sale.operating_activities[1].amount, -1000);
    EXPECT_EQ(sale.net_cash_change, 0);
    // Collecting the 1000 brings receivables back to where they began the month, so their line
    // disappears from the second statement.
    move("2025-01-20", "1010", "1100", 1000);
    move("2025-01-21", "1010", "3000", 5000);
    // Debits an equity account, so financing is 5000 - 800 = 4200, shown as one line for both
    // equity accounts.
    move("2025-01-22", "3100", "1010", 800);
    move("2025-01-23", "1500", "1010", 2000);
    move("2025-01-24", "1300", "1010", 0.01);  // a cent: a line
    move("2025-01-24", "1200", "1010", 0.02);
    move("2025-01-25", "1010", "2100", 3);     // in and out: no line
    move("2025-01-26", "2100", "1010", 3);
    CashFlowStatement r = cf("2025-01-01", "2025-01-31");
    ASSERT_EQ(r.operating_activities.size(), 3u);
    EXPECT_EQ(r.operating_activities[1].description, "Change in Inventory");
    EXPECT_EQ(r.operating_activities[1].amount, -0.02);
    EXPECT_EQ(r.operating_activities[2].description, "Change in Other Current Assets");
    EXPECT_EQ(r.operating_activities[2].amount, -0.01);
    ASSERT_EQ(r.financing_activities.size(), 1u);
    EXPECT_EQ(r.financing_activities[0].amount, 4200);
    EXPECT_EQ(r.total_investing, -2000);
    // Operating gives 1000 - 0.02 - 0.01 = 999.97; with -2000 from investing and 4200 from
    // financing that makes 3199.97.
    EXPECT_EQ(r.net_cash_change, 3199.97);
    // Cash dated on the start date is in the range, not the beginning.
    EXPECT_EQ(cf("2025-01-20", "2025-01-31").beginning_cash, 0);
    // The 1000 collected on January 20 is now before the range, so it has moved from the period's
    // change into the beginning cash.
    EXPECT_EQ(cf("2025-01-21", "2025-01-31").beginning_cash, 1000);
    CashFlowStatement none = cf("2000-01-01", "2000-12-31");
    // Net Income stays as a line even at zero, unlike the change lines, which are left out when
    // nothing moved.
    ASSERT_EQ(none.operating_activities.size(), 1u);
    EXPECT_EQ(none.operating_activities[0].description, "Net Income");
    EXPECT_FALSE(std::signbit(none.ending_cash.units()));
}

TEST_F(ReportTest, AFileFromBeforeWholeCentsOpensAndReportsEachFigureRoundedOnce) {
    // Written by SQL, as older versions stored them: lines of a fraction of
    // a cent, and open invoices owing one.
    auto old_entry = [&](int day, const char* dr, const char* cr, const char* amount) {
        // The day is used as a single digit in both the number and the date, so this works for
        // days 1 to 9 only.
        std::int64_t je = exec(fmt::format("INSERT INTO journal_entries (entry_number, entry_date, is_posted)"
                                           " VALUES ('OLD-{0}', '2025-01-0{0}', 1)",
                                           day));
        // The amount is pasted into the SQL as text, so the fraction of a cent is stored as
        // written and does not pass through Money or the ledger service, where it could be rounded
        // or refused.
        exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount)"
                         " VALUES ({0}, {1}, {3}, 0), ({0}, {2}, 0, {3})",
                         je, account(dr), account(cr), amount));
    };
    // Three lines of 100.004 make 300.012, shown as 300.01, and two of 33.335 make 66.67.
    for (int day = 1; day <= 3; ++day) old_entry(day, "6200", "1010", "100.004");
    for (int day = 4; day <= 5; ++day) old_entry(day, "1100", "4000", "33.335");
    std::int64_t customer = exec("INSERT INTO customers (company_name) VALUES ('Old Books Co')");
    exec(fmt::format("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, subtotal,"
                     " total, balance_due) VALUES ('OLD-A', {0}, '2025-01-04', '2025-03-31', 'sent', 20.004, 20.004,"
                     " 20.004), ('OLD-B', {0}, '2025-01-05', '2025-03-15', 'sent', 20.004, 20.004, 20.004)",
                     customer));
    // Lets go of the fixture's handle before the same file is opened again through the normal way
    // in. The new handle then goes back into db, since the report helpers below read from there.
    db.reset();
    auto reopened = company::open_company_file(dir.file("accounting.db"));
    ASSERT_TRUE(reopened) << reopened.error().message;
    db = *reopened;

    // Each figure is the exact sum of what is stored, rounded once: two
    // lines of 33.335 make 66.67, not 33.34 twice.
    TrialBalanceReport t = tb("2025-12-31");
    std::vector<std::string> rows;
    rows.reserve(t.accounts.size());
    for (const auto& a : t.accounts)
        rows.push_back(fmt::format("{}|{:.2f}|{:.2f}", a.account_number, a.debit_balance, a.credit_balance));
    EXPECT_THAT(rows,
                ::testing::ElementsAre("1010|0.00|300.01", "1100|66.67|0.00", "4000|0.00|66.67", "6200|300.01|0.00"));
    // 300.012 and 66.67 make 366.682, rounded once to 366.68; the credit side has the same two
    // amounts.
    EXPECT_EQ(t.total_debits, 366.68);
    EXPECT_EQ(t.total_credits, 366.68);

    ProfitLossReport p = pl("2025-01-01", "2025-12-31");
    EXPECT_EQ(p.total_revenue, 66.67);
    EXPECT_EQ(p.total_expenses, 300.01);
    EXPECT_EQ(p.net_income, -233.34);  // -233.342

    BalanceSheetReport b = bs("2025-12-31");
    // Cash of -300.012 and receivables of 66.67 give -233.342, the same figure as the loss, so the
    // sheet balances after rounding too.
    EXPECT_EQ(b.total_assets, -233.34);
    ASSERT_FALSE(b.equity.empty());
    EXPECT_EQ(b.equity.back().account_name, "Current Year Earnings");
    EXPECT_EQ(b.equity.back().balance, -233.34);
    EXPECT_EQ(b.total_equity, -233.34);

    // Buckets of 20.004 each show 20.00; their total, 40.008, shows 40.01.
    json::Value aging = call_ok("get_accounts_receivable_aging", R"({"asOfDate": "2025-03-31"})");
    // Both invoices belong to one customer and share a row. OLD-A is due on the as-of date itself
    // and still counts as current, while OLD-B is 16 days late and falls into the 1 to 30 bucket.
    ASSERT_EQ(aging["items"].size(), 1u);
    EXPECT_EQ(aging["items"][0]["name"], "Old Books Co");
    EXPECT_EQ(aging["items"][0]["current"], 20);
    EXPECT_EQ(aging["items"][0]["days_1_30"], 20);
    EXPECT_EQ(aging["items"][0]["total"], 40.01);
    EXPECT_EQ(aging["totals"]["total"], 40.01);
    EXPECT_EQ(ok(reports::dashboard_stats(*db, 2025)).accounts_receivable, 40.01);
}

// ---- failures never show as figures -------------------------------------------------

TEST_F(ReportTest, AMissingTableFailsEveryReportThatReadsIt) {
    move("2025-01-02", "1010", "4000", 10);
    struct Case {
        const char* table;
        std::vector<std::string> commands;
    };
    // Pairs a table with the commands that cannot answer without it. The first three are needed by
    // all five reports, the last two by the general ledger alone.
    const std::vector<Case> cases = {
        {"ledger_day_totals",
         {"get_profit_loss", "get_balance_sheet", "get_trial_balance_report", "get_cash_flow", "get_general_ledger"}},
        {"accounts",
         {"get_profit_loss", "get_balance_sheet", "get_trial_balance_report", "get_cash_flow", "get_general_ledger"}},
        {"account_types",
         {"get_profit_loss", "get_balance_sheet", "get_trial_balance_report", "get_cash_flow", "get_general_ledger"}},
        {"ledger_account_lines", {"get_general_ledger"}},
        {"journal_entries", {"get_general_ledger"}},
    };
    // One set of arguments serves all the commands, so each gets some keys meant for another and
    // has to accept them.
    const std::string args =
        R"({"startDate": "2025-01-01", "endDate": "2025-01-31", "asOfDate": "2025-01-31", "page": 1})";
    for (const auto& c : cases) {
        // Renaming takes the table away and keeps its rows, so it can be put back for the next
        // case. The checks inside are EXPECTs, so a failed one does not skip the renaming back.
        exec(fmt::format("ALTER TABLE {} RENAME TO moved_away", c.table));
        for (const auto& command : c.commands) {
            Reply r = call(command, args);
            EXPECT_FALSE(r.ok) << command << " without " << c.table << ": " << r.text;
            // The failure must reach the caller as a database error, since a report of zeros would
            // look like a true answer for empty books.
            EXPECT_THAT(r.text, StartsWith("Database error: ")) << command;
        }
        exec(fmt::format("ALTER TABLE moved_away RENAME TO {}", c.table));
    }
    // With the tables back the same call works again, which shows that the failures came from the
    // missing table and not from the arguments.
    EXPECT_TRUE(call("get_general_ledger", args).ok);
}

TEST_F(ReportTest, GeneralLedgerCommandPagesAndRefusesBadPages) {
    move("2025-01-02", "1010", "4000", 10);
    const std::string range = R"("startDate": "2025-01-01", "endDate": "2025-01-31")";
    struct Case {
        std::string extra;
        std::string error;
    };
    for (const auto& c :
         std::vector<Case>{{R"(, "page": 0)", "Validation error: page must be at least 1"},
                           {R"(, "perPage": 0)", "Validation error: perPage must be at least 1"},
                           {R"(, "page": 2, "perPage": -5)", "Validation error: perPage must be at least 1"},
                           {R"(, "perPage": 50001)", "Validation error: perPage must be at most 50000"}}) {
        Reply r = call("get_general_ledger", "{" + range + c.extra + "}");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, c.error);
    }
    // total_lines is written last, on every page.
    Reply r = call("get_general_ledger", "{" + range + R"(, "page": 1, "perPage": 1, "accountId": null})");
    // The range holds two lines, one for each account. A page of one line shows only 1010's, yet
    // total_lines still counts both, and an accountId of null means no filter.
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_THAT(r.text, HasSubstr(R"(],"total_lines":2})"));
    EXPECT_THAT(r.text, HasSubstr(R"("account_number":"1010")"));
    EXPECT_THAT(r.text, ::testing::Not(HasSubstr(R"("account_number":"4000")")));
    // Without perPage a page holds 500 lines, so both lines fit on page 1 and page 2 is empty but
    // still gives the total.
    json::Value page2 = call_ok("get_general_ledger", "{" + range + R"(, "page": 2})");
    EXPECT_TRUE(page2["accounts"].empty());
    EXPECT_EQ(page2["total_lines"], 2);
}

// The command writes the report as it reads it; its text is the report's own
// JSON, whole or paged, with the texts that must be escaped and a missing
// description.
TEST_F(ReportTest, GeneralLedgerCommandAnswersTheReportsOwnText) {
    // The text has a quote, a backslash, a newline, a tab, a control character and a letter
    // outside ASCII. The space after \x01 must stay: c, a and f are hex digits, so without it the
    // escape would run on into the word.
    post("2025-01-02", {debit(account("1010"), 10), credit(account("4000"), 10)}, true,
         "Say \"hi\"\\ \n\t\x01 caf\u00e9");
    post("2025-01-02", {debit(account("1010"), 2.5), credit(account("4000"), 2.5)}, true, std::nullopt);
    post("2025-01-03", {debit(account("6300"), 7.25), credit(account("1010"), 7.25)});
    move("2025-01-04", "1100", "4000", 1234567.89);
    const auto one = account("1010");
    struct Case {
        std::string extra;
        std::optional<std::int64_t> account;
        GeneralLedgerPage page;
    };
    // The range holds eight lines in account order: three for 1010, one for 1100, three for 4000
    // and one for 6300. Pages of three therefore end once at the close of an account and once
    // inside 4000, page 3 holds only two lines, and page 9 is past the end. Page 2 of 2 for 1010
    // alone has its single last line.
    const std::vector<Case> cases = {
        {"", {}, {}},
        {R"(, "page": 1, "perPage": 3)", {}, {1, 3}},
        {R"(, "page": 2, "perPage": 3)", {}, {2, 3}},
        {R"(, "page": 3, "perPage": 3)", {}, {3, 3}},
        {R"(, "page": 9, "perPage": 3)", {}, {9, 3}},
        {fmt::format(R"(, "accountId": {})", one), one, {}},
        {fmt::format(R"(, "accountId": {}, "page": 2, "perPage": 2)", one), one, {2, 2}},
    };
    for (const auto& c : cases) {
        Reply r = call("get_general_ledger", R"({"startDate": "2025-01-01", "endDate": "2025-01-31")" + c.extra + "}");
        ASSERT_TRUE(r.ok) << r.text;
        // Compares the whole text and not the parsed values, so the order of the keys, the form of
        // the numbers and the escaping must all match the plain serializer.
        EXPECT_EQ(r.text, json::to_json_text(gl("2025-01-01", "2025-01-31", c.account, c.page))) << c.extra;
    }
}

// Unpaged, one answer holds at most 50,000 lines: the first page of that
// size, the whole report when it has no more.
TEST_F(ReportTest, GeneralLedgerUnpagedIsTheFirstPageOfTheMostOneAnswerHolds) {
    struct Case {
        std::optional<std::int64_t> page, per_page;
        std::int64_t want_page, want_per_page;
    };
    // With neither value given the answer is page 1 of 50000 lines. A page alone brings the size
    // down to 500, a size alone means page 1, and 50000 itself is still allowed.
    for (const auto& c : std::vector<Case>{{{}, {}, 1, 50000}, {2, {}, 2, 500}, {{}, 7, 1, 7}, {3, 50000, 3, 50000}}) {
        auto p = reports::general_ledger_page(c.page, c.per_page);
        ASSERT_TRUE(p) << p.error().display();
        EXPECT_EQ(p->page, c.want_page);
        EXPECT_EQ(p->per_page, c.want_per_page);
    }
    move("2025-01-02", "1010", "4000", 10);
    json::Value whole = call_ok("get_general_ledger", R"({"startDate": "2025-01-01", "endDate": "2025-01-31"})");
    EXPECT_EQ(whole["total_lines"], 2);
    ASSERT_EQ(whole["accounts"].size(), 2u);
}

}  // namespace
