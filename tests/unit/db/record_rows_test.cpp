// Records read from rows by column name: added columns and joins never
// shift a field, and a query that disagrees with the declaration fails.
#include "db/record_rows.hpp"
#include "services/company/settings_service.hpp"
#include "services/ledger/accounts.hpp"
#include "services/ledger/journal.hpp"
#include "unit/ledger/ledger_test_support.hpp"

namespace corvanta {
// A stored enumeration without a fallback: a text it does not list is refused.
enum class Phase { unpaid, partial, paid };
// Serves the compile-time check below: its traits name two of its three members, so
// declares_every_member must be false for it.
struct Partial {
    std::int64_t id = 0;
    std::string name;
    std::string forgotten;  // not declared below
};
// One field for each way of reading: a plain one, one whose column has another name, an
// enumeration stored as text, and one that a query may leave out.
struct Tagged {
    std::int64_t id = 0;
    std::optional<std::string> note;
    Phase status = Phase::unpaid;
    std::optional<std::string> extra;  // joined
};
}  // namespace corvanta

// The texts stand in the order of the enumerators, so 'partial', the second text, reads as
// Phase::partial. A change to the enumeration has to be made here in the same order.
template <>
struct corvanta::json::EnumTraits<corvanta::Phase> {
    static constexpr std::string_view name = "Phase";
    static constexpr std::array<std::string_view, 3> texts{"unpaid", "partial", "paid"};
};
template <>
struct corvanta::json::RecordTraits<corvanta::Partial> {
    static constexpr std::string_view name = "Partial";
    static const auto& fields() {
        static const auto f = make_fields(field("id", &Partial::id), field("name", &Partial::name));
        return f;
    }
};
template <>
struct corvanta::json::RecordTraits<corvanta::Tagged> {
    static constexpr std::string_view name = "Tagged";
    static const auto& fields() {
        // The note member lives in the column memo, so queries, error messages and column_list use
        // that name. Marking extra as joined means that a query without that column still reads.
        static const auto f = make_fields(field("id", &Tagged::id), field("note", &Tagged::note).as_column("memo"),
                                          field("status", &Tagged::status), field("extra", &Tagged::extra).joined());
        return f;
    }
};

namespace corvanta::test {
namespace {

static_assert(!db::declares_every_member<Partial>(), "a member left out of the traits is noticed");
// Checked while compiling: a member added to one of these four records without a matching field
// stops the build, before a read could leave it silently at its default.
static_assert(db::declares_every_member<Account>() && db::declares_every_member<JournalEntry>() &&
              db::declares_every_member<CompanySettings>() && db::declares_every_member<TaxRate>());

using RecordRowsTest = LedgerTest;

TEST_F(RecordRowsTest, ColumnsAddedToTablesLeaveEveryReadIntact) {
    // The entry is stored before the tables are altered, so the reads below meet rows older than
    // the new columns.
    auto e = entry("JE-COLS", "2026-03-01", {debit(account("6200"), 25, 0), credit(account("1010"), 25, 1)});
    e.description = "Rent";
    auto id = ledger::create_journal_entry(*db, e);
    ASSERT_TRUE(id) << id.error().message;

    // A later program version adds columns in the middle of what a
    // positional read over `jel.*` or `a.*` would see.
    exec("ALTER TABLE journal_entry_lines ADD COLUMN memo TEXT DEFAULT 'x';"
         "ALTER TABLE accounts ADD COLUMN color TEXT DEFAULT 'red';"
         "ALTER TABLE journal_entries ADD COLUMN origin TEXT DEFAULT 'y';"
         "ALTER TABLE tax_rates ADD COLUMN region TEXT DEFAULT 'z';");
    // Drops what the connection cached before the ALTERs, so the reads below start from the
    // widened tables.
    db->lock()->clear_cache();

    auto loaded = ledger::load_journal_entry(*db, *id);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->entry_number, "JE-COLS");
    EXPECT_EQ(loaded->description, "Rent");
    ASSERT_EQ(loaded->lines.size(), 2u);
    // The number and name of the account belong to the accounts table, which has just gained a
    // column of its own.
    EXPECT_EQ(loaded->lines[0].account_number, "6200");
    EXPECT_EQ(loaded->lines[0].account_name, "Rent Expense");
    EXPECT_EQ(loaded->lines[0].debit_amount.units(), 25);
    EXPECT_EQ(loaded->lines[1].account_number, "1010");

    auto page = ledger::list_journal_entries(*db, {});
    ASSERT_TRUE(page) << page.error().message;
    ASSERT_EQ(page->size(), 1u);
    // The list fills in each entry's lines as well; the second line is the credit.
    EXPECT_EQ(page->front().lines[1].credit_amount, 25);

    auto acc = ledger::load_account(*db, account("1010"));
    ASSERT_TRUE(acc) << acc.error().message;
    EXPECT_EQ(acc->account_number, "1010");
    EXPECT_EQ(acc->category, "asset");
    // The 25 credited to this asset account takes it below zero: debits less credits, 0 - 25.
    EXPECT_EQ(acc->current_balance, -25);
    auto all = ledger::list_active_accounts(*db);
    ASSERT_TRUE(all) << all.error().message;
    EXPECT_FALSE(all->empty());
    auto types = ledger::list_account_types(*db);
    ASSERT_TRUE(types && !types->empty());

    auto rates = company::list_active_tax_rates(*db);
    ASSERT_TRUE(rates) << rates.error().message;
    auto company = company::load_company_settings(*db);
    ASSERT_TRUE(company) << company.error().message;
    EXPECT_EQ(company->fiscal_year_start_month, 1);
}

// A column that is absent and a column that is null are different things: without memo the query
// is refused although note is optional, while a null memo is an empty note. A joined column may be
// absent.
TEST_F(RecordRowsTest, ReadsByNameAndRefusesAQueryThatLacksAStoredColumn) {
    struct Case {
        const char* sql;
        const char* error;  // empty: reads
    };
    // The cases that read must all yield id 7, partial and "x", since the checks after the loop's
    // error branch are shared. The first puts memo ahead of id, so reading by position would fail
    // it.
    const Case cases[] = {
        {"SELECT 'x' AS memo, 7 AS id, 'partial' AS status", ""},
        {"SELECT 7 AS id, 'partial' AS status", "Query for Tagged has no column `memo`"},
        {"SELECT 7 AS id, NULL AS memo, 'lost' AS status", "Invalid lost value in column `status` of Tagged"},
        {"SELECT 7 AS id, 'x' AS memo, 'partial' AS status, 'joined' AS extra", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // The lock lasts for one pass of the loop and is released at its end, also when continue
        // leaves it early.
        auto g = db->lock();
        auto r = g->query_row(c.sql, db::read_record<Tagged>);
        if (*c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, c.error);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->id, 7);
        EXPECT_EQ(r->status, Phase::partial);
        EXPECT_EQ(r->note, "x");
    }
    auto g = db->lock();
    auto joined = g->query_row("SELECT 1 AS id, NULL AS memo, 'paid' AS status, 'j' AS extra", db::read_record<Tagged>);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->extra, "j");
    EXPECT_EQ(joined->note, std::nullopt);
    // The list names columns and not members, so note appears as memo. The joined extra is left
    // out, as it is no column of the record's own table.
    EXPECT_EQ(db::column_list<Tagged>("t"), "t.id, t.memo, t.status");
}

TEST_F(RecordRowsTest, StatementsOfOneRecordWithColumnsInOtherPlacesReadInTurn) {
    // Where a record's columns stand is kept per statement: two statements
    // stepped in turn, their columns in other orders, each read right.
    auto g = db->lock();
    std::vector<std::string> seen;
    // Called for each outer row while the outer statement is still being stepped, and runs a
    // second statement on the same connection.
    auto inner = [&](const db::Row& outer) -> Status {
        auto a = TRY(db::read_record<Tagged>(outer));
        // The columns come as status, memo, id, extra, against id, memo, status outside. Were
        // these positions reused for the outer statement, its second row would look for the id
        // where its status stands. Adding 100 to the outer id, 1 to 101, ties each inner row to
        // its outer one.
        auto b = TRY(g->query_row("SELECT 'paid' AS status, 'b' AS memo, ?1 + 100 AS id, 'x' AS extra",
                                  db::read_record<Tagged>, a.id));
        seen.push_back(fmt::format("{}:{}:{} {}:{}:{}:{}", a.id, a.note.value_or("-"), enum_text(a.status), b.id,
                                   b.note.value_or("-"), enum_text(b.status), b.extra.value_or("-")));
        return {};
    };
    // The second SELECT needs no aliases: in a UNION ALL the column names come from the first.
    ASSERT_TRUE(g->query_each("SELECT 1 AS id, 'a' AS memo, 'unpaid' AS status UNION ALL "
                              "SELECT 2, NULL, 'partial'",
                              inner));
    EXPECT_EQ(seen, (std::vector<std::string>{"1:a:unpaid 101:b:paid:x", "2:-:partial 102:b:paid:x"}));
}

}  // namespace
}  // namespace corvanta::test
