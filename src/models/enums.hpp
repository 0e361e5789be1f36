#pragma once
// The stored enumerations: closed sets of lower-case texts, the same in JSON
// and in the database. Values are declared in the order of their texts.
#include "core/record.hpp"

namespace corvanta {

enum class InvoiceStatus { draft, sent, viewed, partial, paid, overdue, void_ };
enum class EstimateStatus { draft, sent, accepted, rejected, converted, expired, void_ };
enum class BillStatus { unpaid, partial, paid, void_ };
enum class PurchaseOrderStatus { draft, sent, partial, received, cancelled };
enum class ReceiptStatus { pending, reviewed, processed, discarded };
enum class RecurringFrequency { weekly, biweekly, monthly, quarterly, yearly };
enum class BankAccountType { checking, savings, credit_card, loan, investment, other };
enum class ReconciliationStatus { unreconciled, matched, reconciled, excluded };
enum class JurisdictionType { state, county, city, special };
enum class FilingFrequency { monthly, quarterly, annual };
enum class SalesTaxFilingStatus { draft, filed, paid };
enum class PayRunStatus { draft, approved, processed, void_ };
enum class EmploymentType { full_time, part_time, contractor };
enum class PayType { salary, hourly };
enum class PayFrequency { weekly, biweekly, semimonthly, monthly };
enum class FilingStatus { single, married_filing_jointly, married_filing_separately, head_of_household };
enum class StateTaxType { no_tax, flat_rate, bracketed, federal_percentage };
enum class LocalTaxType { flat, graduated };
enum class ProjectStatus { active, completed, on_hold, cancelled };
enum class TimerStatus { running, paused };
enum class MileageEntryStatus { pending, approved, reimbursed };
enum class MileageRateType { standard, custom };

}  // namespace corvanta

namespace corvanta::json {

template <>
struct EnumTraits<InvoiceStatus> {
    static constexpr std::string_view name = "InvoiceStatus";
    static constexpr std::array<std::string_view, 7> texts{"draft", "sent",    "viewed", "partial",
                                                           "paid",  "overdue", "void"};
    // A stored text the program does not know reads as a draft.
    static constexpr InvoiceStatus stored_fallback = InvoiceStatus::draft;
};
template <>
struct EnumTraits<EstimateStatus> {
    static constexpr std::string_view name = "EstimateStatus";
    static constexpr std::array<std::string_view, 7> texts{"draft",     "sent",    "accepted", "rejected",
                                                           "converted", "expired", "void"};
    static constexpr EstimateStatus stored_fallback = EstimateStatus::draft;
};
template <>
struct EnumTraits<BillStatus> {
    static constexpr std::string_view name = "BillStatus";
    static constexpr std::array<std::string_view, 4> texts{"unpaid", "partial", "paid", "void"};
    // Any case; an unknown text is unpaid.
    static BillStatus from_stored(std::string_view text);
};
template <>
struct EnumTraits<PurchaseOrderStatus> {
    static constexpr std::string_view name = "PurchaseOrderStatus";
    static constexpr std::array<std::string_view, 5> texts{"draft", "sent", "partial", "received", "cancelled"};
    // Any case; an unknown text, "draft" among them, is draft.
    static PurchaseOrderStatus from_stored(std::string_view text);
};
template <>
struct EnumTraits<ReceiptStatus> {
    static constexpr std::string_view name = "ReceiptStatus";
    static constexpr std::array<std::string_view, 4> texts{"pending", "reviewed", "processed", "discarded"};
    // Any case; an unknown text is pending.
    static ReceiptStatus from_stored(std::string_view text);
};
template <>
struct EnumTraits<RecurringFrequency> {
    static constexpr std::string_view name = "RecurringFrequency";
    static constexpr std::array<std::string_view, 5> texts{"weekly", "biweekly", "monthly", "quarterly", "yearly"};
    // Any other stored text (another case, empty) reads as monthly.
    static constexpr RecurringFrequency stored_fallback = RecurringFrequency::monthly;
};
template <>
struct EnumTraits<BankAccountType> {
    static constexpr std::string_view name = "BankAccountType";
    static constexpr std::array<std::string_view, 6> texts{"checking", "savings",    "credit_card",
                                                           "loan",     "investment", "other"};
    // Any case; "credit" and "creditcard" too; an unknown text is other.
    static BankAccountType from_stored(std::string_view text);
};
template <>
struct EnumTraits<ReconciliationStatus> {
    static constexpr std::string_view name = "ReconciliationStatus";
    static constexpr std::array<std::string_view, 4> texts{"unreconciled", "matched", "reconciled", "excluded"};
    // Any case; an unknown text is unreconciled.
    static ReconciliationStatus from_stored(std::string_view text);
};
template <>
struct EnumTraits<JurisdictionType> {
    static constexpr std::string_view name = "JurisdictionType";
    static constexpr std::array<std::string_view, 4> texts{"state", "county", "city", "special"};
    // Any case; an unknown text is state.
    static JurisdictionType from_stored(std::string_view text);
};
template <>
struct EnumTraits<FilingFrequency> {
    static constexpr std::string_view name = "FilingFrequency";
    static constexpr std::array<std::string_view, 3> texts{"monthly", "quarterly", "annual"};
    // Any case; an unknown text is monthly.
    static FilingFrequency from_stored(std::string_view text);
};
template <>
struct EnumTraits<SalesTaxFilingStatus> {
    static constexpr std::string_view name = "SalesTaxFilingStatus";
    static constexpr std::array<std::string_view, 3> texts{"draft", "filed", "paid"};
    // Any case; an unknown text is draft.
    static SalesTaxFilingStatus from_stored(std::string_view text);
};
template <>
struct EnumTraits<PayRunStatus> {
    static constexpr std::string_view name = "PayRunStatus";
    static constexpr std::array<std::string_view, 4> texts{"draft", "approved", "processed", "void"};
    static constexpr PayRunStatus stored_fallback = PayRunStatus::draft;
};
template <>
struct EnumTraits<EmploymentType> {
    static constexpr std::string_view name = "EmploymentType";
    static constexpr std::array<std::string_view, 3> texts{"full_time", "part_time", "contractor"};
    static constexpr EmploymentType stored_fallback = EmploymentType::full_time;
};
template <>
struct EnumTraits<PayType> {
    static constexpr std::string_view name = "PayType";
    static constexpr std::array<std::string_view, 2> texts{"salary", "hourly"};
    static constexpr PayType stored_fallback = PayType::salary;
};
template <>
struct EnumTraits<PayFrequency> {
    static constexpr std::string_view name = "PayFrequency";
    static constexpr std::array<std::string_view, 4> texts{"weekly", "biweekly", "semimonthly", "monthly"};
    static constexpr PayFrequency stored_fallback = PayFrequency::biweekly;
};
template <>
struct EnumTraits<FilingStatus> {
    static constexpr std::string_view name = "FilingStatus";
    static constexpr std::array<std::string_view, 4> texts{"single", "married_filing_jointly",
                                                           "married_filing_separately", "head_of_household"};
    static constexpr FilingStatus stored_fallback = FilingStatus::single;
};
template <>
struct EnumTraits<StateTaxType> {
    static constexpr std::string_view name = "StateTaxType";
    static constexpr std::array<std::string_view, 4> texts{"no_tax", "flat_rate", "bracketed", "federal_percentage"};
    // Read from a row through payroll_tax::state_tax_type_from_str (any case).
    static constexpr StateTaxType stored_fallback = StateTaxType::flat_rate;
};
template <>
struct EnumTraits<LocalTaxType> {
    static constexpr std::string_view name = "LocalTaxType";
    static constexpr std::array<std::string_view, 2> texts{"flat", "graduated"};
    static constexpr LocalTaxType stored_fallback = LocalTaxType::flat;
};
template <>
struct EnumTraits<ProjectStatus> {
    static constexpr std::string_view name = "ProjectStatus";
    static constexpr std::array<std::string_view, 4> texts{"active", "completed", "on_hold", "cancelled"};
    // Exactly as stored: any other text, "Active" too, is active.
    static constexpr ProjectStatus stored_fallback = ProjectStatus::active;
};
template <>
struct EnumTraits<TimerStatus> {
    static constexpr std::string_view name = "TimerStatus";
    static constexpr std::array<std::string_view, 2> texts{"running", "paused"};
    // Only "paused" pauses; any other stored text runs.
    static constexpr TimerStatus stored_fallback = TimerStatus::running;
};
template <>
struct EnumTraits<MileageEntryStatus> {
    static constexpr std::string_view name = "MileageEntryStatus";
    static constexpr std::array<std::string_view, 3> texts{"pending", "approved", "reimbursed"};
    // Exact texts only: "Approved" and any other stored text read as pending.
    static constexpr MileageEntryStatus stored_fallback = MileageEntryStatus::pending;
};
template <>
struct EnumTraits<MileageRateType> {
    static constexpr std::string_view name = "MileageRateType";
    static constexpr std::array<std::string_view, 2> texts{"standard", "custom"};
    // Only exactly "custom" is custom; "Custom" or an empty text is standard.
    static constexpr MileageRateType stored_fallback = MileageRateType::standard;
};

}  // namespace corvanta::json

namespace corvanta {
// Stored texts are read back leniently: a text the enumeration does not
// list gives the fallback the caller names.
template <json::StoredEnum E>
E enum_from_stored(std::string_view text, E fallback) {
    return json::enum_from_text<E>(text).value_or(fallback);
}
using json::enum_text;
}  // namespace corvanta
