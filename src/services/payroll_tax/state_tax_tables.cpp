// Storage of the state income-tax tables, their brackets and the SUTA tables.
#include "services/payroll_tax/state_tax_tables.hpp"

#include "core/text.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

#include <cmath>

namespace corvanta::payroll_tax {

// Checks, stores and looks up the state income-tax tables, their brackets and the SUTA tables. A
// writer validates the whole record before it takes the lock, then runs SQL built once from the
// record's column list, inside a transaction when several statements belong together. Readers
// build their queries on the shared SELECT prefixes and map the rows back to records. Functions
// here call one another while holding the lock, which depends on the lock being re-entrant.
Status validate_tax_rate(double rate, std::string_view label) {
    // Written as a negated range test so that NaN is refused: both comparisons are false for it,
    // and testing for below 0 or above 1 would let it through. 0 and 1 pass, while 6.5 entered for
    // 6.5 percent does not.
    if (!(rate >= 0.0 && rate <= 1.0))
        return fail(AppError::validation(fmt::format("{} must be between 0 and 1", label)));
    return {};
}

Status validate_tax_amount(double amount, std::string_view label) {
    // The range check runs first, so an amount outside the books' range is reported as such before
    // its sign is looked at.
    TRY(common::validate_amount(amount, label));
    return common::validate_non_negative(amount, label);
}

Status validate_bounds(double lower, double upper, std::string_view lower_label, std::string_view upper_label) {
    // Equal bounds pass, as for a state with one rate for everybody. A NaN on either side compares
    // false and passes too, so the values need their own check first, as in validate_suta.
    if (lower > upper) return fail(AppError::validation(fmt::format("{} cannot exceed {}", lower_label, upper_label)));
    return {};
}

namespace {

// The bracket filing statuses the withholding reads: the four of the W-4,
// and "married" for tables that keep one married schedule.
constexpr std::string_view kBracketStatuses[] = {"single", "married", "married_filing_jointly",
                                                 "married_filing_separately", "head_of_household"};

// Stops at the first field that fails, so the user sees one message at a time. The two optional
// rates are checked only when they are set.
Status validate_table(const StateTaxTable& t) {
    if (t.flat_rate) TRY(validate_tax_rate(*t.flat_rate, "Flat rate"));
    if (t.supplemental_rate) TRY(validate_tax_rate(*t.supplemental_rate, "Supplemental rate"));
    TRY(validate_tax_amount(t.standard_deduction_single, "Standard deduction (single)"));
    TRY(validate_tax_amount(t.standard_deduction_married, "Standard deduction (married)"));
    TRY(validate_tax_amount(t.standard_deduction_married_separately, "Standard deduction (married separately)"));
    TRY(validate_tax_amount(t.standard_deduction_head_of_household, "Standard deduction (head of household)"));
    TRY(validate_tax_amount(t.allowance_value, "Allowance value"));
    TRY(validate_tax_amount(t.additional_exemption, "Additional exemption"));
    return validate_tax_amount(t.minimum_withholding_threshold, "Minimum withholding threshold");
}

Status validate_bracket(const StateTaxBracket& b) {
    // The match decides which status texts can be stored at all, and
    // list_state_tax_brackets_by_status later compares them exactly.
    TRY(common::validate_one_of(b.filing_status, kBracketStatuses, "Filing status"));
    TRY(validate_tax_amount(b.threshold, "Threshold"));
    TRY(validate_tax_rate(b.rate, "Rate"));
    return validate_tax_amount(b.base_tax, "Base tax");
}

Status validate_suta(const StateSutaTable& t) {
    TRY(validate_tax_amount(t.wage_base, "Wage base"));
    TRY(validate_tax_rate(t.min_rate, "Minimum rate"));
    TRY(validate_tax_rate(t.max_rate, "Maximum rate"));
    TRY(validate_tax_rate(t.new_employer_rate, "New employer rate"));
    // Comes after the single rates, so both bounds are known to be real numbers between 0 and 1
    // when they are compared.
    return validate_bounds(t.min_rate, t.max_rate, "Minimum rate", "Maximum rate");
}

// The column list comes from the record type, which keeps the query and read_record in step when a
// field is added. The trailing space matters, because the queries append WHERE or ORDER BY
// directly.
const std::string kSelectTables = "SELECT " + db::column_list<StateTaxTable>() + " FROM state_tax_tables ";
const std::string kSelectBrackets = "SELECT " + db::column_list<StateTaxBracket>() + " FROM state_tax_brackets ";
const std::string kSelectSuta = "SELECT " + db::column_list<StateSutaTable>() + " FROM state_suta_tables ";

// The stored kind is read in any letter case ("Bracketed" is bracketed).
Result<StateTaxTable> table_from_row(const db::Row& r) {
    StateTaxTable t = TRY(db::read_record<StateTaxTable>(r));
    // The kind is read a second time as text and replaces what read_record set. The view is used
    // at once, while the row is still current.
    t.tax_type = state_tax_type_from_str(TRY(r.get<std::string_view>(r.column_index("tax_type"))));
    return t;
}

// For queries that select a single text column.
Result<std::string> text_column(const db::Row& r) { return r.get<std::string>(0); }

}  // namespace

StateTaxType state_tax_type_from_str(std::string_view text) {
    return enum_from_stored(text::to_lower_full(text), json::EnumTraits<StateTaxType>::stored_fallback);
}

// ---- tables --------------------------------------------------------------------

namespace {
// The named columns are left out of the written ones: the database assigns the id, and leaving out
// created_at is what preserves it on update. This object must stay above the SQL strings made from
// it, since namespace-scope objects in one source file are initialised in the order they are
// defined.
const db::WrittenColumns<StateTaxTable> kTableColumns({"id", "created_at", "updated_at"});
const std::string kInsertTable = kTableColumns.insert_into("state_tax_tables");
// SQLite's datetime('now') is in UTC, so the update time is UTC as well.
const std::string kUpdateTable = kTableColumns.update_by_id("state_tax_tables", "updated_at = datetime('now')");
// The table id is a written column here, and replace_state_tax_brackets has to fill it in before
// each insert.
const db::WrittenColumns<StateTaxBracket> kStateBracketColumns({"id"});
const std::string kInsertStateBracket = kStateBracketColumns.insert_into("state_tax_brackets");
const db::WrittenColumns<StateSutaTable> kSutaInsertColumns({"id", "created_at", "updated_at"});
const std::string kInsertSuta = kSutaInsertColumns.insert_into("state_suta_tables");
// A state's year is found by its code and year, which it keeps.
const db::WrittenColumns<StateSutaTable> kSutaUpdateColumns({"id", "state_code", "tax_year", "created_at",
                                                             "updated_at"});
// The assignments take the first parameter numbers and the two keys the next ones. If the columns
// used ?1 to ?9, the state code would be ?10 and the year ?11. The extra arguments in
// save_state_suta_table must keep this order.
const std::string kUpdateSuta =
    "UPDATE state_suta_tables SET " + kSutaUpdateColumns.assignments() +
    ", updated_at = datetime('now') WHERE state_code = " + kSutaUpdateColumns.next_parameter() +
    " AND tax_year = " + kSutaUpdateColumns.next_parameter(1);
}  // namespace

Result<std::int64_t> insert_state_tax_table(db::Database& db, const StateTaxTable& t) {
    TRY(validate_table(t));
    auto g = db.lock();
    TRY(kTableColumns.execute(g.connection(), kInsertTable, t));
    // The row id belongs to the connection's latest insert, so it has to be read before the lock
    // is released.
    return g->last_insert_rowid();
}

namespace {

// Expects a checked record and a held lock. The id is passed separately because an upsert writes
// to the row it found, whatever id the record carries.
Status update_table_row(db::Connection& c, std::int64_t id, const StateTaxTable& t) {
    TRY(kTableColumns.execute(c, kUpdateTable, t, id));
    return {};
}

}  // namespace

Status update_state_tax_table_record(db::Database& db, const StateTaxTable& t) {
    if (!t.id) return {};
    TRY(validate_table(t));
    auto g = db.lock();
    return update_table_row(g.connection(), *t.id, t);
}

Result<std::int64_t> upsert_state_tax_table(db::Database& db, const StateTaxTable& t) {
    // A refused record never opens a transaction.
    TRY(validate_table(t));
    auto g = db.lock();
    // Lookup and write under one hold of the lock and in one transaction,
    // so a second writer of the same state and year cannot come between.
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        auto existing = TRY(g->query_optional(
            "SELECT id FROM state_tax_tables WHERE state_code = ?1 AND tax_year = ?2",
            [](const db::Row& r) { return r.get<std::int64_t>(0); }, t.state_code, t.tax_year));
        // The insert checks the record and takes the lock a second time, and it runs inside the
        // transaction already open here.
        if (!existing) return insert_state_tax_table(db, t);
        TRY(update_table_row(g.connection(), *existing, t));
        return *existing;
    });
}

Status delete_state_tax_table(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // The number of deleted rows is not looked at, so an id of no row also gives success.
    TRY(g->execute("DELETE FROM state_tax_tables WHERE id = ?1", id));
    return {};
}

Result<std::optional<StateTaxTable>> find_state_tax_table_by_state_year(db::Database& db, std::string_view state_code,
                                                                        std::int32_t tax_year) {
    // Inactive tables are found too, unlike in find_active_state_tax_table. The seeding relies on
    // this when it compares a stored row's active flag with the retired one.
    static const std::string sql = kSelectTables + "WHERE state_code = ?1 AND tax_year = ?2";
    auto g = db.lock();
    return g->query_optional(sql, table_from_row, state_code, tax_year);
}

Result<std::vector<StateTaxTable>> list_state_tax_tables(db::Database& db) {
    static const std::string sql = kSelectTables + "ORDER BY state_code, tax_year DESC";
    auto g = db.lock();
    return g->query_all(sql, table_from_row);
}

Result<std::optional<StateTaxTable>> find_active_state_tax_table(db::Database& db, std::string_view state_code) {
    // With an active 2025 table and an inactive 2026 one, this gives 2025.
    static const std::string sql =
        kSelectTables + "WHERE state_code = ?1 AND is_active = 1 ORDER BY tax_year DESC LIMIT 1";
    auto g = db.lock();
    return g->query_optional(sql, table_from_row, state_code);
}

Result<std::vector<std::string>> list_states_with_tax_tables(db::Database& db) {
    // A state whose tables are all inactive is listed as well.
    auto g = db.lock();
    return g->query_all("SELECT DISTINCT state_code FROM state_tax_tables ORDER BY state_code", text_column);
}

Result<std::vector<std::int32_t>> list_tax_years_for_state(db::Database& db, std::string_view state_code) {
    auto g = db.lock();
    return g->query_all(
        "SELECT DISTINCT tax_year FROM state_tax_tables WHERE state_code = ?1 ORDER BY tax_year DESC",
        [](const db::Row& r) { return r.get<std::int32_t>(0); }, state_code);
}

// ---- brackets ----------------------------------------------------------------------

Status replace_state_tax_brackets(db::Database& db, std::int64_t table_id, std::span<const StateTaxBracket> brackets) {
    // Every bracket is checked before the old set is deleted, so a bad one costs no database work.
    for (const StateTaxBracket& b : brackets) TRY(validate_bracket(b));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        // An empty list is valid and leaves the table without brackets.
        TRY(g->execute("DELETE FROM state_tax_brackets WHERE state_tax_table_id = ?1", table_id));
        // Each bracket is copied, because the caller's are read-only and the table id has to be
        // set.
        for (StateTaxBracket row : brackets) {
            row.state_tax_table_id = table_id;
            TRY(kStateBracketColumns.execute(g.connection(), kInsertStateBracket, row));
        }
        return {};
    });
}

Result<std::vector<StateTaxBracket>> list_state_tax_brackets(db::Database& db, std::int64_t table_id) {
    // The statuses sort as text, so head_of_household comes before married and single comes last.
    // That differs from the order in which the built-in tables list them.
    static const std::string sql =
        kSelectBrackets + "WHERE state_tax_table_id = ?1 ORDER BY filing_status, bracket_order";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<StateTaxBracket>, table_id);
}

Result<std::vector<StateTaxBracket>> list_state_tax_brackets_by_status(db::Database& db, std::int64_t table_id,
                                                                       std::string_view filing_status) {
    static const std::string sql =
        kSelectBrackets + "WHERE state_tax_table_id = ?1 AND filing_status = ?2 ORDER BY bracket_order";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<StateTaxBracket>, table_id, filing_status);
}

// ---- unemployment (SUTA) tables ---------------------------------------------------------

Result<std::vector<StateSutaTable>> list_state_suta_tables(db::Database& db) {
    static const std::string sql = kSelectSuta + "ORDER BY state_code, tax_year DESC";
    auto g = db.lock();
    return g->query_all(sql, db::read_record<StateSutaTable>);
}

Result<std::optional<StateSutaTable>> find_active_state_suta(db::Database& db, std::string_view state_code) {
    static const std::string sql =
        kSelectSuta + "WHERE state_code = ?1 AND is_active = 1 ORDER BY tax_year DESC LIMIT 1";
    auto g = db.lock();
    return g->query_optional(sql, db::read_record<StateSutaTable>, state_code);
}

Result<std::optional<StateSutaTable>> find_active_state_suta_for_year(db::Database& db, std::string_view state_code,
                                                                      std::int32_t tax_year) {
    // There is no fallback to an earlier year, in contrast to find_active_state_suta.
    static const std::string sql = kSelectSuta + "WHERE state_code = ?1 AND tax_year = ?2 AND is_active = 1 LIMIT 1";
    auto g = db.lock();
    return g->query_optional(sql, db::read_record<StateSutaTable>, state_code, tax_year);
}

Result<std::int64_t> save_state_suta_table(db::Database& db, const StateSutaTable& t) {
    TRY(validate_suta(t));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        // Tries the update first and inserts only when no row matched. SQLite counts a matched row
        // as changed even when its values stay the same, so zero means that the state has no row
        // for that year.
        std::int64_t changed =
            TRY(kSutaUpdateColumns.execute(g.connection(), kUpdateSuta, t, t.state_code, t.tax_year));
        if (changed == 0) {
            TRY(kSutaInsertColumns.execute(g.connection(), kInsertSuta, t));
            return g->last_insert_rowid();
        }
        // An update does not set the last insert id, so the row's id has to be queried.
        return g->query_value<std::int64_t>("SELECT id FROM state_suta_tables WHERE state_code = ?1 AND tax_year = ?2",
                                            t.state_code, t.tax_year);
    });
}

}  // namespace corvanta::payroll_tax
