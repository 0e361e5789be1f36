/*
 * Defines plain data records for sales-tax work and, beside them, the tables that tie a text key
 * to a member of each record. The structs have no behaviour; generic record code reaches them
 * through RecordTraits, which gives the record's name and its field list. A key that no table
 * lists is skipped on reading, so a new member needs an entry in its table as well as a line in
 * its struct. None of these tables sets objects_only, so the records also have a positional form
 * and the order of the entries counts.
 */
#pragma once
// Sales-tax jurisdictions, filings and the period reports. The rows of tax
// collected per invoice (SalesTaxCollected) live with the invoices in
// models/sales.hpp, since the invoice posting writes them.
#include "core/money.hpp"
#include "core/record.hpp"
#include "models/enums.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// The optional members keep "not known" apart from 0 or an empty text. Name and rate are not
// optional and start as an empty text and 0, so a missing value there cannot be told from a real
// one.
struct TaxJurisdiction {
    std::optional<std::int64_t> id;
    std::string name;
    // EnumTraits::from_stored tries a stored text as it stands, then lower-cased. A text that
    // still matches nothing becomes the enumerator with value 0, so a bad text reads as a valid
    // type and raises no error. FilingFrequency and SalesTaxFilingStatus read the same way.
    JurisdictionType jurisdiction_type = JurisdictionType::state;
    std::optional<std::string> state_code;
    // Divide by 100 before multiplying an amount: 200.00 at 8.25 gives 16.50 of tax.
    double tax_rate = 0;  // percent: 8.25 means 8.25 %
    bool is_active = true;
    FilingFrequency filing_frequency = FilingFrequency::monthly;
    std::optional<std::string> next_filing_date;
    std::optional<std::string> created_at;
    std::optional<std::string> rate_updated_at;
};

// A row of the jurisdiction list: the record without its creation stamp.
struct TaxJurisdictionListItem {
    // A plain number, unlike the optional id of the full record: a row that was never given an id
    // cannot be told from one with id 0.
    std::int64_t id = 0;
    std::string name;
    JurisdictionType jurisdiction_type = JurisdictionType::state;
    std::optional<std::string> state_code;
    double tax_rate = 0;
    bool is_active = true;
    FilingFrequency filing_frequency = FilingFrequency::monthly;
    std::optional<std::string> next_filing_date;
    std::optional<std::string> rate_updated_at;
};

// Plain texts: a type the list does not know simply matches nothing.
struct TaxJurisdictionFilter {
    // Three states: unset, true and false. Test for presence first and then read the value, since
    // an optional that holds false still counts as true in a condition.
    std::optional<bool> is_active;
    // Passing this through from_stored would change the result: an unknown text would become the
    // enumerator with value 0 and match that type's rows instead of none.
    std::optional<std::string> jurisdiction_type;
    std::optional<std::string> state_code;
};

// The struct computes nothing. Changing tax_collected or adjustments leaves tax_due as it was, so
// code that sets one amount must also set those that depend on it.
struct SalesTaxFiling {
    std::optional<std::int64_t> id;
    std::int64_t jurisdiction_id = 0;
    std::string period_start;
    std::string period_end;
    Money gross_sales;
    Money taxable_sales;
    Money exempt_sales;
    Money tax_collected;
    Money tax_due;
    Money adjustments;
    SalesTaxFilingStatus status = SalesTaxFilingStatus::draft;
    // Independent of status: setting filed_at or paid_at does not move the filing on from draft,
    // so both have to be written together.
    std::optional<std::string> filed_at;
    std::optional<std::string> paid_at;
    std::optional<std::string> confirmation_number;
    std::optional<std::string> notes;
    std::optional<std::string> created_at;
    // The name belongs to the jurisdiction that jurisdiction_id refers to, not to the filing's own
    // row, which is why its table entry is marked joined().
    std::optional<std::string> jurisdiction_name;
};

// A shorter form of SalesTaxFiling, without exempt sales, adjustments, confirmation number, notes
// and creation stamp. Rebuilding a full filing from it would lose those values, so load the full
// record before an edit.
struct SalesTaxFilingSummary {
    std::int64_t id = 0;
    std::int64_t jurisdiction_id = 0;
    std::string jurisdiction_name;
    std::string period_start;
    std::string period_end;
    Money gross_sales;
    Money taxable_sales;
    Money tax_collected;
    Money tax_due;
    SalesTaxFilingStatus status = SalesTaxFilingStatus::draft;
    std::optional<std::string> filed_at;
    std::optional<std::string> paid_at;
};

// An unset member differs from an empty text or an id of 0, so code that applies the filter has to
// test for presence rather than compare with "" or 0.
struct SalesTaxFilingFilter {
    std::optional<std::int64_t> jurisdiction_id;
    std::optional<std::string> status;
    std::optional<std::string> period_start;
    std::optional<std::string> period_end;
};

// One jurisdiction's part of a SalesTaxReport. Name, type, state and rate are copied in, so a line
// can be shown without looking the jurisdiction up again.
struct SalesTaxReportLine {
    std::int64_t jurisdiction_id = 0;
    std::string jurisdiction_name;
    JurisdictionType jurisdiction_type = JurisdictionType::state;
    std::optional<std::string> state_code;
    double tax_rate = 0;
    Money total_taxable_sales;
    // A figure of its own, not worked out here from tax_rate and the taxable total, so a change to
    // either leaves it as it is.
    Money total_tax_collected;
    std::int64_t invoice_count = 0;
};

// The lines carry no gross or exempt amount, so those two totals cannot be summed from the
// jurisdictions vector and have to be worked out separately.
struct SalesTaxReport {
    std::string period_start;
    std::string period_end;
    std::vector<SalesTaxReportLine> jurisdictions;
    Money total_gross_sales;
    Money total_taxable_sales;
    Money total_exempt_sales;
    Money total_tax_collected;
};

struct UpcomingFiling {
    std::int64_t jurisdiction_id = 0;
    std::string jurisdiction_name;
    FilingFrequency filing_frequency = FilingFrequency::monthly;
    // A plain text, while the date in TaxJurisdiction is optional: a jurisdiction without a date
    // has nothing to put here.
    std::string next_filing_date;
    // Relative to the day it is worked out, so it goes stale in a kept record: a filing due on the
    // 20th is 5 days away on the 15th and 4 on the 16th. The type is signed and can also hold a
    // date already past.
    std::int64_t days_until_due = 0;
    Money estimated_tax_due;
};

}  // namespace corvanta

namespace corvanta::json {

// A full specialisation has to be declared before the first use of RecordTraits for its type, so
// these stay in the same header as the structs.
template <>
struct RecordTraits<TaxJurisdiction> {
    static constexpr std::string_view name = "TaxJurisdiction";
    // The return type is deduced from the body, so the body has to stay visible to callers and
    // cannot move to a source file.
    static const auto& fields() {
        using T = TaxJurisdiction;
        // Built on the first call, which the language makes thread-safe, and shared from then on;
        // the returned reference stays valid because f is static. Renaming a member changes just
        // the pointer here, while changing the quoted key changes the data format.
        static const auto f = make_fields(
            field("id", &T::id), field("name", &T::name), field("jurisdiction_type", &T::jurisdiction_type),
            field("state_code", &T::state_code), field("tax_rate", &T::tax_rate), field("is_active", &T::is_active),
            field("filing_frequency", &T::filing_frequency), field("next_filing_date", &T::next_filing_date),
            field("created_at", &T::created_at), field("rate_updated_at", &T::rate_updated_at));
        return f;
    }
};

template <>
struct RecordTraits<TaxJurisdictionListItem> {
    static constexpr std::string_view name = "TaxJurisdictionListItem";
    static const auto& fields() {
        using T = TaxJurisdictionListItem;
        static const auto f =
            make_fields(field("id", &T::id), field("name", &T::name), field("jurisdiction_type", &T::jurisdiction_type),
                        field("state_code", &T::state_code), field("tax_rate", &T::tax_rate),
                        field("is_active", &T::is_active), field("filing_frequency", &T::filing_frequency),
                        field("next_filing_date", &T::next_filing_date), field("rate_updated_at", &T::rate_updated_at));
        return f;
    }
};

template <>
struct RecordTraits<TaxJurisdictionFilter> {
    static constexpr std::string_view name = "TaxJurisdictionFilter";
    static const auto& fields() {
        using T = TaxJurisdictionFilter;
        // Order matters here: jurisdiction_type and state_code have the same type, so swapping
        // their entries would still compile and would exchange the two in positional input.
        static const auto f =
            make_fields(field("is_active", &T::is_active), field("jurisdiction_type", &T::jurisdiction_type),
                        field("state_code", &T::state_code));
        return f;
    }
};

template <>
struct RecordTraits<SalesTaxFiling> {
    static constexpr std::string_view name = "SalesTaxFiling";
    static const auto& fields() {
        using T = SalesTaxFiling;
        // The six amounts share one type, as do the two period texts, so a pointer placed under
        // the wrong key compiles and mixes up values silently.
        static const auto f = make_fields(
            field("id", &T::id), field("jurisdiction_id", &T::jurisdiction_id), field("period_start", &T::period_start),
            field("period_end", &T::period_end), field("gross_sales", &T::gross_sales),
            field("taxable_sales", &T::taxable_sales), field("exempt_sales", &T::exempt_sales),
            field("tax_collected", &T::tax_collected), field("tax_due", &T::tax_due),
            field("adjustments", &T::adjustments), field("status", &T::status), field("filed_at", &T::filed_at),
            field("paid_at", &T::paid_at), field("confirmation_number", &T::confirmation_number),
            field("notes", &T::notes), field("created_at", &T::created_at),
            field("jurisdiction_name", &T::jurisdiction_name).joined());
        return f;
    }
};

template <>
struct RecordTraits<SalesTaxFilingSummary> {
    static constexpr std::string_view name = "SalesTaxFilingSummary";
    static const auto& fields() {
        using T = SalesTaxFilingSummary;
        // The joined name stands third here but last in SalesTaxFiling, so the positional forms of
        // the two records are not interchangeable.
        static const auto f =
            make_fields(field("id", &T::id), field("jurisdiction_id", &T::jurisdiction_id),
                        field("jurisdiction_name", &T::jurisdiction_name).joined(),
                        field("period_start", &T::period_start), field("period_end", &T::period_end),
                        field("gross_sales", &T::gross_sales), field("taxable_sales", &T::taxable_sales),
                        field("tax_collected", &T::tax_collected), field("tax_due", &T::tax_due),
                        field("status", &T::status), field("filed_at", &T::filed_at), field("paid_at", &T::paid_at));
        return f;
    }
};

template <>
struct RecordTraits<SalesTaxFilingFilter> {
    static constexpr std::string_view name = "SalesTaxFilingFilter";
    static const auto& fields() {
        using T = SalesTaxFilingFilter;
        static const auto f = make_fields(field("jurisdiction_id", &T::jurisdiction_id), field("status", &T::status),
                                          field("period_start", &T::period_start), field("period_end", &T::period_end));
        return f;
    }
};

template <>
struct RecordTraits<SalesTaxReportLine> {
    static constexpr std::string_view name = "SalesTaxReportLine";
    static const auto& fields() {
        using T = SalesTaxReportLine;
        // The two amounts are marked not_stored(), unlike the jurisdiction's own data and the
        // invoice count.
        static const auto f = make_fields(
            field("jurisdiction_id", &T::jurisdiction_id), field("jurisdiction_name", &T::jurisdiction_name),
            field("jurisdiction_type", &T::jurisdiction_type), field("state_code", &T::state_code),
            field("tax_rate", &T::tax_rate), field("total_taxable_sales", &T::total_taxable_sales).not_stored(),
            field("total_tax_collected", &T::total_tax_collected).not_stored(),
            field("invoice_count", &T::invoice_count));
        return f;
    }
};

template <>
struct RecordTraits<SalesTaxReport> {
    static constexpr std::string_view name = "SalesTaxReport";
    static const auto& fields() {
        using T = SalesTaxReport;
        // The jurisdictions entry holds nested records that rely on
        // RecordTraits<SalesTaxReportLine>, so keep that specialisation above this one.
        static const auto f = make_fields(
            field("period_start", &T::period_start), field("period_end", &T::period_end),
            field("jurisdictions", &T::jurisdictions), field("total_gross_sales", &T::total_gross_sales),
            field("total_taxable_sales", &T::total_taxable_sales), field("total_exempt_sales", &T::total_exempt_sales),
            field("total_tax_collected", &T::total_tax_collected));
        return f;
    }
};

template <>
struct RecordTraits<UpcomingFiling> {
    static constexpr std::string_view name = "UpcomingFiling";
    static const auto& fields() {
        using T = UpcomingFiling;
        // The estimate is marked not_stored(), as the amounts of a report line are.
        static const auto f = make_fields(
            field("jurisdiction_id", &T::jurisdiction_id), field("jurisdiction_name", &T::jurisdiction_name),
            field("filing_frequency", &T::filing_frequency), field("next_filing_date", &T::next_filing_date),
            field("days_until_due", &T::days_until_due),
            field("estimated_tax_due", &T::estimated_tax_due).not_stored());
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using SalesTaxRecords =
    json::RecordList<TaxJurisdiction, TaxJurisdictionListItem, TaxJurisdictionFilter, SalesTaxFiling,
                     SalesTaxFilingSummary, SalesTaxFilingFilter, SalesTaxReportLine, SalesTaxReport, UpcomingFiling>;
}  // namespace corvanta
