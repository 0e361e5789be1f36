// The built-in federal payroll figures: reading the embedded file and
// choosing a tax year's set.
#include "services/payroll/federal_figures.hpp"

#include "core/json_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace corvanta::db {
// Turns the embedded JSON text into a checked list of tax years and picks one year's set from it.
// The field lists in the json namespace tie each struct to its JSON keys; read_federal_figures
// parses through them, then refuses years or tables that are out of order or do not add up.
// federal_figures does this once, keeps the outcome in a function static and hands out pointers
// into it, chosen by figures_of_year. That choice searches by year, so it depends on the rising
// order the reader enforces.
std::string_view seed_federal_payroll();  // generated from src/db/seed
}

namespace corvanta::payroll {
namespace {

// The outermost JSON object, which holds the list under the key "years". It is used only while
// reading; the caller gets the vector alone.
struct FiguresFile {
    std::vector<FederalYear> years;
};

}  // namespace
}  // namespace corvanta::payroll

namespace corvanta::json {

using corvanta::payroll::FederalBracket;
using corvanta::payroll::FederalTable;
using corvanta::payroll::FederalWithholding;
using corvanta::payroll::FederalYear;
using corvanta::payroll::FiguresFile;

// This and the specializations below must stand before read_text is used with FiguresFile, since a
// template may not be specialized after a use that would have instantiated it.
template <>
struct RecordTraits<FederalBracket> {
    static constexpr std::string_view name = "FederalBracket";
    static const auto& fields() {
        static const auto f = make_fields(field("lower", &FederalBracket::lower), field("rate", &FederalBracket::rate),
                                          field("tax_at_lower", &FederalBracket::tax_at_lower));
        return f;
    }
};
template <>
struct RecordTraits<FederalTable> {
    static constexpr std::string_view name = "FederalTable";
    static const auto& fields() {
        static const auto f = make_fields(field("standard_deduction", &FederalTable::standard_deduction),
                                          field("brackets", &FederalTable::brackets));
        return f;
    }
};
template <>
struct RecordTraits<FederalWithholding> {
    static constexpr std::string_view name = "FederalWithholding";
    static const auto& fields() {
        static const auto f =
            make_fields(field("single", &FederalWithholding::single), field("married", &FederalWithholding::married),
                        field("head_of_household", &FederalWithholding::head_of_household));
        return f;
    }
};
template <>
struct RecordTraits<FederalYear> {
    static constexpr std::string_view name = "FederalYear";
    static const auto& fields() {
        static const auto f = make_fields(field("year", &FederalYear::year),
                                          field("social_security_wage_base", &FederalYear::social_security_wage_base),
                                          field("withholding", &FederalYear::withholding));
        return f;
    }
};
template <>
struct RecordTraits<FiguresFile> {
    static constexpr std::string_view name = "FiguresFile";
    static const auto& fields() {
        static const auto f = make_fields(field("years", &FiguresFile::years));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta::payroll {
namespace {

AppError figures_error(std::string_view what) {
    return AppError::validation(fmt::format("The federal payroll figures do not read: {}", what));
}

Status check_table(const FederalTable& t, std::int32_t year, std::string_view status) {
    auto refuse = [&](std::string_view what) {
        return fail(figures_error(fmt::format("{} {} table: {}", year, status, what)));
    };
    if (t.brackets.empty()) return refuse("no brackets");
    // Each check needs a row beneath, so the walk starts at the second one. Messages count from 1:
    // k = 1 is reported as bracket 2 against bracket 1.
    for (std::size_t k = 1; k < t.brackets.size(); ++k) {
        const FederalBracket& prev = t.brackets[k - 1];
        const FederalBracket& row = t.brackets[k];
        if (row.lower <= prev.lower) return refuse(fmt::format("bracket {} does not start above bracket {}", k + 1, k));
        // The tax at a lower bound is what the rows below it add up to.
        const double due = prev.tax_at_lower + prev.rate * (row.lower - prev.lower);
        // With a first row of 0, rate 0.10 and tax 0, a second row starting at 10,000 must carry
        // 1,000. A tax of 1,000.004 passes, 1,000.01 is refused.
        if (std::fabs(row.tax_at_lower - due) > 0.005)
            return refuse(fmt::format("bracket {} has tax {} at its lower bound where the brackets below add up to {}",
                                      k + 1, row.tax_at_lower, due));
    }
    return {};
}

}  // namespace

Result<std::vector<FederalYear>> read_federal_figures(std::string_view text) {
    auto file = json::read_text<FiguresFile>(text);
    if (!file) return fail(figures_error(file.error()));
    if (file->years.empty()) return fail(figures_error("no year"));
    for (std::size_t i = 0; i < file->years.size(); ++i) {
        const FederalYear& y = file->years[i];
        // Equal years are refused too, so a tax year has one set at most.
        if (i > 0 && y.year <= file->years[i - 1].year)
            return fail(
                figures_error(fmt::format("year {} follows {}; the years must rise", y.year, file->years[i - 1].year)));
        TRY(check_table(y.withholding.single, y.year, "single"));
        TRY(check_table(y.withholding.married, y.year, "married"));
        TRY(check_table(y.withholding.head_of_household, y.year, "head of household"));
    }
    // The vector is a member of a local, which a plain return would copy, so it is moved out
    // explicitly.
    return std::move(file->years);
}

// Finds the first year after the one asked for and steps back one. With 2024 and 2025 on file,
// 2026 gives 2025 and 2023 gives 2024. The reference points into the caller's data and lives no
// longer than it.
const FederalYear& figures_of_year(std::span<const FederalYear> years, std::int32_t year) {
    auto after = std::upper_bound(years.begin(), years.end(), year,
                                  [](std::int32_t y, const FederalYear& f) { return y < f.year; });
    return after == years.begin() ? years.front() : *(after - 1);
}

Result<const FederalYear*> federal_figures(std::int32_t year) {
    // Initialised once, even with several threads calling, and kept until the program ends, so the
    // pointers returned below stay valid. A failure is kept the same way.
    static const Result<std::vector<FederalYear>> years = []() -> Result<std::vector<FederalYear>> {
        auto read = read_federal_figures(db::seed_federal_payroll());
        // The reader reports a validation error, which suits text handed in by a user; for the
        // built-in text the message is kept and the kind changed.
        if (!read) return fail(AppError::internal(read.error().message));
        return read;
    }();
    if (!years) return fail(years.error());
    return &figures_of_year(*years, year);
}

}  // namespace corvanta::payroll
