/*
 * Pairs plain data structs with descriptions that let generic code walk them by name. The structs
 * have no methods and check nothing, so ranges, dates and links are up to the code that fills
 * them; they refer to one another by integer id, not by pointer. For each struct, a RecordTraits
 * specialization in corvanta::json gives its name and a list tying a text name to each member. The
 * type list at the end gathers the structs under one name. A new member therefore needs an entry
 * in its field list too, and a new struct needs both traits and a place in that type list.
 */
#pragma once
// Records of the payroll tax tables: state income-tax tables with their
// brackets, state unemployment tables, local taxes with their brackets,
// employee assignments and recorded amounts, and the proposal read from a
// tax-table file with the answer of its import. Rates are fractions
// (0.044 is 4.4 %); amounts are yearly dollars.
#include "core/record.hpp"
#include "models/enums.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// A default-constructed table is active, of the flat-rate type and without a rate. As a missing
// rate counts as 0, it stands for no tax until it is filled in.
struct StateTaxTable {
    std::optional<std::int64_t> id;
    // "ny" does not match "NY", so the code that stores a table and the code that looks it up must
    // agree on the case.
    std::string state_code;  // compared exactly, case included
    std::int32_t tax_year = 0;
    StateTaxType tax_type = StateTaxType::flat_rate;
    std::optional<double> flat_rate;  // none counts as 0
    // The deductions are one field per filing status, while the brackets carry the status as text.
    // A new status therefore needs a new field here and an entry in the field list, but only a new
    // text value in the brackets. Being plain numbers, these cannot tell "not given" from 0.
    double standard_deduction_single = 0;
    double standard_deduction_married = 0;
    double standard_deduction_married_separately = 0;
    double standard_deduction_head_of_household = 0;
    // The two allowance amounts act at different stages. With two allowances, a value of 2000
    // lowers an income of 50000 to 46000 before the tax is worked out, whereas an
    // additional_exemption of 100 takes 200 off the tax itself.
    double allowance_value = 0;       // taken off the income per allowance
    double additional_exemption = 0;  // taken off the tax per allowance
    double minimum_withholding_threshold = 0;
    // Unlike the plain amounts above, this can tell a rate that was not given from a rate of 0.
    std::optional<double> supplemental_rate;
    std::optional<std::string> notes;
    bool is_active = true;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// One step of a graduated table. With threshold 10000, base_tax 400 and rate 0.05, an income of
// 15000 owes 400 plus 5 % of the 5000 above the threshold, which is 650. There is no upper bound
// in the record: a bracket ends where the next threshold for the same filing status begins.
struct StateTaxBracket {
    std::optional<std::int64_t> id;
    std::int64_t state_tax_table_id = 0;
    std::string filing_status;  // plain text: "single", "married_filing_jointly", ...
    double threshold = 0;       // income above it falls in the bracket
    double rate = 0;
    // Depends on the brackets below. If this bracket has base_tax 400, rate 0.05 and threshold
    // 10000, one starting at 20000 needs 400 + 500 = 900. After a change to a lower rate or
    // threshold the higher values must be worked out again, or the tax jumps at the boundary.
    double base_tax = 0;        // tax on the income up to the threshold
    std::int32_t bracket_order = 0;
};

// Holds a range of rates and a separate one for new employers, not the rate of one particular
// employer. The struct does not enforce that min_rate is at most max_rate.
struct StateSutaTable {
    std::optional<std::int64_t> id;
    std::string state_code;
    std::int32_t tax_year = 0;
    double wage_base = 0;
    double min_rate = 0;
    double max_rate = 0;
    double new_employer_rate = 0;
    std::optional<std::string> schedule;
    std::optional<std::string> notes;
    bool is_active = true;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct LocalTaxDefinition {
    std::optional<std::int64_t> id;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> jurisdiction;
    LocalTaxType tax_type = LocalTaxType::flat;
    double default_rate = 0;
    // None and 0 are opposites here: none leaves the wages uncapped, while 0 is a cap that leaves
    // nothing to tax. With a limit of 10000 and a rate of 0.01, the year's tax stops at 100.
    std::optional<double> wage_base_limit;  // none: no yearly cap
    bool is_employer_paid = false;
    bool is_active = true;
    std::int32_t display_order = 0;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<std::int32_t> bracket_count;  // filled when read, never stored
};

// Carries both of its bounds, unlike a state bracket. The top bracket leaves max_income empty; a 0
// there would be a real upper bound.
struct LocalTaxBracket {
    std::optional<std::int64_t> id;
    std::int64_t local_tax_id = 0;
    double min_income = 0;
    std::optional<double> max_income;  // none: no upper bound
    double rate = 0;
    double flat_amount = 0;
    std::int32_t display_order = 0;
};

struct EmployeeLocalTax {
    std::optional<std::int64_t> id;
    std::int64_t employee_id = 0;
    std::int64_t local_tax_id = 0;
    // Test for presence, not for a nonzero value. An override of 0 is a rate of its own and
    // replaces a default of 0.01, whereas none falls back to that default.
    std::optional<double> rate_override;  // none: the definition's rate
    bool is_active = true;
    std::optional<std::string> effective_date;
    std::optional<std::string> end_date;
    std::optional<std::string> created_at;
    // Joined from the definition when read; ignored when stored.
    std::optional<std::string> tax_name;
    std::optional<std::string> tax_jurisdiction;
    std::optional<double> default_rate;
};

// Wages, tax and the employer-paid flag are held here rather than looked up through local_tax_id,
// so a later change to the definition leaves the recorded values as they were.
struct PayrollLocalTax {
    std::optional<std::int64_t> id;
    std::int64_t payroll_item_id = 0;
    std::int64_t local_tax_id = 0;
    double taxable_wages = 0;
    double tax_amount = 0;
    bool is_employer_paid = false;
    std::optional<std::string> tax_name;
};

struct LocalTaxSummary {
    std::int64_t local_tax_id = 0;
    std::string tax_name;
    std::optional<std::string> jurisdiction;
    double total_taxable_wages = 0;
    double total_tax_amount = 0;
    bool is_employer_paid = false;
};

// The optional flags have three states: true, false and not given. Reading them with a plain truth
// test would confuse a given false with none.
struct LocalTaxFilter {
    std::optional<bool> is_active;
    std::optional<bool> is_employer_paid;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

// Each cell is optional so that an empty or missing one stays distinct from a written 0, such as
// the base tax of a lowest bracket.
struct ParsedTaxTableRow {
    std::optional<std::string> filing_status;  // as written in the file
    std::optional<double> min_income;
    std::optional<double> max_income;  // shown for review, not stored
    std::optional<double> base_tax;
    std::optional<double> rate;
    std::optional<double> plus_rate_on_excess;
};

// What a tax-table file yielded, for the user to review before importing.
struct ParsedTaxTableFile {
    std::optional<std::string> state_code;
    std::optional<std::int32_t> tax_year;
    std::optional<StateTaxType> tax_type;
    std::optional<double> flat_rate;
    // A single amount, where StateTaxTable has one for each of four filing statuses. The proposal
    // does not say which status it belongs to.
    std::optional<double> standard_deduction;
    std::vector<ParsedTaxTableRow> rows;
    std::vector<std::string> errors;    // the import refuses a proposal with any
    std::vector<std::string> warnings;  // passed back for review
};

// Starts out as a failure with no table and no brackets, so an import that returns early reports
// no success unless it sets the flag itself.
struct TaxTableImportResult {
    bool success = false;
    std::string state_code;
    std::int32_t tax_year = 0;
    std::optional<std::int64_t> table_id;
    std::int32_t brackets_imported = 0;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

}  // namespace corvanta

namespace corvanta::json {

// An explicit specialization must be declared before anything makes the compiler instantiate the
// template for that type. Keeping the traits in the same header as the structs means that whoever
// sees a struct also sees its description.
template <>
struct RecordTraits<StateTaxTable> {
    static constexpr std::string_view name = "StateTaxTable";
    // The list is a function-local static: it is built on the first call, once even if several
    // threads arrive together, and lives until the program ends, so the returned reference stays
    // valid. The return type is deduced because it depends on the fields listed, which is why the
    // body has to be visible to callers.
    static const auto& fields() {
        using T = StateTaxTable;
        // The text names are independent of the member names. Renaming a member needs a change to
        // its pointer here, while changing the text changes the name that users of the list see.
        static const auto f = make_fields(
            field("id", &T::id), field("state_code", &T::state_code), field("tax_year", &T::tax_year),
            field("tax_type", &T::tax_type), field("flat_rate", &T::flat_rate),
            field("standard_deduction_single", &T::standard_deduction_single),
            field("standard_deduction_married", &T::standard_deduction_married),
            field("standard_deduction_married_separately", &T::standard_deduction_married_separately),
            field("standard_deduction_head_of_household", &T::standard_deduction_head_of_household),
            field("allowance_value", &T::allowance_value), field("additional_exemption", &T::additional_exemption),
            field("minimum_withholding_threshold", &T::minimum_withholding_threshold),
            field("supplemental_rate", &T::supplemental_rate), field("notes", &T::notes),
            field("is_active", &T::is_active), field("created_at", &T::created_at),
            field("updated_at", &T::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<StateTaxBracket> {
    static constexpr std::string_view name = "StateTaxBracket";
    static const auto& fields() {
        using T = StateTaxBracket;
        static const auto f = make_fields(field("id", &T::id), field("state_tax_table_id", &T::state_tax_table_id),
                                          field("filing_status", &T::filing_status), field("threshold", &T::threshold),
                                          field("rate", &T::rate), field("base_tax", &T::base_tax),
                                          field("bracket_order", &T::bracket_order));
        return f;
    }
};

template <>
struct RecordTraits<StateSutaTable> {
    static constexpr std::string_view name = "StateSutaTable";
    static const auto& fields() {
        using T = StateSutaTable;
        static const auto f =
            make_fields(field("id", &T::id), field("state_code", &T::state_code), field("tax_year", &T::tax_year),
                        field("wage_base", &T::wage_base), field("min_rate", &T::min_rate),
                        field("max_rate", &T::max_rate), field("new_employer_rate", &T::new_employer_rate),
                        field("schedule", &T::schedule), field("notes", &T::notes), field("is_active", &T::is_active),
                        field("created_at", &T::created_at), field("updated_at", &T::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<LocalTaxDefinition> {
    static constexpr std::string_view name = "LocalTaxDefinition";
    static const auto& fields() {
        using T = LocalTaxDefinition;
        // bracket_count is marked joined because it is filled on reading and has no place among
        // the stored values. Without the mark it would be treated like the stored fields beside
        // it.
        static const auto f =
            make_fields(field("id", &T::id), field("name", &T::name), field("description", &T::description),
                        field("jurisdiction", &T::jurisdiction), field("tax_type", &T::tax_type),
                        field("default_rate", &T::default_rate), field("wage_base_limit", &T::wage_base_limit),
                        field("is_employer_paid", &T::is_employer_paid), field("is_active", &T::is_active),
                        field("display_order", &T::display_order), field("created_at", &T::created_at),
                        field("updated_at", &T::updated_at), field("bracket_count", &T::bracket_count).joined());
        return f;
    }
};

template <>
struct RecordTraits<LocalTaxBracket> {
    static constexpr std::string_view name = "LocalTaxBracket";
    static const auto& fields() {
        using T = LocalTaxBracket;
        static const auto f = make_fields(field("id", &T::id), field("local_tax_id", &T::local_tax_id),
                                          field("min_income", &T::min_income), field("max_income", &T::max_income),
                                          field("rate", &T::rate), field("flat_amount", &T::flat_amount),
                                          field("display_order", &T::display_order));
        return f;
    }
};

template <>
struct RecordTraits<EmployeeLocalTax> {
    static constexpr std::string_view name = "EmployeeLocalTax";
    static const auto& fields() {
        using T = EmployeeLocalTax;
        // The last three fields come from the tax definition, hence their joined marks.
        // rate_override stays unmarked because it belongs to the assignment itself; default_rate
        // beside it lets a reader resolve the effective rate without a second lookup.
        static const auto f = make_fields(
            field("id", &T::id), field("employee_id", &T::employee_id), field("local_tax_id", &T::local_tax_id),
            field("rate_override", &T::rate_override), field("is_active", &T::is_active),
            field("effective_date", &T::effective_date), field("end_date", &T::end_date),
            field("created_at", &T::created_at), field("tax_name", &T::tax_name).joined(),
            field("tax_jurisdiction", &T::tax_jurisdiction).joined(), field("default_rate", &T::default_rate).joined());
        return f;
    }
};

template <>
struct RecordTraits<PayrollLocalTax> {
    static constexpr std::string_view name = "PayrollLocalTax";
    static const auto& fields() {
        using T = PayrollLocalTax;
        // Only tax_name is joined. is_employer_paid is unmarked although the definition has a flag
        // of the same name, since this record keeps its own value.
        static const auto f = make_fields(
            field("id", &T::id), field("payroll_item_id", &T::payroll_item_id), field("local_tax_id", &T::local_tax_id),
            field("taxable_wages", &T::taxable_wages), field("tax_amount", &T::tax_amount),
            field("is_employer_paid", &T::is_employer_paid), field("tax_name", &T::tax_name).joined());
        return f;
    }
};

// A result of the summary query: every field is one of its result columns.
template <>
struct RecordTraits<LocalTaxSummary> {
    static constexpr std::string_view name = "LocalTaxSummary";
    static const auto& fields() {
        using T = LocalTaxSummary;
        // tax_name carries no joined mark here, unlike in PayrollLocalTax: this record is read
        // from a query and has no stored form to keep it out of.
        static const auto f = make_fields(
            field("local_tax_id", &T::local_tax_id), field("tax_name", &T::tax_name),
            field("jurisdiction", &T::jurisdiction), field("total_taxable_wages", &T::total_taxable_wages),
            field("total_tax_amount", &T::total_tax_amount), field("is_employer_paid", &T::is_employer_paid));
        return f;
    }
};

template <>
struct RecordTraits<LocalTaxFilter> {
    static constexpr std::string_view name = "LocalTaxFilter";
    static const auto& fields() {
        using T = LocalTaxFilter;
        static const auto f =
            make_fields(field("is_active", &T::is_active), field("is_employer_paid", &T::is_employer_paid),
                        field("page", &T::page), field("per_page", &T::per_page));
        return f;
    }
};

template <>
struct RecordTraits<ParsedTaxTableRow> {
    static constexpr std::string_view name = "ParsedTaxTableRow";
    static const auto& fields() {
        using T = ParsedTaxTableRow;
        static const auto f =
            make_fields(field("filing_status", &T::filing_status), field("min_income", &T::min_income),
                        field("max_income", &T::max_income), field("base_tax", &T::base_tax), field("rate", &T::rate),
                        field("plus_rate_on_excess", &T::plus_rate_on_excess));
        return f;
    }
};

template <>
struct RecordTraits<ParsedTaxTableFile> {
    static constexpr std::string_view name = "ParsedTaxTableFile";
    static const auto& fields() {
        using T = ParsedTaxTableFile;
        // rows is a list of nested records, so describing a file also relies on the traits of
        // ParsedTaxTableRow. Keep that specialization above this one.
        static const auto f = make_fields(field("state_code", &T::state_code), field("tax_year", &T::tax_year),
                                          field("tax_type", &T::tax_type), field("flat_rate", &T::flat_rate),
                                          field("standard_deduction", &T::standard_deduction), field("rows", &T::rows),
                                          field("errors", &T::errors), field("warnings", &T::warnings));
        return f;
    }
};

template <>
struct RecordTraits<TaxTableImportResult> {
    static constexpr std::string_view name = "TaxTableImportResult";
    static const auto& fields() {
        using T = TaxTableImportResult;
        // errors and warnings have the same names as in the proposal, so both stages can be read
        // alike. table_id is optional, which lets a refused import answer without inventing an id.
        static const auto f = make_fields(field("success", &T::success), field("state_code", &T::state_code),
                                          field("tax_year", &T::tax_year), field("table_id", &T::table_id),
                                          field("brackets_imported", &T::brackets_imported),
                                          field("errors", &T::errors), field("warnings", &T::warnings));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using PayrollTaxRecords = json::RecordList<StateTaxTable, StateTaxBracket, StateSutaTable, LocalTaxDefinition,
                                           LocalTaxBracket, EmployeeLocalTax, PayrollLocalTax, LocalTaxSummary,
                                           LocalTaxFilter, ParsedTaxTableRow, ParsedTaxTableFile, TaxTableImportResult>;
}  // namespace corvanta
