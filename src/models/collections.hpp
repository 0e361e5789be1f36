/*
 * Holds the data passed around when invoices are collected: payment settings and links, repeating
 * invoice templates, and the outcome of batch runs. A recurring invoice keeps its schedule in
 * ordinary members and its content as text in template_data, whose structure InvoiceTemplate
 * describes. The run results pair counters with a list of outcomes per invoice, and the filling
 * code has to keep the two in agreement. Each struct has a RecordTraits specialisation listing its
 * keys, and some entries carry a default or a mark saying that the value is joined or not stored.
 * A new member needs an entry there too.
 */
#pragma once
// Collections and recurring invoices: the payment settings and payment
// links, recurring invoice templates with their filter, list rows and
// stored content, and the results of the late-fee, reminder and
// recurring-invoice runs.
#include "core/record.hpp"
#include "models/enums.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// Settings for taking payments. The enabled flag is independent of the keys, so a record can be
// enabled with no key present, and code that uses it has to check both.
struct PaymentSettings {
    std::int64_t id = 0;
    bool stripe_enabled = false;
    std::optional<std::string> stripe_publishable_key;
    // Answered as "configured" while one is stored; never in clear.
    std::optional<std::string> stripe_secret_key;
    // Optional like the secret key above, so an absent secret differs from an empty one.
    std::optional<std::string> stripe_webhook_secret;
    std::optional<std::string> payment_instructions;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// A payment link issued for an invoice. The two Stripe identifiers are optional while link_url is
// a plain string, so a link can exist with neither identifier known.
struct PaymentLink {
    std::optional<std::int64_t> id;
    std::int64_t invoice_id = 0;
    std::optional<std::string> stripe_payment_link_id;
    std::optional<std::string> stripe_payment_intent_id;
    std::string link_url;
    // A double, whereas the late-fee results use Money. Code that moves an amount between the two
    // types has to convert it and mind the rounding.
    double amount = 0;
    std::string currency;
    std::string status;
    // Empty means that no expiry is recorded, so test for presence before comparing it with the
    // current time.
    std::optional<std::string> expires_at;
    std::optional<std::string> created_at;
};

// A repeating invoice: who it is for, when it runs and what it contains. By default it is active,
// monthly with an interval of 1, and not sent automatically.
struct RecurringInvoice {
    std::optional<std::int64_t> id;
    std::int64_t customer_id = 0;
    // A display copy, marked joined() in the field list. The customer is identified by
    // customer_id, so changing this name does not move the template to someone else.
    std::optional<std::string> customer_name;
    RecurringFrequency frequency = RecurringFrequency::monthly;
    std::int32_t interval_count = 1;
    std::string start_date;
    std::optional<std::string> end_date;
    // A plain string, while last_run_date is optional: a template that has never run has no last
    // date but still needs a next one. Code that advances the schedule should update both
    // together.
    std::string next_run_date;
    std::optional<std::string> last_run_date;
    // An InvoiceTemplate written as JSON text. Inside a JSON record it is a string rather than a
    // nested object, so it takes a second parse to reach the lines. Renaming a key of
    // InvoiceTemplate or its line item affects texts that are already stored.
    std::string template_data;
    bool auto_send = false;
    bool is_active = true;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// The flags are optional booleans with three states: not given, true and false. Testing the
// optional itself says whether the criterion was given, not whether it is true, so an is_active of
// false still counts as present.
struct RecurringInvoiceFilter {
    std::optional<std::int64_t> customer_id;
    std::optional<bool> is_active;
    std::optional<bool> due_only;
};

// A list row that leaves out template_data, the start and end dates and the timestamps. A screen
// that edits the template needs the full RecurringInvoice. The customer name is not optional here,
// so a row has to be filled with one.
struct RecurringInvoiceSummary {
    std::int64_t id = 0;
    std::int64_t customer_id = 0;
    std::string customer_name;
    RecurringFrequency frequency = RecurringFrequency::monthly;
    std::int32_t interval_count = 1;
    std::string next_run_date;
    std::optional<std::string> last_run_date;
    bool auto_send = false;
    bool is_active = true;
};

// A line to be copied onto generated invoices. The product and service are both optional, so a
// line can consist of just a description, a quantity and a price.
struct InvoiceTemplateLineItem {
    std::optional<std::int64_t> product_id;
    std::string description;
    double quantity = 0;
    double unit_price = 0;
    // The service the page picked the line from; kept on generated lines.
    std::optional<std::int64_t> service_id;
};

// The content of a recurring invoice, stored as JSON text.
struct InvoiceTemplate {
    std::vector<InvoiceTemplateLineItem> line_items;
    std::optional<std::string> notes;
    std::optional<std::string> terms;
    std::optional<std::string> footer;
    // The initial 0 means no discount, so an absent discount needs no optional.
    double discount_percent = 0;
    // Holds the id of a tax rate and not the percentage, so the template keeps no record of what
    // the rate was when it was saved.
    std::optional<std::int64_t> tax_rate_id;
};

// Links a template to the invoice generated from it, with the number and customer name included so
// that the result can be shown without further lookups. It has no success flag or message, unlike
// ReminderResult.
struct RecurringInvoiceRunResult {
    std::int64_t recurring_invoice_id = 0;
    std::int64_t invoice_id = 0;
    std::string invoice_number;
    std::string customer_name;
};

// The outcome for one invoice. Since success starts as false, a result that is never completed
// reads as a failure and not as a reminder sent.
struct ReminderResult {
    std::int64_t invoice_id = 0;
    std::string invoice_number;
    std::string customer_name;
    bool success = false;
    std::string message;
};

// The three counters are stored and not calculated from results, so code that appends a result
// also has to update them. Nothing here makes sent and failed add up to processed.
struct ReminderRunResult {
    std::int64_t processed = 0;
    std::int64_t sent = 0;
    std::int64_t failed = 0;
    std::vector<ReminderResult> results;
};

// Gives the fee and the balance that includes it. The balance before the fee is not carried, so a
// reader who wants it must subtract: a new balance of 315 with a fee of 15 means 300 before.
struct LateFeeResult {
    std::int64_t invoice_id = 0;
    std::string invoice_number;
    std::string customer_name;
    Money late_fee_amount;
    Money new_balance_due;
};

// Invoices looked at and fees applied are counted separately, so a run can process 10 invoices and
// charge 3. There is no failure counter as in ReminderRunResult. The total must be kept equal to
// the sum of the fees in results.
struct LateFeeRunResult {
    std::int64_t processed = 0;
    std::int64_t applied = 0;
    Money total_fees_applied;
    std::vector<LateFeeResult> results;
};

}  // namespace corvanta

namespace corvanta::json {

template <>
struct RecordTraits<PaymentSettings> {
    static constexpr std::string_view name = "PaymentSettings";
    static const auto& fields() {
        using P = PaymentSettings;
        // Both secrets are listed like any other field, so this list does not replace a stored key
        // with "configured". That has to be done to the record's value before it is written out.
        static const auto f = make_fields(field("id", &P::id), field("stripe_enabled", &P::stripe_enabled),
                                          field("stripe_publishable_key", &P::stripe_publishable_key),
                                          field("stripe_secret_key", &P::stripe_secret_key),
                                          field("stripe_webhook_secret", &P::stripe_webhook_secret),
                                          field("payment_instructions", &P::payment_instructions),
                                          field("created_at", &P::created_at), field("updated_at", &P::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<PaymentLink> {
    static constexpr std::string_view name = "PaymentLink";
    static const auto& fields() {
        using P = PaymentLink;
        static const auto f = make_fields(field("id", &P::id), field("invoice_id", &P::invoice_id),
                                          field("stripe_payment_link_id", &P::stripe_payment_link_id),
                                          field("stripe_payment_intent_id", &P::stripe_payment_intent_id),
                                          field("link_url", &P::link_url), field("amount", &P::amount),
                                          field("currency", &P::currency), field("status", &P::status),
                                          field("expires_at", &P::expires_at), field("created_at", &P::created_at));
        return f;
    }
};

template <>
struct RecordTraits<RecurringInvoice> {
    static constexpr std::string_view name = "RecurringInvoice";
    static const auto& fields() {
        using R = RecurringInvoice;
        // The third argument of four entries repeats the member's initialiser: monthly, 1, false
        // and true. Change both places together, or a template built in code and one read through
        // this list could start out differently.
        static const auto f =
            make_fields(field("id", &R::id), field("customer_id", &R::customer_id),
                        field("customer_name", &R::customer_name).joined(),
                        field("frequency", &R::frequency, RecurringFrequency::monthly),
                        field("interval_count", &R::interval_count, 1), field("start_date", &R::start_date),
                        field("end_date", &R::end_date), field("next_run_date", &R::next_run_date),
                        field("last_run_date", &R::last_run_date), field("template_data", &R::template_data),
                        field("auto_send", &R::auto_send, false), field("is_active", &R::is_active, true),
                        field("created_at", &R::created_at), field("updated_at", &R::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<RecurringInvoiceFilter> {
    static constexpr std::string_view name = "RecurringInvoiceFilter";
    static const auto& fields() {
        using R = RecurringInvoiceFilter;
        // The criteria need no explicit defaults, because an optional that is not set already
        // means that the criterion is absent.
        static const auto f = make_fields(field("customer_id", &R::customer_id), field("is_active", &R::is_active),
                                          field("due_only", &R::due_only));
        return f;
    }
};

template <>
struct RecordTraits<RecurringInvoiceSummary> {
    static constexpr std::string_view name = "RecurringInvoiceSummary";
    static const auto& fields() {
        using R = RecurringInvoiceSummary;
        // customer_name is marked not_stored() here but joined() in RecurringInvoice. The entries
        // also carry no defaults, although the struct's initialisers match those of the full
        // record.
        static const auto f =
            make_fields(field("id", &R::id), field("customer_id", &R::customer_id),
                        field("customer_name", &R::customer_name).not_stored(), field("frequency", &R::frequency),
                        field("interval_count", &R::interval_count), field("next_run_date", &R::next_run_date),
                        field("last_run_date", &R::last_run_date), field("auto_send", &R::auto_send),
                        field("is_active", &R::is_active));
        return f;
    }
};

template <>
struct RecordTraits<InvoiceTemplateLineItem> {
    static constexpr std::string_view name = "InvoiceTemplateLineItem";
    static const auto& fields() {
        using L = InvoiceTemplateLineItem;
        // Every entry is marked not_stored(), as these lines have no columns of their own: they
        // live inside the template's JSON text.
        static const auto f = make_fields(
            field("product_id", &L::product_id).not_stored(), field("description", &L::description).not_stored(),
            field("quantity", &L::quantity).not_stored(), field("unit_price", &L::unit_price).not_stored(),
            field("service_id", &L::service_id).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<InvoiceTemplate> {
    static constexpr std::string_view name = "InvoiceTemplate";
    static const auto& fields() {
        using T = InvoiceTemplate;
        // The scalar entries are marked not_stored() for the same reason as the line items.
        // line_items is a list of records with its own specialisation above, and carries no mark.
        static const auto f =
            make_fields(field("line_items", &T::line_items), field("notes", &T::notes).not_stored(),
                        field("terms", &T::terms).not_stored(), field("footer", &T::footer).not_stored(),
                        field("discount_percent", &T::discount_percent).not_stored(),
                        field("tax_rate_id", &T::tax_rate_id).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<RecurringInvoiceRunResult> {
    static constexpr std::string_view name = "RecurringInvoiceRunResult";
    static const auto& fields() {
        using R = RecurringInvoiceRunResult;
        // All four values are marked not_stored(): the record reports what a run did and is not a
        // row itself.
        static const auto f = make_fields(field("recurring_invoice_id", &R::recurring_invoice_id).not_stored(),
                                          field("invoice_id", &R::invoice_id).not_stored(),
                                          field("invoice_number", &R::invoice_number).not_stored(),
                                          field("customer_name", &R::customer_name).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<ReminderResult> {
    static constexpr std::string_view name = "ReminderResult";
    static const auto& fields() {
        using R = ReminderResult;
        static const auto f = make_fields(
            field("invoice_id", &R::invoice_id).not_stored(), field("invoice_number", &R::invoice_number).not_stored(),
            field("customer_name", &R::customer_name).not_stored(), field("success", &R::success).not_stored(),
            field("message", &R::message).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<ReminderRunResult> {
    static constexpr std::string_view name = "ReminderRunResult";
    static const auto& fields() {
        using R = ReminderRunResult;
        // The counters are marked not_stored(), while the nested results list is left unmarked,
        // the same pattern as line_items in InvoiceTemplate.
        static const auto f =
            make_fields(field("processed", &R::processed).not_stored(), field("sent", &R::sent).not_stored(),
                        field("failed", &R::failed).not_stored(), field("results", &R::results));
        return f;
    }
};

template <>
struct RecordTraits<LateFeeResult> {
    static constexpr std::string_view name = "LateFeeResult";
    static const auto& fields() {
        using R = LateFeeResult;
        static const auto f = make_fields(field("invoice_id", &R::invoice_id).not_stored(),
                                          field("invoice_number", &R::invoice_number).not_stored(),
                                          field("customer_name", &R::customer_name).not_stored(),
                                          field("late_fee_amount", &R::late_fee_amount).not_stored(),
                                          field("new_balance_due", &R::new_balance_due).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<LateFeeRunResult> {
    static constexpr std::string_view name = "LateFeeRunResult";
    static const auto& fields() {
        using R = LateFeeRunResult;
        // Follows the reminder run: marks on the counters and the total, none on the nested list.
        // A new counter should follow suit.
        static const auto f = make_fields(
            field("processed", &R::processed).not_stored(), field("applied", &R::applied).not_stored(),
            field("total_fees_applied", &R::total_fees_applied).not_stored(), field("results", &R::results));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using CollectionsRecords =
    json::RecordList<PaymentSettings, PaymentLink, RecurringInvoice, RecurringInvoiceFilter, RecurringInvoiceSummary,
                     InvoiceTemplateLineItem, InvoiceTemplate, RecurringInvoiceRunResult, ReminderResult,
                     ReminderRunResult, LateFeeResult, LateFeeRunResult>;
}  // namespace corvanta
