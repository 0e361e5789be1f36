// The schema as the migration steps build it: what a new file holds, that an
// old file upgraded ends the same, column positions the row forms rely on,
// and the cascades and refusals of the references.
#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "unit/db_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace corvanta;
using namespace corvanta::db;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A scratch directory for one test: the constructor creates it under the system's temporary
// directory and the destructor removes it with everything in it. Database files made through
// file() therefore have to be closed before this object goes, so declare it ahead of anything that
// keeps such a file open.
class TempDir {
public:
    TempDir() {
        // mkdtemp wants a template that ends in six X characters and writes the real name over
        // them, so the path is first built as a plain mutable string and only then stored in
        // path_.
        std::string tmpl = (fs::temp_directory_path() / "corvanta-schema-XXXXXX").string();
        // Throwing here leaves the object unbuilt, so the destructor does not run and remove_all
        // never sees an empty path_.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        // The error_code overload keeps remove_all from throwing out of a destructor. A directory
        // that can't be removed is left behind without failing the test.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

using Rows = corvanta::test::TextRows;
using corvanta::test::text_rows;

// First column of the first row, as text. An empty result becomes "<no row>" rather than an index
// past the end, so a missing row shows up as an ordinary mismatch in EXPECT_EQ.
std::string text_value(Connection& c, std::string_view sql) {
    auto rows = text_rows(c, sql);
    return rows.empty() || rows[0].empty() ? "<no row>" : rows[0][0];
}

// The engine's message for a failing batch, or "" when it succeeds.
std::string error_of(Connection& c, std::string_view sql) {
    auto st = c.execute_batch(sql);
    return st ? "" : st.error().message;
}

// The tables of the file in name order. sqlite_sequence is left out because SQLite creates it by
// itself for AUTOINCREMENT tables; counting it would throw off both the number of tables and the
// check that unseeded tables are empty.
std::vector<std::string> table_names(Connection& c) {
    std::vector<std::string> out;
    for (auto& r : text_rows(c, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                "AND name <> 'sqlite_sequence' ORDER BY name"))
        out.push_back(r[0]);
    return out;
}

// Opens a file with all migration steps applied, whether it is new or was left at an earlier
// version. On failure it records a test failure with the message and returns null, so a caller
// must check the pointer before locking it.
std::shared_ptr<Database> open_new(const std::string& path) {
    auto db = open_database(path);
    if (!db) ADD_FAILURE() << db.error().message;
    return db ? *db : nullptr;
}

// Like open_new, but the steps stop at the given version. The version goes into the failure text
// because callers loop over several.
std::shared_ptr<Database> open_at(const std::string& path, std::size_t version) {
    auto db = open_database_at_version(path, version);
    if (!db) ADD_FAILURE() << "version " << version << ": " << db.error().message;
    return db ? *db : nullptr;
}

using Snapshot = corvanta::test::FileSnapshot;
Snapshot snapshot(Connection& c) { return corvanta::test::file_snapshot(c); }
void expect_same(const Snapshot& got, const Snapshot& want) { corvanta::test::expect_same_file(got, want); }

// A file built by the first `version` steps only, then closed.
Snapshot snapshot_at(const std::string& path, std::size_t version) {
    // The guard is declared after db, so it is released before the last reference to the database
    // goes, and the snapshot is taken before either. If the file can't be opened, the failure is
    // already recorded and an empty snapshot comes back.
    auto db = open_at(path, version);
    if (!db) return {};
    auto g = db->lock();
    return snapshot(g.connection());
}

// Splits a text at its blank lines. "a\n\nb" gives "a" and "b"; a text without a blank line gives
// itself as one piece. The result is never empty, since the rest after the last separator is added
// even when it is "", which is why back() can be used on it. A text that ends in "\n\n" thus has
// an empty last paragraph.
std::vector<std::string> paragraphs(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // start moves two characters on, past the separator, so four newlines in a row give an empty
    // paragraph between them while three leave one newline at the head of the next paragraph.
    for (std::size_t at; (at = text.find("\n\n", start)) != std::string::npos; start = at + 2)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

// The text with one "{{#if name}}...{{/if}}" block left out, as for a
// template rendered without that value.
std::string without_block(std::string text, const std::string& name) {
    auto open = text.find("{{#if " + name + "}}");
    // The search starts at the opening tag, so an "{{/if}}" of an earlier block isn't taken for
    // this one. Blocks nested inside this one aren't handled: the first closing tag ends it.
    auto close = text.find("{{/if}}", open);
    // A template without the block comes back unchanged, which lets the same call serve all four
    // templates.
    if (open == std::string::npos || close == std::string::npos) return text;
    // 7 is the length of "{{/if}}", so the erased range runs from the first character of the
    // opening tag through the last one of the closing tag.
    return text.erase(open, close + 7 - open);
}

// A new file, opened and locked for the whole test.
class DbSchema : public ::testing::Test {
protected:
    // The file is opened here rather than in a constructor because ASSERT_TRUE returns from the
    // function it stands in, and a fatal failure in SetUp keeps the test body from running with a
    // null db_.
    void SetUp() override {
        db_ = open_new(dir_.file("accounting.db"));
        ASSERT_TRUE(db_);
        guard_.reset(new Database::Guard(db_->lock()));
    }
    Connection& conn() { return guard_->connection(); }

    // Declared first so that it is destroyed last: the guard is released, then the database
    // reference dropped, and only then is the directory with the file removed.
    TempDir dir_;
    std::shared_ptr<Database> db_;
    std::unique_ptr<Database::Guard> guard_;  // released before db_ closes
};

}  // namespace

// Compares a new file with the whole expected starting state: version, consistency, row count of
// every table, then the contents of the seeded ones. A step that adds a table, a seed row or a
// version has to be matched by a change here.
TEST_F(DbSchema, NewFileHoldsExactlyTheSeedRows) {
    Connection& c = conn();

    EXPECT_EQ(text_value(c, "PRAGMA user_version"), "46");
    EXPECT_EQ(text_value(c, "PRAGMA integrity_check"), "ok");
    // foreign_key_check returns one row for each broken reference, so no rows means that the seed
    // rows refer only to rows that exist. integrity_check does not look at foreign keys, hence
    // both.
    EXPECT_TRUE(text_rows(c, "PRAGMA foreign_key_check").empty());

    // Row counts of the tables that start with data. Any table not listed here is expected to be
    // empty, so a seed added to another table fails the loop below.
    const std::map<std::string, std::string> seeded = {
        {"company_settings", "1"},     {"app_settings", "1"},   {"auth_settings", "1"},
        {"encryption_settings", "1"},  {"email_settings", "1"}, {"payment_settings", "1"},
        {"simplefin_connection", "1"}, {"account_types", "16"}, {"accounts", "30"},
        {"email_templates", "4"},      {"currencies", "15"},    {"mileage_rates", "2"},
    };
    auto tables = table_names(c);
    // The total catches a table that was added or lost; the loop alone would accept a new empty
    // table without notice, and would not miss one that is gone.
    EXPECT_EQ(tables.size(), 70u);
    for (auto& t : tables) {
        auto it = seeded.find(t);
        EXPECT_EQ(text_value(c, "SELECT count(*) FROM " + t), it == seeded.end() ? "0" : it->second) << t;
    }

    // The one-row tables hold their row as id 1, with the state a new
    // company starts in.
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"SELECT id || '|' || company_name || '|' || entity_type || '|' || next_invoice_number "
         "FROM company_settings",
         "1|My Company|sole_proprietorship|1000"},
        {"SELECT id || '|' || theme_mode || '|' || accent_color FROM app_settings", "1|system|#3b82f6"},
        {"SELECT id || '|' || is_enabled || '|' || quote(password_hash) FROM auth_settings", "1|0|NULL"},
        {"SELECT id || '|' || encryption_enabled || '|' || algorithm || '|' || quote(key_hash) "
         "FROM encryption_settings",
         "1|0|aes-256-gcm|NULL"},
        {"SELECT id || '|' || smtp_port || '|' || smtp_encryption || '|' || is_configured FROM email_settings",
         "1|587|tls|0"},
        {"SELECT id || '|' || stripe_enabled || '|' || quote(stripe_secret_key) FROM payment_settings", "1|0|NULL"},
        {"SELECT id || '|' || quote(access_url) || '|' || is_active FROM simplefin_connection", "1|''|0"},
    };
    // Joining with || gives NULL as soon as one operand is NULL, so the columns that may be NULL
    // go through quote(), which writes the word NULL instead. It also tells an empty string, shown
    // as '', from a NULL.
    for (auto& [sql, want] : settings) EXPECT_EQ(text_value(c, sql), want) << sql;

    // Postings find these accounts by number; the chart keeps ids 1 to 30 in
    // its listed order.
    EXPECT_EQ(text_value(c, "SELECT group_concat(account_number, ' ') FROM (SELECT account_number "
                            "FROM accounts ORDER BY id)"),
              "1000 1010 1020 1100 1200 1300 1500 1510 2000 2100 2200 2300 2500 3000 3100 3200 4000 4100 "
              "4200 5000 6000 6100 6200 6300 6400 6500 6600 6700 6800 6900");
    // The list above has 30 accounts, so a highest id of 30 means the numbering from 1 has no gap.
    // Other tests use these ids directly: 2 is account 1010, 17 is 4000.
    EXPECT_EQ(text_value(c, "SELECT max(id) FROM accounts"), "30");
    // Number, name, type id and system flag. The type ids are positions in the account_types list
    // checked further down: 2000 has type 6, a liability with a credit balance, and 5000 has type
    // 14, an expense with a debit balance. 4200 and 6900 are the two here that aren't system
    // accounts.
    const std::vector<std::vector<std::string>> ledger_accounts = {
        {"1010", "Checking Account", "1", "1"},
        {"1100", "Accounts Receivable", "2", "1"},
        {"2000", "Accounts Payable", "6", "1"},
        {"2200", "Sales Tax Payable", "8", "1"},
        {"2300", "Payroll Liabilities", "8", "1"},
        {"4000", "Sales Revenue", "12", "1"},
        {"4200", "Other Income", "13", "0"},
        {"5000", "Cost of Goods Sold", "14", "1"},
        {"6000", "Salaries & Wages", "16", "1"},
        {"6100", "Payroll Taxes", "16", "1"},
        {"6900", "Employee Reimbursements", "15", "0"},
    };
    for (auto& a : ledger_accounts) {
        auto rows = text_rows(c, "SELECT account_number, name, account_type_id, is_system_account FROM accounts "
                                 "WHERE account_number = '" +
                                     a[0] + "' AND is_active = 1");
        // Comparing with a single-row result also proves that the number is unique among active
        // accounts. An inactive or missing account gives no rows and fails as well.
        EXPECT_EQ(rows, Rows{a});
    }
    // The ordered subquery feeds group_concat its rows by id, so the text shows each id with its
    // category and normal balance. Accounts refer to types by id, so a type inserted in the middle
    // would give existing accounts another meaning.
    EXPECT_EQ(text_value(c, "SELECT group_concat(id || ':' || category || '/' || normal_balance, ' ') "
                            "FROM (SELECT * FROM account_types ORDER BY id)"),
              "1:asset/debit 2:asset/debit 3:asset/debit 4:asset/debit 5:asset/debit "
              "6:liability/credit 7:liability/credit 8:liability/credit 9:liability/credit "
              "10:equity/credit 11:equity/credit 12:revenue/credit 13:revenue/credit "
              "14:expense/debit 15:expense/debit 16:expense/debit");

    // USD first; the symbols survive the embedding as UTF-8.
    EXPECT_EQ(text_value(c, "SELECT id FROM currencies WHERE code = 'USD'"), "1");
    // Each entry is code, symbol, decimal places and active flag. JPY and KRW have 0 decimal
    // places because these currencies have no minor unit in use; the others have 2.
    EXPECT_EQ(text_value(c, "SELECT group_concat(code || ' ' || symbol || ' ' || decimal_places "
                            "|| ' ' || is_active, ', ') FROM (SELECT * FROM currencies ORDER BY id)"),
              "USD $ 2 1, EUR € 2 1, GBP £ 2 1, CAD CA$ 2 1, AUD A$ 2 1, JPY ¥ 0 1, CNY ¥ 2 1, "
              "INR ₹ 2 1, MXN MX$ 2 1, CHF CHF 2 1, BRL R$ 2 1, KRW ₩ 0 1, SGD S$ 2 1, HKD HK$ 2 1, "
              "NZD NZ$ 2 1");

    // Two rows that differ only in id are expected. The second one arrives with step 20, as the
    // step test below checks, so a lookup by date and type alone matches both.
    EXPECT_EQ(text_rows(c, "SELECT id, effective_date, rate_per_mile, rate_type FROM mileage_rates ORDER BY id"),
              (Rows{{"1", "2026-01-01", "0.7", "standard"}, {"2", "2026-01-01", "0.7", "standard"}}));
}

// Checks the seeded mail texts for their line structure, which is easy to damage when multi-line
// text is carried inside SQL. The counts are taken once with the payment link block left out and
// once with it in place.
TEST_F(DbSchema, EmailTemplatesKeepTheirParagraphs) {
    auto rows = text_rows(conn(), "SELECT id, template_type, subject, body_html, body_text, is_active "
                                  "FROM email_templates ORDER BY id");
    // Fatal on purpose: the loop and the checks after it index rows 0 to 3 directly.
    ASSERT_EQ(rows.size(), 4u);

    struct Expect {
        const char* type;
        const char* subject;
        std::size_t paragraphs;  // of the plain text without a payment link
        bool payment_link;
    };
    // In id order, as the query returns the rows. The invoice text without its link block has six
    // paragraphs: heading, greeting, the attached invoice, due date, thanks and company name. With
    // the block there are seven, because "Pay online" forms one of its own.
    const Expect expect[] = {
        {"invoice", "Invoice {{invoice_number}} from {{company_name}}", 6, true},
        {"estimate", "Estimate {{estimate_number}} from {{company_name}}", 6, false},
        {"payment_receipt", "Payment Receipt from {{company_name}}", 6, false},
        {"payment_reminder", "Payment Reminder: Invoice {{invoice_number}}", 6, true},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& r = rows[i];
        const auto& e = expect[i];
        SCOPED_TRACE(e.type);
        // Ids are 1 to 4 in the order of the table above, so reordering the seed rows fails here
        // even if each text is right.
        EXPECT_EQ(r[0], std::to_string(i + 1));
        EXPECT_EQ(r[1], e.type);
        EXPECT_EQ(r[2], e.subject);
        EXPECT_EQ(r[5], "1");
        EXPECT_THAT(r[3], StartsWith("<h2>"));
        EXPECT_EQ(r[3].find('\n'), std::string::npos) << "the HTML body is one line";
        EXPECT_EQ(r[3].ends_with("<p>{{company_name}}</p>"), true);

        const std::string& text = r[4];
        // With "\r\n" line ends the text would contain no "\n\n" at all, and the paragraph split
        // would return it as one piece.
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_FALSE(text.ends_with("\n"));
        // The check for empty paragraphs further down can't see this case: "a\n\n\nb" splits into
        // "a" and "\nb", neither of them empty.
        EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
        // Leaving the block out stands in for rendering without a link. The remaining text must
        // still have one blank line between its parts.
        auto plain = paragraphs(without_block(text, "payment_link"));
        EXPECT_EQ(plain.size(), e.paragraphs);
        EXPECT_EQ(plain.back(), "{{company_name}}");
        for (auto& p : plain) EXPECT_FALSE(p.empty());
        if (e.payment_link) {
            // The tags stay in the text, so the pieces here are "{{#if payment_link}}Pay online:
            // ..." and "{{/if}}Thank you ...". That is one more than without the block.
            auto linked = paragraphs(text);
            EXPECT_EQ(linked.size(), e.paragraphs + 1);
            // The blank line after the link belongs inside the block. If it stood behind {{/if}},
            // a mail without a link would have four newlines in a row there, and an empty
            // paragraph.
            EXPECT_THAT(text, HasSubstr("\n\n{{#if payment_link}}Pay online: {{payment_link}}\n\n{{/if}}"));
            EXPECT_THAT(r[3], HasSubstr("{{#if payment_link}}<p><a href=\"{{payment_link}}\""));
        }
    }
    EXPECT_EQ(rows[0][4],
              "Invoice {{invoice_number}}\n\nDear {{customer_name}},\n\nPlease find attached invoice "
              "{{invoice_number}} for {{total_amount}}.\n\nDue date: {{due_date}}\n\n{{#if payment_link}}Pay "
              "online: {{payment_link}}\n\n{{/if}}Thank you for your business!\n\n{{company_name}}");
    // Single newlines keep these three lines together as one paragraph, so they count once in the
    // six of the receipt.
    EXPECT_THAT(rows[2][4], HasSubstr("\n\nInvoice: {{invoice_number}}\nPayment method: {{payment_method}}\n"
                                      "Remaining balance: {{balance_due}}\n\n"));
}

// Builds files that stop at versions 17, 30 and 40, opens them again through the normal path and
// compares each with the fixture's new file. The later steps thus have to work on a file that was
// closed and reopened, and not only in one run from the start.
TEST_F(DbSchema, OldFilesUpgradeToTheNewFileSchema) {
    Snapshot fresh = snapshot(conn());
    for (std::size_t version : {17u, 30u, 40u}) {
        SCOPED_TRACE("from version " + std::to_string(version));
        std::string path = dir_.file("v" + std::to_string(version) + ".db");
        {
            // The inner block makes the guard and the old database go out of scope before the same
            // path is opened again below.
            auto old = open_at(path, version);
            ASSERT_TRUE(old);
            auto g = old->lock();
            // Makes sure the file really stopped early. If it were already at the last version,
            // the upgrade below would have nothing to do and the comparison would prove nothing.
            EXPECT_EQ(text_value(g.connection(), "PRAGMA user_version"), std::to_string(version));
        }
        // Same path, so this opens the old file and runs the steps it still lacks, up to 46.
        auto db = open_new(path);
        ASSERT_TRUE(db);
        auto g = db->lock();
        EXPECT_EQ(text_value(g.connection(), "PRAGMA user_version"), "46");
        expect_same(snapshot(g.connection()), fresh);
    }
}

// Looks at the versions in between, where the upgrade test only sees the end result. A statement
// moved to another step would leave the final schema the same, but files already past that step
// would never receive it; this test pins a set of objects and seed rows to their steps.
TEST(DbSchemaSteps, EachStepBuildsWhatIsDueAtIt) {
    TempDir dir;
    // Snapshots by version, each built once on first use, since many cases ask for the same ones.
    // std::map keeps references to its elements valid while others are inserted, and that is
    // needed: expect_same gets version(step) and version(step - 1) as two references, and making
    // the second may insert.
    std::map<std::size_t, Snapshot> at;
    auto version = [&](std::size_t v) -> const Snapshot& {
        if (!at.contains(v)) at[v] = snapshot_at(dir.file("v" + std::to_string(v) + ".db"), v);
        return at[v];
    };
    // Looks up a table or an index by its exact name, which is the second field of an object row.
    auto has_object = [](const Snapshot& s, const std::string& name) {
        for (auto& o : s.objects)
            if (o[1] == name) return true;
        return false;
    };
    // A table that doesn't exist yet counts as not having the column, so a column case also holds
    // when the table itself is new at that step.
    auto has_column = [](const Snapshot& s, const std::string& table, const std::string& column) {
        auto it = s.columns.find(table);
        if (it == s.columns.end()) return false;
        for (auto& c : it->second)
            if (c[1] == column) return true;
        return false;
    };

    // Objects that arrive at a later step: absent the step before, present at it.
    struct Arrival {
        std::size_t step;
        std::string table;   // for a column; empty for a table or an index
        std::string object;
    };
    // For {2, "invoice_line_items", "service_id"} the file at version 1 must lack the column and
    // the file at version 2 must have it. Objects with an empty table field are looked up by name
    // alone.
    const Arrival arrivals[] = {
        {2, "invoice_line_items", "service_id"},
        {2, "estimate_line_items", "service_id"},
        {11, "", "idx_invoices_next_reminder"},
        {11, "", "idx_invoices_status_balance"},
        {12, "", "idx_vendors_1099"},
        {17, "time_entries", "location_id"},
        {21, "", "idx_tax_jurisdictions_next_filing"},
        {22, "", "idx_purchase_orders_order_date"},
        {22, "", "idx_po_items_po"},
        {22, "", "idx_po_items_product"},
        {22, "", "idx_po_receipt_items_line"},
        {23, "", "simplefin_connection"},
        {29, "", "payroll_wage_allocations"},
        {31, "", "auth_settings"},
        {39, "tax_rates", "jurisdiction_id"},
    };
    for (auto& a : arrivals) {
        SCOPED_TRACE(a.object + " at step " + std::to_string(a.step));
        // One test for both kinds of entry, used on the snapshot before the step and on the one at
        // it.
        auto present = [&](const Snapshot& s) {
            return a.table.empty() ? has_object(s, a.object) : has_column(s, a.table, a.object);
        };
        // Without this half, an object created too early would pass unnoticed.
        EXPECT_FALSE(present(version(a.step - 1)));
        EXPECT_TRUE(present(version(a.step)));
    }

    // The seed rows of later steps are inserted at those steps.
    EXPECT_EQ(version(17).rows.at("currencies").size(), 1u);
    // Step 18 adds 14 currencies to the one already there. Together with the line before, this
    // places the insert at exactly this step and not merely somewhere before it.
    EXPECT_EQ(version(18).rows.at("currencies").size(), 15u);
    EXPECT_EQ(version(19).rows.at("mileage_rates").size(), 1u);
    EXPECT_EQ(version(20).rows.at("mileage_rates").size(), 2u);

    // Steps without statements change nothing but the version.
    for (std::size_t step : {3u, 24u, 32u, 36u, 37u}) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Schema and rows must be equal on both sides. The step numbers have to stay in the
        // sequence even so, because a file's version counts them.
        expect_same(version(step), version(step - 1));
    }
}

// Guards code that reads a whole row by column position. SQLite's ALTER TABLE ADD COLUMN puts a
// new column at the end, which is why many listed columns stand behind created_at or updated_at. A
// column put in the middle, or one added without a change here, fails.
TEST_F(DbSchema, LaterColumnsStandWhereTheRowFormsReadThem) {
    struct Layout {
        std::string table;
        // The total number of columns. It catches an added column even when it shifts none of the
        // listed positions.
        std::size_t columns;
        // Positions count from 0, so with 30 columns in invoices the last one, exchange_rate, is
        // at 29. Only telling positions are listed, mostly those around columns that came late.
        std::vector<std::pair<int, std::string>> at;
    };
    // clang-format off
    const Layout layouts[] = {
        {"invoices", 30,
         {{22, "updated_at"}, {23, "last_reminder_sent_at"}, {24, "reminder_count"}, {27, "late_fee_applied_at"},
          {28, "currency_code"}, {29, "exchange_rate"}}},
        {"company_settings", 32,
         {{21, "updated_at"}, {22, "late_fee_enabled"}, {29, "reminder_auto_send"}, {30, "entity_type"},
          {31, "auto_send_recurring_invoices"}}},
        {"employees", 63,
         {{29, "updated_at"}, {30, "filing_status"}, {39, "ssn_last_four"}, {40, "is_shareholder_owner"},
          {41, "shareholder_health_insurance"}, {42, "retirement_plan_type"}, {60, "work_state"},
          {62, "work_country"}}},
        {"payroll_items", 42,
         {{19, "created_at"}, {20, "retirement_employee"}, {32, "work_state"}, {34, "commission_pay"},
          {35, "employer_fringe_cost"}, {36, "reimbursements"}, {37, "suta_rate"}, {38, "suta_wage_base"},
          {39, "suta_from_table"}, {40, "shareholder_health"}, {41, "deductions_not_taken"}}},
        {"pay_runs", 18, {{16, "pay_frequency"}, {17, "left_out_employees"}}},
        {"payroll_wage_allocations", 20, {{7, "created_at"}, {8, "work_state"}, {9, "base_rate"},
                                          {19, "employer_fringe_amount"}}},
        {"invoice_line_items", 15, {{11, "created_at"}, {12, "service_id"}, {13, "class_id"}, {14, "location_id"}}},
        {"estimate_line_items", 13, {{12, "service_id"}}},
        {"journal_entry_lines", 10, {{8, "class_id"}, {9, "location_id"}}},
        {"bill_line_items", 11, {{8, "created_at"}, {9, "class_id"}, {10, "location_id"}}},
        {"time_entries", 18, {{16, "class_id"}, {17, "location_id"}}},
        {"vendors", 25, {{22, "default_currency_code"}, {23, "w9_received"}, {24, "w9_received_date"}}},
        {"bills", 21, {{17, "currency_code"}, {19, "related_invoice_id"}, {20, "project_id"}}},
        {"customers", 30, {{29, "default_currency_code"}}},
        {"products", 22, {{21, "vendor_id"}}},
        {"estimates", 19, {{18, "sent_at"}}},
        {"bank_transactions", 20, {{18, "created_at"}, {19, "updated_at"}}},
        {"tax_rates", 9, {{8, "jurisdiction_id"}}},
        {"tax_jurisdictions", 10, {{9, "rate_updated_at"}}},
        {"state_tax_tables", 17, {{16, "standard_deduction_married_separately"}}},
        {"purchase_order_receipt_items", 6, {{3, "quantity_received"}, {4, "description"}, {5, "created_at"}}},
    };
    // clang-format on
    for (auto& l : layouts) {
        SCOPED_TRACE(l.table);
        auto cols = text_rows(conn(), "PRAGMA table_info(" + l.table + ")");
        // Fatal because the next line indexes cols by position. It ends the whole test, so tables
        // later in the list aren't checked until this one is right.
        ASSERT_EQ(cols.size(), l.columns);
        for (auto& [pos, name] : l.at) EXPECT_EQ(cols[static_cast<std::size_t>(pos)][1], name) << pos;
    }
}

// Inserts rows with only the columns a case names and reads back what the schema filled in. The
// text form also shows the stored type: a REAL default reads "0.0" and an INTEGER one "0", so a
// column declared with the wrong type can fail even if its value is equal.
TEST_F(DbSchema, RowsInsertedBareTakeTheirDefaults) {
    Connection& c = conn();

    // Defaults of columns added by later steps are the ones most easily lost.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"INSERT INTO products (name) VALUES ('Widget');"
         "SELECT unit_price || '|' || cost_price || '|' || quantity_on_hand || '|' || unit_of_measure "
         "|| '|' || quote(vendor_id) FROM products",
         "0.0|0.0|0.0|each|NULL"},
        {"INSERT INTO employees (first_name, last_name, pay_rate) VALUES ('A', 'B', 20);"
         "SELECT overtime_multiplier || '|' || double_time_multiplier || '|' || overtime_rule || '|' || "
         "retirement_plan_type || '|' || health_insurance_pretax || '|' || work_country || '|' || "
         "is_shareholder_owner || '|' || filing_status || '|' || quote(work_state) FROM employees",
         "1.5|2.0|weekly_40|none|1|US|0|single|NULL"},
        {"INSERT INTO state_suta_tables (state_code, tax_year) VALUES ('TX', 2026);"
         "SELECT wage_base || '|' || min_rate || '|' || max_rate || '|' || new_employer_rate FROM state_suta_tables",
         "7000.0|0.001|0.1|0.027"},
        {"INSERT INTO receipts (file_name, original_name, file_path, file_size) VALUES ('a', 'b', 'c', 1);"
         "SELECT status FROM receipts",
         "pending"},
        {"INSERT INTO vendors (company_name) VALUES ('Acme');"
         "SELECT w9_received || '|' || tax_id_type || '|' || is_1099_eligible || '|' || default_currency_code "
         "FROM vendors",
         "0|ein|0|USD"},
        {"INSERT INTO customers (company_name) VALUES ('Acme');"
         "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date) "
         "VALUES ('INV-1', 1, '2026-01-01', '2026-01-31');"
         "SELECT status || '|' || reminder_count || '|' || late_fee_amount || '|' || currency_code || '|' || "
         "exchange_rate FROM invoices",
         "draft|0|0.0|USD|1.0"},
        {"INSERT INTO audit_log (table_name, record_id, action) VALUES ('customers', 1, 'INSERT');"
         "SELECT (abs(strftime('%s', timestamp) - strftime('%s', 'now')) <= 5) || '|' || quote(user_id) "
         "FROM audit_log",
         "1|NULL"},
    };
    for (auto& [batch, want] : cases) {
        // Each batch is its inserts followed by one SELECT. rfind takes the last ";SELECT", as a
        // case may hold several inserts; the invoice case first needs a customer. The two must
        // stay joined without a space, or the split isn't found.
        auto split = batch.rfind(";SELECT");
        ASSERT_NE(split, std::string::npos);
        // split + 1 keeps the semicolon with the inserts, and the savepoint in front lets them be
        // undone after the check.
        ASSERT_EQ(error_of(c, "SAVEPOINT bare;" + batch.substr(0, split + 1)), "") << batch;
        // The queries have no WHERE and text_value reads just the first row, so each case relies
        // on its table holding only the row it inserted. The audit case compares its timestamp
        // with the clock and allows 5 seconds, since the exact second can't be known.
        EXPECT_EQ(text_value(c, batch.substr(split + 1)), want) << batch;
        // ROLLBACK TO undoes the inserts but leaves the savepoint open; RELEASE then closes it.
        // Without it the savepoints would nest, one more for every case.
        ASSERT_EQ(error_of(c, "ROLLBACK TO bare; RELEASE bare;"), "");
    }
}

// Runs one statement per case against the same small set of books and checks both its result and
// what is left in the tables. The books rely on the seeded chart: account ids 2, 17, 23 and 25 are
// 1010, 4000, 6200 and 6400, so changing the order of the chart changes what these rows mean.
TEST_F(DbSchema, ReferencesCascadeOrRefuse) {
    Connection& c = conn();
    // SQLite enforces foreign keys per connection, and only when this setting is on. With it off,
    // deletes would neither cascade nor be refused, so nothing below would mean anything.
    ASSERT_EQ(text_value(c, "PRAGMA foreign_keys"), "1");

    // One small set of books that every case below starts from.
    ASSERT_EQ(error_of(c, R"sql(
        INSERT INTO customers (id, company_name) VALUES (1, 'Acme');
        INSERT INTO invoices (id, invoice_number, customer_id, invoice_date, due_date)
            VALUES (1, 'INV-1', 1, '2026-01-01', '2026-01-31');
        INSERT INTO invoice_line_items (invoice_id, description) VALUES (1, 'Work');
        INSERT INTO tax_jurisdictions (id, name) VALUES (1, 'Texas');
        INSERT INTO journal_entries (id, entry_number, entry_date) VALUES (1, 'JE-1', '2026-01-01');
        INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount) VALUES (1, 2, 10);
        INSERT INTO journal_entry_lines (journal_entry_id, account_id, credit_amount) VALUES (1, 17, 10);
        INSERT INTO employees (id, first_name, last_name, pay_rate) VALUES (1, 'Ann', 'Lee', 20);
        INSERT INTO pay_runs (id, pay_run_number, pay_period_start, pay_period_end, pay_date)
            VALUES (1, 'PR-1', '2026-01-01', '2026-01-14', '2026-01-15');
        INSERT INTO payroll_items (id, pay_run_id, employee_id) VALUES (1, 1, 1);
        INSERT INTO projects (id, name) VALUES (1, 'Build');
        INSERT INTO payroll_wage_allocations (payroll_item_id, project_id) VALUES (1, 1);
        INSERT INTO local_tax_definitions (id, name) VALUES (1, 'City tax');
        INSERT INTO local_tax_brackets (local_tax_id) VALUES (1);
        INSERT INTO employee_local_taxes (employee_id, local_tax_id) VALUES (1, 1);
        INSERT INTO payroll_local_taxes (payroll_item_id, local_tax_id) VALUES (1, 1);
        INSERT INTO budgets (id, name, fiscal_year, start_date, end_date) VALUES (1, 'FY', 2026, '2026-01-01', '2026-12-31');
        INSERT INTO budget_items (id, budget_id, account_id, period_start, period_end)
            VALUES (1, 1, 23, '2026-01-01', '2026-12-31');
        INSERT INTO budget_alerts (budget_id, budget_item_id) VALUES (1, 1);
        INSERT INTO vendors (id, company_name) VALUES (1, 'Supply Co');
        INSERT INTO purchase_orders (id, po_number, vendor_id, order_date) VALUES (1, 'PO-0001', 1, '2026-01-02');
        INSERT INTO purchase_order_line_items (id, purchase_order_id, description) VALUES (1, 1, 'Bolts');
        INSERT INTO purchase_order_receipts (id, purchase_order_id, receipt_date) VALUES (1, 1, '2026-01-05');
        INSERT INTO purchase_order_receipt_items (receipt_id, line_item_id, quantity_received) VALUES (1, 1, 1);
        INSERT INTO bills (id, bill_number, vendor_id, bill_date, due_date) VALUES (1, 'BILL-0001', 1, '2026-01-05', '2026-02-04');
        INSERT INTO bill_line_items (bill_id, account_id, description) VALUES (1, 25, 'Paper');
        INSERT INTO bank_accounts (id, name, ledger_account_id) VALUES (1, 'Checking', 2);
        INSERT INTO bank_transactions (bank_account_id, transaction_date, description, amount)
            VALUES (1, '2026-01-03', 'Deposit', 10);
        INSERT INTO simplefin_account_mappings (simplefin_account_id, bank_account_id) VALUES ('ACT-1', 1);
    )sql"),
              "");
    // SQLite's message doesn't say which reference was broken, so the same text serves all
    // refusals and the case's check query shows that the rows are still there.
    constexpr const char* kRefused = "FOREIGN KEY constraint failed";

    // One case: setup prepares extra rows on top of the shared books, statement is the one under
    // test, and check is a query whose first value must equal want. The check runs after refusals
    // too.
    struct Case {
        const char* name;
        const char* setup;
        const char* statement;
        const char* error;  // "" when the statement succeeds
        const char* check;  // after the statement
        const char* want;
    };
    // A refused delete also takes back its cascades: the invoice with a payment keeps its line,
    // count 1. A received order line can't be deleted by itself, yet the whole order can, as its
    // receipts and their lines go in the same statement. In the last case account 7000 takes id 31
    // and is deleted, and 7001 gets 32, not 31: ids of deleted accounts aren't given out again.
    const Case cases[] = {
        {"invoice with sales-tax rows",
         "INSERT INTO sales_tax_collected (invoice_id, jurisdiction_id, invoice_date) "
         "VALUES (1, 1, '2026-01-01');",
         "DELETE FROM invoices WHERE id = 1", kRefused, "SELECT count(*) FROM invoices", "1"},
        {"invoice with a payment",
         "INSERT INTO payments (invoice_id, payment_date, amount) VALUES (1, '2026-01-09', 5);",
         "DELETE FROM invoices WHERE id = 1", kRefused, "SELECT count(*) FROM invoice_line_items", "1"},
        {"invoice with lines and a payment link",
         "INSERT INTO invoice_payment_links (invoice_id, link_url, amount) VALUES (1, 'https://pay.example/1', 5);",
         "DELETE FROM invoices WHERE id = 1", "",
         "SELECT (SELECT count(*) FROM invoice_line_items) + (SELECT count(*) FROM invoice_payment_links)", "0"},
        {"journal entry and its lines", "", "DELETE FROM journal_entries WHERE id = 1", "",
         "SELECT count(*) FROM journal_entry_lines", "0"},
        {"journal entry matched by a bank transaction", "UPDATE bank_transactions SET matched_journal_entry_id = 1;",
         "DELETE FROM journal_entries WHERE id = 1", kRefused, "SELECT count(*) FROM journal_entry_lines", "2"},
        {"account used by a journal line", "", "DELETE FROM accounts WHERE id = 2", kRefused,
         "SELECT count(*) FROM accounts", "30"},
        {"pay run with items, allocations and local taxes", "", "DELETE FROM pay_runs WHERE id = 1", "",
         "SELECT (SELECT count(*) FROM payroll_items) + (SELECT count(*) FROM payroll_wage_allocations) + "
         "(SELECT count(*) FROM payroll_local_taxes)",
         "0"},
        {"employee with a payroll item", "", "DELETE FROM employees WHERE id = 1", kRefused,
         "SELECT count(*) FROM employee_local_taxes", "1"},
        {"employee with only assignments",
         "DELETE FROM pay_runs; INSERT INTO project_employees (project_id, employee_id) VALUES (1, 1);",
         "DELETE FROM employees WHERE id = 1", "",
         "SELECT (SELECT count(*) FROM project_employees) + (SELECT count(*) FROM employee_local_taxes)", "0"},
        {"local tax with brackets, assignments and amounts", "", "DELETE FROM local_tax_definitions WHERE id = 1", "",
         "SELECT (SELECT count(*) FROM local_tax_brackets) + (SELECT count(*) FROM employee_local_taxes) + "
         "(SELECT count(*) FROM payroll_local_taxes)",
         "0"},
        {"budget item and its alerts", "", "DELETE FROM budget_items WHERE id = 1", "",
         "SELECT count(*) FROM budget_alerts", "0"},
        {"budget with items and alerts", "", "DELETE FROM budgets WHERE id = 1", "",
         "SELECT (SELECT count(*) FROM budget_items) + (SELECT count(*) FROM budget_alerts)", "0"},
        {"received purchase-order line", "", "DELETE FROM purchase_order_line_items WHERE id = 1", kRefused,
         "SELECT count(*) FROM purchase_order_receipt_items", "1"},
        {"purchase order with received lines", "", "DELETE FROM purchase_orders WHERE id = 1", "",
         "SELECT (SELECT count(*) FROM purchase_order_line_items) + (SELECT count(*) FROM purchase_order_receipts) "
         "+ (SELECT count(*) FROM purchase_order_receipt_items)",
         "0"},
        {"bill with a payment",
         "INSERT INTO bill_payments (bill_id, payment_date, amount) VALUES (1, '2026-01-20', 5);",
         "DELETE FROM bills WHERE id = 1", kRefused, "SELECT count(*) FROM bill_line_items", "1"},
        {"bill with lines only", "", "DELETE FROM bills WHERE id = 1", "", "SELECT count(*) FROM bill_line_items", "0"},
        {"bill on a goods receipt", "UPDATE purchase_order_receipts SET bill_id = 1;", "DELETE FROM bills WHERE id = 1",
         kRefused, "SELECT count(*) FROM bills", "1"},
        {"vendor with bills", "", "DELETE FROM vendors WHERE id = 1", kRefused, "SELECT count(*) FROM vendors", "1"},
        {"bank account with transactions and mappings", "", "DELETE FROM bank_accounts WHERE id = 1", "",
         "SELECT (SELECT count(*) FROM bank_transactions) + (SELECT count(*) FROM simplefin_account_mappings)", "0"},
        {"jurisdiction with a filing",
         "INSERT INTO sales_tax_filings (jurisdiction_id, period_start, period_end) VALUES (1, '2026-01-01', '2026-01-31');",
         "DELETE FROM tax_jurisdictions WHERE id = 1", kRefused, "SELECT count(*) FROM tax_jurisdictions", "1"},
        {"tax rate of a missing jurisdiction", "",
         "INSERT INTO tax_rates (name, rate, jurisdiction_id) VALUES ('State', 6.25, 99)", kRefused,
         "SELECT count(*) FROM tax_rates", "0"},
        {"line of a service that does not exist", "",
         "INSERT INTO invoice_line_items (invoice_id, description, service_id) VALUES (1, 'Work', 99)", kRefused,
         "SELECT count(*) FROM invoice_line_items", "1"},
        {"a second company settings row", "", "INSERT INTO company_settings (id) VALUES (2)", "CHECK constraint failed",
         "SELECT count(*) FROM company_settings", "1"},
        {"company settings row 1 again", "", "INSERT INTO company_settings (id) VALUES (1)",
         "UNIQUE constraint failed: company_settings.id", "SELECT count(*) FROM company_settings", "1"},
        {"an exchange rate saved twice for one pair and date",
         "INSERT OR REPLACE INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) "
         "VALUES ('USD', 'EUR', 0.9, '2026-01-01');",
         "INSERT OR REPLACE INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) "
         "VALUES ('USD', 'EUR', 0.95, '2026-01-01')",
         "", "SELECT group_concat(rate) FROM exchange_rates", "0.95"},
        {"a deleted account's id",
         "INSERT INTO accounts (account_number, name, account_type_id) VALUES ('7000', 'X', 15);"
         "DELETE FROM accounts WHERE account_number = '7000';",
         "INSERT INTO accounts (account_number, name, account_type_id) VALUES ('7001', 'Y', 15)", "",
         "SELECT id FROM accounts WHERE account_number = '7001'", "32"},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Setup runs inside the savepoint, so its rows vanish along with the effects of the
        // statement. An empty setup leaves just the SAVEPOINT.
        ASSERT_EQ(error_of(c, std::string("SAVEPOINT k;") + k.setup), "");
        std::string err = error_of(c, k.statement);
        // Every string starts with "", so StartsWith would let any error pass for a case that
        // should succeed. Those compare the whole message with "" instead.
        if (*k.error) EXPECT_THAT(err, StartsWith(k.error));
        else EXPECT_EQ(err, "");
        // A failed constraint undoes its own statement only; the savepoint stays open, and the
        // query sees the books plus the setup rows.
        EXPECT_EQ(text_value(c, k.check), k.want);
        // Puts the books back for the next case, including deletes that succeeded, so the order of
        // the cases doesn't matter.
        ASSERT_EQ(error_of(c, "ROLLBACK TO k; RELEASE k;"), "");
    }
}
