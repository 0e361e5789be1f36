// The derived objects made at every open: made once (a second open changes
// nothing), the same on a file that lacked them as on a new file, made again
// whole when a derived table has lost a part, made again when its script
// changed, and each script all or nothing.
#include "db/connection.hpp"
#include "db/derived_schema.hpp"
#include "unit/db_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// A namespace of its own: the unity build joins this file with others.
namespace corvanta::test::derived_schema {
namespace {

using ::testing::HasSubstr;
using Rows = TextRows;

void exec(db::Connection& c, const std::string& sql) {
    auto st = c.execute_batch(sql);
    ASSERT_TRUE(st) << st.error().message << "\n  in " << sql;
}

void apply(db::Connection& c) {
    auto st = db::apply_derived_schema(c);
    ASSERT_TRUE(st) << st.error().message;
}

// Posted and unposted entries over two days and three accounts.
constexpr const char* kJournal =
    "INSERT INTO journal_entries (id, entry_number, entry_date, is_posted) VALUES"
    " (1, 'JE-1', '2025-01-05', 1), (2, 'JE-2', '2025-01-05', 0), (3, 'JE-3', '2025-02-10', 1);"
    "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) VALUES"
    " (1, 1, 100, 0), (1, 2, 0, 100), (2, 1, 40, 0), (2, 3, 0, 40), (3, 2, 7.5, NULL), (3, 3, 0, 7.5);";

// Writes through every trigger: a line added, one changed, an entry
// redated, one unposted, one deleted with its lines.
constexpr const char* kLaterWrites =
    "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount)"
    " VALUES (3, 1, 2.25, 0);"
    "UPDATE journal_entry_lines SET debit_amount = 60 WHERE journal_entry_id = 2 AND account_id = 1;"
    "UPDATE journal_entries SET entry_date = '2025-03-01' WHERE id = 3;"
    "UPDATE journal_entries SET is_posted = 0 WHERE id = 1;"
    "DELETE FROM journal_entry_lines WHERE journal_entry_id = 3 AND account_id = 3;"
    "DELETE FROM journal_entries WHERE id = 2;";

// The file's schema objects, and every row of the tables the derived
// scripts make.
struct Derived {
    Rows objects;
    std::map<std::string, Rows> rows;
};

const char* const kDerivedTables[] = {"ledger_day_totals", "ledger_posted_day_totals", "ledger_account_lines",
                                      "journal_day_counts"};

Derived derived(db::Connection& c) {
    Derived d;
    d.objects = text_rows(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    for (const char* t : kDerivedTables) d.rows[t] = text_rows(c, std::string("SELECT * FROM ") + t);
    return d;
}

void expect_same(const Derived& got, const Derived& want) {
    EXPECT_THAT(got.objects, ::testing::ContainerEq(want.objects));
    for (const char* t : kDerivedTables) EXPECT_EQ(got.rows.at(t), want.rows.at(t)) << t;
}

class DerivedSchema : public ::testing::Test {
protected:
    // A file with the migrations only, as a program before the derived
    // objects left it.
    std::shared_ptr<db::Database> open_plain(const std::string& name) {
        auto d = db::open_database(dir.file(name));
        EXPECT_TRUE(d) << d.error().message;
        return d ? *d : nullptr;
    }

    // A new file with its derived objects, then the journal written.
    std::shared_ptr<db::Database> open_with_journal(const std::string& name) {
        auto d = open_plain(name);
        if (!d) return d;
        auto g = d->lock();
        apply(g.connection());
        exec(g.connection(), kJournal);
        return d;
    }

    TempDir dir;
};

TEST_F(DerivedSchema, ApplyingAgainChangesNothing) {
    auto db = open_with_journal("accounting.db");
    ASSERT_TRUE(db);
    auto g = db->lock();
    const Derived before = derived(g.connection());
    const auto schema = text_rows(g.connection(), "PRAGMA schema_version");
    const int changes = sqlite3_total_changes(g->handle());

    apply(g.connection());
    expect_same(derived(g.connection()), before);
    // No object made again, no row written (a refill would rewrite the same rows).
    EXPECT_EQ(text_rows(g.connection(), "PRAGMA schema_version"), schema);
    EXPECT_EQ(sqlite3_total_changes(g->handle()), changes);
}

TEST_F(DerivedSchema, AFileFromBeforeThemEndsLikeANewOne) {
    // The new file's derived tables follow the journal by their triggers;
    // the old one's are filled from it when they are made.
    auto fresh = open_with_journal("new.db");
    auto old = open_plain("old.db");
    ASSERT_TRUE(fresh && old);
    auto f = fresh->lock();
    auto o = old->lock();
    exec(o.connection(), kJournal);
    const auto plain = text_rows(o.connection(), "SELECT name FROM sqlite_master");
    apply(o.connection());

    const Derived want = derived(f.connection());
    expect_same(derived(o.connection()), want);
    EXPECT_GT(want.objects.size(), plain.size());
    for (const char* t : kDerivedTables) EXPECT_FALSE(want.rows.at(t).empty()) << t;

    // And both keep in step from there.
    exec(f.connection(), kLaterWrites);
    exec(o.connection(), kLaterWrites);
    expect_same(derived(o.connection()), derived(f.connection()));
}

// What start-up shows while a file is brought up to date: the scripts with
// work, counted before the first runs; a file with nothing to do tells none.
TEST_F(DerivedSchema, EachScriptWithWorkIsToldAsAStepOfThemAll) {
    auto old = open_plain("old.db");
    ASSERT_TRUE(old);
    auto g = old->lock();
    using Steps = std::vector<std::pair<std::size_t, std::size_t>>;
    Steps steps;
    const auto note = [&](std::size_t step, std::size_t of) { steps.emplace_back(step, of); };
    ASSERT_TRUE(db::apply_derived_schema(g.connection(), note));
    const std::size_t all = db::derived_scripts().size();
    ASSERT_EQ(steps.size(), all);
    for (std::size_t i = 0; i < all; ++i) EXPECT_EQ(steps[i], std::make_pair(i + 1, all));

    steps.clear();
    ASSERT_TRUE(db::apply_derived_schema(g.connection(), note));
    EXPECT_THAT(steps, ::testing::IsEmpty());

    exec(g.connection(), "DROP TABLE journal_day_counts; DROP INDEX idx_customers_lower_email");
    ASSERT_TRUE(db::apply_derived_schema(g.connection(), note));
    EXPECT_EQ(steps, (Steps{{1, 2}, {2, 2}}));
}

// An index that is the first columns of a wider one is only a write more at
// every posting: an opened file holds the wider one alone, and each query
// that read the narrow one reads the wider one.
TEST_F(DerivedSchema, QueriesOfTheNarrowIndexesReadTheWiderOnes) {
    auto db = open_with_journal("accounting.db");
    ASSERT_TRUE(db);
    auto g = db->lock();
    EXPECT_THAT(
        text_rows(g.connection(),
                  "SELECT name FROM sqlite_master WHERE name IN ('idx_invoices_status', 'idx_invoices_customer',"
                  " 'idx_invoice_items_invoice', 'idx_stock_adjustments_product',"
                  " 'idx_sales_tax_collected_jurisdiction', 'idx_journal_entries_date', 'idx_audit_log_table')"),
        ::testing::IsEmpty());
    struct Case {
        const char* query;
        const char* index;
    };
    for (const auto& c : std::vector<Case>{
             {"SELECT id FROM invoices WHERE customer_id = 7", "idx_invoices_customer_date"},
             {"SELECT COUNT(*) FROM invoices WHERE status = 'sent'", "idx_invoices_status_"},
             {"SELECT id FROM invoice_line_items WHERE invoice_id = 7", "idx_invoice_items_margin_net"},
             {"SELECT id FROM stock_adjustments WHERE product_id = 7", "idx_stock_adjustments_product_time"},
             {"SELECT COUNT(*) FROM sales_tax_collected WHERE jurisdiction_id = 7", "idx_sales_tax_collected_report"},
             {"SELECT id FROM journal_entries WHERE entry_date >= '2025-01-01' AND entry_date <= '2025-12-31' ORDER BY entry_date, id",
              "idx_journal_entries_list"},
             {"SELECT id FROM audit_log WHERE table_name = 'invoices' AND record_id = 7", "idx_audit_log_record_time"},
         }) {
        std::string plan;
        for (const auto& row : text_rows(g.connection(), std::string("EXPLAIN QUERY PLAN ") + c.query))
            plan += row.back() + "; ";
        EXPECT_THAT(plan, HasSubstr(std::string("INDEX ") + c.index)) << c.query;
    }
}

TEST_F(DerivedSchema, ADerivedTableThatLostAPartIsMadeAgainWhole) {
    auto reference = open_with_journal("reference.db");
    ASSERT_TRUE(reference);
    auto r = reference->lock();
    exec(r.connection(), kLaterWrites);
    const Derived want = derived(r.connection());

    const Rows triggers = text_rows(r.connection(), "SELECT name FROM sqlite_master WHERE type = 'trigger' "
                                                    "AND tbl_name IN ('journal_entries', 'journal_entry_lines')");
    // Five for each of the ledger's sums, three for the entries' day counts.
    ASSERT_EQ(triggers.size(), 18u);
    for (const auto& trigger : triggers) {
        SCOPED_TRACE(trigger[0]);
        auto db = open_with_journal(trigger[0] + ".db");
        ASSERT_TRUE(db);
        auto g = db->lock();
        // Writes the missing trigger does not see, then the next open.
        exec(g.connection(), "DROP TRIGGER " + trigger[0]);
        exec(g.connection(), kLaterWrites);
        apply(g.connection());
        expect_same(derived(g.connection()), want);
    }
}

// A script edited since a file's objects were made: the objects that read
// otherwise are made again from it at the next open, a table's with its
// data filled afresh, an index of its own alone; the unchanged stay.
TEST(DerivedScripts, AnObjectWhoseScriptChangedIsMadeAgain) {
    TempDir dir;
    auto d = db::open_database(dir.file("accounting.db"));
    ASSERT_TRUE(d) << d.error().message;
    auto g = (*d)->lock();
    exec(g.connection(), kJournal);
    const std::string_view before[] = {
        "CREATE TABLE IF NOT EXISTS demo_days (day TEXT PRIMARY KEY, n INTEGER);"
        "CREATE TRIGGER IF NOT EXISTS demo_days_insert AFTER INSERT ON journal_entries BEGIN\n"
        "    INSERT INTO demo_days VALUES (NEW.entry_date, 1) ON CONFLICT (day) DO UPDATE SET n = n + 1;\nEND;"
        "INSERT INTO demo_days SELECT entry_date, COUNT(*) FROM journal_entries GROUP BY entry_date;",
        "CREATE INDEX IF NOT EXISTS demo_lines_account ON journal_entry_lines (account_id);"
        "CREATE INDEX IF NOT EXISTS demo_lines_entry ON journal_entry_lines (journal_entry_id);"};
    ASSERT_TRUE(db::apply_derived_scripts(g.connection(), before));
    // The days count posted entries only, and one index grew a column.
    const std::string_view after[] = {
        "CREATE TABLE IF NOT EXISTS demo_days (day TEXT PRIMARY KEY, n INTEGER);"
        "CREATE TRIGGER IF NOT EXISTS demo_days_insert AFTER INSERT ON journal_entries WHEN NEW.is_posted BEGIN\n"
        "    INSERT INTO demo_days VALUES (NEW.entry_date, 1) ON CONFLICT (day) DO UPDATE SET n = n + 1;\nEND;"
        "INSERT INTO demo_days SELECT entry_date, COUNT(*) FROM journal_entries WHERE is_posted GROUP BY entry_date;",
        "CREATE INDEX IF NOT EXISTS demo_lines_account ON journal_entry_lines (account_id, debit_amount);"
        "CREATE INDEX IF NOT EXISTS demo_lines_entry ON journal_entry_lines (journal_entry_id);"};
    const auto entry_index =
        text_rows(g.connection(), "SELECT rootpage FROM sqlite_master WHERE name = 'demo_lines_entry'");
    ASSERT_TRUE(db::apply_derived_scripts(g.connection(), after));
    EXPECT_EQ(text_rows(g.connection(), "SELECT day, n FROM demo_days ORDER BY day"),
              (Rows{{"2025-01-05", "1"}, {"2025-02-10", "1"}}));
    exec(g.connection(),
         "INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('JE-4', '2025-02-10', 0)");
    EXPECT_EQ(text_rows(g.connection(), "SELECT n FROM demo_days WHERE day = '2025-02-10'"), (Rows{{"1"}}));
    EXPECT_EQ(text_rows(g.connection(), "SELECT sql FROM sqlite_master WHERE name = 'demo_lines_account'"),
              (Rows{{"CREATE INDEX demo_lines_account ON journal_entry_lines (account_id, debit_amount)"}}));
    EXPECT_EQ(text_rows(g.connection(), "SELECT rootpage FROM sqlite_master WHERE name = 'demo_lines_entry'"),
              entry_index);
    // Made as the script says, the next open reads them as present.
    const int changes = sqlite3_total_changes(g->handle());
    ASSERT_TRUE(db::apply_derived_scripts(g.connection(), after));
    EXPECT_EQ(sqlite3_total_changes(g->handle()), changes);
}

TEST(DerivedScripts, AScriptIsAllOrNothing) {
    TempDir dir;
    auto d = db::open_database(dir.file("accounting.db"));
    ASSERT_TRUE(d) << d.error().message;
    auto g = (*d)->lock();
    auto names = [&] {
        return text_rows(g.connection(), "SELECT name FROM sqlite_master WHERE name LIKE 'demo%' ORDER BY name");
    };

    // A fill that fails takes its table and index back with it.
    const std::string_view failing[] = {"CREATE TABLE IF NOT EXISTS demo (n INTEGER);"
                                        "CREATE INDEX IF NOT EXISTS demo_n ON demo (n);"
                                        "INSERT INTO demo SELECT nothing FROM journal_entries;"};
    auto st = db::apply_derived_scripts(g.connection(), failing);
    ASSERT_FALSE(st);
    EXPECT_THAT(st.error().message, ::testing::HasSubstr("nothing"));
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(g->is_autocommit());

    // A CREATE that a second run would fail on is refused before any
    // script runs.
    const std::string_view unguarded[] = {"CREATE TABLE IF NOT EXISTS demo (n INTEGER);",
                                          "-- CREATE TABLE in a comment is no statement\n"
                                          "CREATE INDEX demo_n ON demo (n);"};
    st = db::apply_derived_scripts(g.connection(), unguarded);
    ASSERT_FALSE(st);
    EXPECT_THAT(st.error().message, ::testing::HasSubstr("script 2 has a CREATE without IF NOT EXISTS"));
    EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace corvanta::test::derived_schema
