/*
 * Gives the settings records their starting values and, in a table for each, the text keys that
 * stand for their members. A default can sit in two places: in the member's initialiser, which
 * applies when code builds the struct, and in the third argument of field(), which the record code
 * holds for that key. The two have to agree, and the named constants keep the text defaults in
 * step. A member left out of its table is not reached by the record code, and the order of entries
 * counts for the positional form.
 */
#pragma once
// Records of the settings: the company's one settings row, the
// application's display preferences and the sales-tax rates.
#include "core/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// Defaults of the collection fields, the same as the columns' own.
inline constexpr std::string_view default_percent_type = "percent";
// Several day counts in one text, separated by commas: this one names days 1, 7 and 14 after the
// due date. Code that uses it has to split it and read the numbers.
inline constexpr std::string_view default_reminder_days_after_due = "1,7,14";
inline constexpr std::string_view default_entity_type = "sole_proprietorship";

struct CompanySettings {
    // Starts at 1 because the settings are a single row, whereas a TaxRate has an optional id.
    std::int64_t id = 1;
    std::string company_name;
    std::optional<std::string> address_line1;
    std::optional<std::string> address_line2;
    std::optional<std::string> city;
    std::optional<std::string> state;
    std::optional<std::string> postal_code;
    std::optional<std::string> country;
    std::optional<std::string> phone;
    std::optional<std::string> email;
    std::optional<std::string> website;
    std::optional<std::string> tax_id;
    std::optional<std::string> logo_path;
    // Starts as an empty text, like the company name and the two number prefixes; no default for
    // them is given here or in the table.
    std::string currency_code;
    // Counted from 1, so January is 1 and December is 12.
    std::int32_t fiscal_year_start_month = 1;
    std::string invoice_prefix;
    std::string estimate_prefix;
    // A running counter kept among ordinary settings. Saving an old copy of the whole record could
    // set it back, say from 1005 to 1003, and the same numbers would be handed out again.
    std::int32_t next_invoice_number = 1000;
    std::int32_t next_estimate_number = 1000;
    std::int32_t default_payment_terms = 30;
    bool late_fee_enabled = false;
    // The braces are needed: std::string's constructor from a string_view is explicit, so writing
    // this with = would not compile.
    std::string late_fee_type{default_percent_type};
    // Read it together with late_fee_type: under "percent", 1.5 means 1.5 % and not an amount of
    // money.
    double late_fee_value = 0;
    std::int32_t late_fee_grace_days = 0;
    bool reminder_enabled = false;
    std::int32_t reminder_days_before_due = 3;
    std::string reminder_days_after_due{default_reminder_days_after_due};
    bool reminder_auto_send = false;
    std::string entity_type{default_entity_type};
    bool auto_send_recurring_invoices = false;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct AppSettings {
    std::int64_t id = 1;
    std::string theme_mode = "system";
    std::string accent_color = "#3b82f6";
    bool sidebar_collapsed = false;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct TaxRate {
    // Unset is distinct from 0, so a rate that has no id yet can be recognised.
    std::optional<std::int64_t> id;
    std::string name;
    double rate = 0;  // a percentage: 8.25 means 8.25 %
    std::optional<std::string> description;
    bool is_default = false;
    bool is_active = true;
    std::optional<std::int64_t> jurisdiction_id;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    // A combined rate's component rates, in the order its tax is split
    // among them (each a simple rate of one jurisdiction); empty for a
    // simple rate. Sent without it, an update keeps the rate's components.
    std::optional<std::vector<std::int64_t>> component_ids;
};

}  // namespace corvanta

namespace corvanta::json {

template <>
struct RecordTraits<CompanySettings> {
    static constexpr std::string_view name = "CompanySettings";
    static const auto& fields() {
        using C = CompanySettings;
        // The ten entries with a third argument repeat the initialisers in the struct, for example
        // 3 for reminder_days_before_due; change both together. Other members, such as
        // default_payment_terms with its 30, have an initialiser but no default here. The text
        // constants are wrapped in std::string to match the type of their members.
        static const auto f = make_fields(
            field("id", &C::id), field("company_name", &C::company_name), field("address_line1", &C::address_line1),
            field("address_line2", &C::address_line2), field("city", &C::city), field("state", &C::state),
            field("postal_code", &C::postal_code), field("country", &C::country), field("phone", &C::phone),
            field("email", &C::email), field("website", &C::website), field("tax_id", &C::tax_id),
            field("logo_path", &C::logo_path), field("currency_code", &C::currency_code),
            field("fiscal_year_start_month", &C::fiscal_year_start_month), field("invoice_prefix", &C::invoice_prefix),
            field("estimate_prefix", &C::estimate_prefix), field("next_invoice_number", &C::next_invoice_number),
            field("next_estimate_number", &C::next_estimate_number),
            field("default_payment_terms", &C::default_payment_terms),
            field("late_fee_enabled", &C::late_fee_enabled, false),
            field("late_fee_type", &C::late_fee_type, std::string(default_percent_type)),
            field("late_fee_value", &C::late_fee_value, 0.0), field("late_fee_grace_days", &C::late_fee_grace_days, 0),
            field("reminder_enabled", &C::reminder_enabled, false),
            field("reminder_days_before_due", &C::reminder_days_before_due, 3),
            field("reminder_days_after_due", &C::reminder_days_after_due, std::string(default_reminder_days_after_due)),
            field("reminder_auto_send", &C::reminder_auto_send, false),
            field("entity_type", &C::entity_type, std::string(default_entity_type)),
            field("auto_send_recurring_invoices", &C::auto_send_recurring_invoices, false),
            field("created_at", &C::created_at), field("updated_at", &C::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<AppSettings> {
    static constexpr std::string_view name = "AppSettings";
    static const auto& fields() {
        // No entry passes a default, so the starting values, such as "system" for the theme, stand
        // in the struct alone.
        static const auto f =
            make_fields(field("id", &AppSettings::id), field("theme_mode", &AppSettings::theme_mode),
                        field("accent_color", &AppSettings::accent_color),
                        field("sidebar_collapsed", &AppSettings::sidebar_collapsed),
                        field("created_at", &AppSettings::created_at), field("updated_at", &AppSettings::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<TaxRate> {
    static constexpr std::string_view name = "TaxRate";
    static const auto& fields() {
        // The defaults match the struct: is_default is false and is_active is true. component_ids
        // is marked not_stored(), so the components need handling apart from the rate's own
        // columns, and code doing so has to keep an unset list apart from an empty one.
        static const auto f = make_fields(
            field("id", &TaxRate::id), field("name", &TaxRate::name), field("rate", &TaxRate::rate),
            field("description", &TaxRate::description), field("is_default", &TaxRate::is_default, false),
            field("is_active", &TaxRate::is_active, true), field("jurisdiction_id", &TaxRate::jurisdiction_id),
            field("created_at", &TaxRate::created_at), field("updated_at", &TaxRate::updated_at),
            field("component_ids", &TaxRate::component_ids).not_stored());
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using SettingsRecords = json::RecordList<CompanySettings, AppSettings, TaxRate>;
}  // namespace corvanta
