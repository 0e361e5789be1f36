// The built-in tax tables: reading the embedded file and writing it.
#include "services/payroll_tax/state_tax_seed.hpp"

#include "core/json_text.hpp"
#include "db/transaction.hpp"
#include "services/payroll_tax/local_taxes.hpp"
#include "services/payroll_tax/state_tax_tables.hpp"

#include <fmt/format.h>

namespace corvanta::db {
// Turns the embedded JSON tax file into records and writes them to the database at start-up. The
// JSON is read into the Seed shapes through their RecordTraits, converted to BuiltinTaxData, and
// kept for the life of the process behind builtin_tax_data. From there seed_default_tax_data takes
// one of two paths: it fills a database that has no state table, or it only exchanges retired seed
// rows for the current ones. import_default_state_tables stands apart, since it uses figures
// written in the code and overwrites what is stored.
std::string_view seed_state_tax_2026();  // generated from src/db/seed
}

namespace corvanta::payroll_tax {
namespace {

// The file's own shapes: each table in its record form with its brackets;
// a bracket row is [threshold, rate, base_tax], the rows of one filing
// status listed in bracket order.
struct SeedRow {
    double threshold = 0;
    double rate = 0;
    double base_tax = 0;
};
struct SeedBrackets {
    std::string filing_status;
    std::vector<SeedRow> rows;
};
struct SeedTable {
    StateTaxTable table;
    std::vector<SeedBrackets> brackets;
};
struct SeedFile {
    std::vector<SeedTable> tables;
    // Tables an earlier program seeded and this one replaces, as they were
    // written: a file holding one unchanged gets the table of today.
    std::vector<SeedTable> retired_tables;
    std::vector<LocalTaxDefinition> local_taxes;
};

}  // namespace
}  // namespace corvanta::payroll_tax

namespace corvanta::json {

using corvanta::payroll_tax::SeedBrackets;
using corvanta::payroll_tax::SeedFile;
using corvanta::payroll_tax::SeedRow;
using corvanta::payroll_tax::SeedTable;

template <>
struct RecordTraits<SeedRow> {
    static constexpr std::string_view name = "SeedRow";
    static const auto& fields() {
        static const auto f = make_fields(field("threshold", &SeedRow::threshold), field("rate", &SeedRow::rate),
                                          field("base_tax", &SeedRow::base_tax));
        return f;
    }
};
template <>
struct RecordTraits<SeedBrackets> {
    static constexpr std::string_view name = "SeedBrackets";
    static const auto& fields() {
        static const auto f =
            make_fields(field("filing_status", &SeedBrackets::filing_status), field("rows", &SeedBrackets::rows));
        return f;
    }
};
template <>
struct RecordTraits<SeedTable> {
    static constexpr std::string_view name = "SeedTable";
    static const auto& fields() {
        static const auto f = make_fields(field("table", &SeedTable::table), field("brackets", &SeedTable::brackets));
        return f;
    }
};
template <>
struct RecordTraits<SeedFile> {
    static constexpr std::string_view name = "SeedFile";
    static const auto& fields() {
        static const auto f =
            make_fields(field("tables", &SeedFile::tables), field("retired_tables", &SeedFile::retired_tables),
                        field("local_taxes", &SeedFile::local_taxes));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta::payroll_tax {
namespace {

// Reads the JSON into SeedFile, then flattens each table's bracket groups into one list. A file
// that does not parse becomes an internal error that carries the reader's message.
Result<BuiltinTaxData> read_builtin_file() {
    auto file = json::read_text<SeedFile>(db::seed_state_tax_2026());
    if (!file)
        return fail(AppError::internal(fmt::format("The built-in tax tables do not read: {}", file.error())).as_bare());
    BuiltinTaxData data;
    data.local_taxes = std::move(file->local_taxes);
    const auto builtin = [](SeedTable& s) {
        // The table is moved out of the seed record, so each SeedTable can be converted only once.
        BuiltinTable b{std::move(s.table), {}};
        for (const SeedBrackets& group : s.brackets) {
            // The order restarts at 1 for each filing status. Two groups of three rows give 1, 2,
            // 3 and again 1, 2, 3, which matches how the brackets are read back, by status and
            // then by order.
            std::int32_t order = 0;
            for (const SeedRow& r : group.rows)
                b.brackets.push_back(
                    StateTaxBracket{std::nullopt, 0, group.filing_status, r.threshold, r.rate, r.base_tax, ++order});
        }
        return b;
    };
    for (SeedTable& s : file->tables) data.tables.push_back(builtin(s));
    for (SeedTable& s : file->retired_tables) data.retired_tables.push_back(builtin(s));
    return data;
}

// The stored table is the retired seed row as it was written: the same
// figures, texts and flags, and no brackets of its own.
Result<bool> holds_retired_row(db::Database& db, const StateTaxTable& stored, const BuiltinTable& retired) {
    // Figures are compared exactly, so a rate or deduction changed by any amount marks the row as
    // the user's own and it is kept. Switching the table inactive or editing its notes counts as a
    // change too.
    const StateTaxTable& r = retired.table;
    const bool same =
        stored.tax_type == r.tax_type && stored.flat_rate == r.flat_rate &&
        stored.standard_deduction_single == r.standard_deduction_single &&
        stored.standard_deduction_married == r.standard_deduction_married &&
        stored.standard_deduction_married_separately == r.standard_deduction_married_separately &&
        stored.standard_deduction_head_of_household == r.standard_deduction_head_of_household &&
        stored.allowance_value == r.allowance_value && stored.additional_exemption == r.additional_exemption &&
        stored.minimum_withholding_threshold == r.minimum_withholding_threshold &&
        stored.supplemental_rate == r.supplemental_rate && stored.notes == r.notes && stored.is_active == r.is_active;
    // The brackets are stored under the table's id, so a record without one cannot be matched. The
    // cheap field comparison comes first and spares the query for rows that differ.
    if (!same || !stored.id) return false;
    const auto brackets = TRY(list_state_tax_brackets(db, *stored.id));
    // Brackets are matched by count: a retired table without brackets matches only a stored table
    // that has none.
    return brackets.size() == retired.brackets.size();
}

// A file seeded by an earlier program keeps every table the user touched;
// a retired seed row it holds unchanged becomes today's built-in table.
Status replace_retired_tables(db::Database& db, const BuiltinTaxData& data) {
    for (const BuiltinTable& retired : data.retired_tables) {
        auto stored = TRY(find_state_tax_table_by_state_year(db, retired.table.state_code, retired.table.tax_year));
        // The missing row is tested first, because holds_retired_row dereferences the record.
        if (!stored || !TRY(holds_retired_row(db, *stored, retired))) continue;
        for (const BuiltinTable& b : data.tables) {
            // Today's table is found by state code and year. If none has the same pair, the stored
            // row stays as it is.
            if (b.table.state_code != retired.table.state_code || b.table.tax_year != retired.table.tax_year) continue;
            StateTaxTable today = b.table;
            // The update goes by the record's id, and the built-in record has to borrow the stored
            // row's. Without an id the update would return success and change nothing.
            today.id = stored->id;
            TRY(update_state_tax_table_record(db, today));
            TRY(replace_state_tax_brackets(db, *stored->id, b.brackets));
        }
    }
    return {};
}

}  // namespace

const Result<BuiltinTaxData>& builtin_tax_data() {
    // Initialised on the first call, and by one thread only. A failed read is kept as well, so
    // later calls get the same error without parsing again.
    static const Result<BuiltinTaxData> data = read_builtin_file();
    return data;
}

Status seed_default_tax_data(db::Database& db) {
    const auto& loaded = builtin_tax_data();
    if (!loaded) return fail(loaded.error());
    const BuiltinTaxData& data = *loaded;
    // Held until the transaction ends. The storage functions called inside take the same lock
    // again, which works because it is re-entrant.
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        // EXISTS gives 0 or 1, so a single stored table of any state or year is enough to leave
        // the full seeding out.
        auto any = TRY(g->query_value<std::int64_t>("SELECT EXISTS (SELECT 1 FROM state_tax_tables)"));
        if (any) return replace_retired_tables(db, data);
        // The table list was empty, so every upsert would insert.
        for (const BuiltinTable& b : data.tables) {
            std::int64_t id = TRY(insert_state_tax_table(db, b.table));
            // The table was inserted just above and has no brackets yet, so an empty list needs no
            // replacement.
            if (!b.brackets.empty()) TRY(replace_state_tax_brackets(db, id, b.brackets));
        }
        // Local taxes are checked by name even here, because definitions can exist while the state
        // tables are empty.
        for (const LocalTaxDefinition& d : data.local_taxes)
            if (!TRY(payroll_tax::local_tax_name_exists(db, d.name)))
                TRY(payroll_tax::insert_local_tax_definition(db, d));
        return {};
    });
}

// Each table is upserted on its own with no transaction around the loop, which lets one failure
// leave the others stored. A user's edits to these 2026 rows are overwritten, while brackets they
// already have stay.
std::vector<std::string> import_default_state_tables(db::Database& db) {
    std::vector<StateTaxTable> tables;
    StateTaxTable ky;
    ky.state_code = "KY";
    ky.tax_year = 2026;
    ky.tax_type = StateTaxType::flat_rate;
    // Rates are fractions, not percentages: 1,000 of taxable income at 0.035 gives 35.
    ky.flat_rate = 0.035;
    ky.supplemental_rate = 0.035;
    ky.standard_deduction_single = ky.standard_deduction_married = 3360;
    ky.standard_deduction_married_separately = ky.standard_deduction_head_of_household = 3360;
    ky.notes = "Kentucky 2026 - Flat 3.5% rate effective Jan 1, 2026";
    tables.push_back(ky);
    for (std::string_view code : {"AK", "FL", "NV", "SD", "TX", "WA", "WY", "TN", "NH"}) {
        StateTaxTable t;
        t.state_code = std::string(code);
        t.tax_year = 2026;
        t.tax_type = StateTaxType::no_tax;
        // An explicit zero rather than an unset rate, so the stored row itself says that nothing
        // is due.
        t.flat_rate = 0.0;
        t.notes = fmt::format("{} - No state income tax", code);
        tables.push_back(std::move(t));
    }
    std::vector<std::string> stored;
    for (const StateTaxTable& t : tables)
        if (upsert_state_tax_table(db, t)) stored.push_back(fmt::format("{} {}", t.state_code, t.tax_year));
    return stored;
}

}  // namespace corvanta::payroll_tax
