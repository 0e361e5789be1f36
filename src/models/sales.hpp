/*
 * Holds the sales data as plain structs and describes each one in corvanta::json by a RecordTraits
 * specialization that ties its keys to its members. Most subjects come in several shapes: a full
 * record for one item, a filter with optional conditions, and a narrow row for lists. Records
 * refer to each other by id, except that invoices and estimates hold their lines by value. Unit
 * prices and quantities are doubles while amounts are Money, and no struct computes its totals.
 * Every described type also stands in SalesRecords or SalesDocumentRecords, so a new one needs
 * struct, traits and list entry.
 */
#pragma once
// Records of the sales catalog: customers, services, products and their
// stock history, with the filters and list rows of their list commands;
// and the sales documents: estimates, invoices and customer payments.
#include "core/money.hpp"
#include "core/record.hpp"
#include "models/enums.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// A customer may be a company, a person or both: each name is optional, and nothing in the struct
// demands that one of them is present.
struct Customer {
    // Optional, so a customer that has not been saved yet can be held without a made-up id.
    std::optional<std::int64_t> id;
    std::optional<std::string> customer_number;
    std::optional<std::string> company_name;
    std::optional<std::string> first_name;
    std::optional<std::string> last_name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> mobile;
    std::optional<std::string> billing_address_line1;
    std::optional<std::string> billing_address_line2;
    std::optional<std::string> billing_city;
    std::optional<std::string> billing_state;
    std::optional<std::string> billing_postal_code;
    std::optional<std::string> billing_country;
    std::optional<std::string> shipping_address_line1;
    std::optional<std::string> shipping_address_line2;
    std::optional<std::string> shipping_city;
    std::optional<std::string> shipping_state;
    std::optional<std::string> shipping_postal_code;
    std::optional<std::string> shipping_country;
    // Only a flag: setting it copies nothing within the struct, so the shipping members may be
    // absent or differ from the billing ones while it is true.
    bool shipping_same_as_billing = false;
    // Days until an invoice is due; 0 is a real value (due at once).
    std::optional<std::int32_t> payment_terms;
    // Absent and zero are different states, so test for presence before comparing an amount with
    // it; value_or with zero would turn a customer without a limit into one with no credit.
    std::optional<Money> credit_limit;
    std::optional<std::int64_t> tax_rate_id;
    // Independent of tax_rate_id: the struct can hold a rate and the exemption together, so a
    // reader of the rate has to look at this flag too.
    bool tax_exempt = false;
    std::optional<std::string> notes;
    bool is_active = true;
    std::optional<std::string> created_at;  // UTC, set by the database
    std::optional<std::string> updated_at;
};

// Each condition is optional, so a filter can leave it out without needing a special value for "no
// condition".
struct CustomerFilter {
    std::optional<std::string> search;
    // Has three states: absent, true and false. False asks for the inactive customers, so testing
    // only has_value() or only the value would mix up two of them.
    std::optional<bool> is_active;
    std::optional<std::int32_t> page;  // from 1
    // With pages from 1, the rows to skip are (page - 1) * per_page: page 3 at 25 rows begins
    // after 50.
    std::optional<std::int32_t> per_page;
};

// One row of the customer list; the name columns only feed display_name.
struct CustomerSummary {
    std::int64_t id = 0;
    std::optional<std::string> customer_number;
    std::string display_name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    // Open invoices only: drafts count, paid and void ones do not.
    Money balance_due;
    bool is_active = true;
};

// Something sold without stock: unlike Product it has no quantities, cost or unit of measure.
struct Service {
    std::optional<std::int64_t> id;
    // Made on create when absent or empty ("SVC-0001").
    std::optional<std::string> code;
    std::string name;
    std::optional<std::string> description;
    // A double and not Money, so a price can be finer than a cent. 1000 units at 0.004 come to
    // 4.00, while a price rounded to the cent first would give 0.00.
    double default_price = 0;
    std::optional<std::int64_t> income_account_id;
    std::optional<std::int64_t> tax_rate_id;
    bool is_taxable = true;
    bool is_active = true;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct ServiceFilter {
    std::optional<std::string> search;
    std::optional<bool> is_active;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

// Leaves out the account, tax and timestamp members, so code that needs those has to load the full
// Service. A summary cannot be saved back in its place without losing them.
struct ServiceSummary {
    std::int64_t id = 0;
    std::optional<std::string> code;
    std::string name;
    std::optional<std::string> description;
    double default_price = 0;
    bool is_active = true;
};

// The id members link to records kept elsewhere and are optional, so a product can exist without a
// category, vendor, tax rate or accounts.
struct Product {
    std::optional<std::int64_t> id;
    std::optional<std::string> sku;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::int64_t> category_id;
    double unit_price = 0;
    // What the product costs, kept beside what it sells for; a stock movement has its own optional
    // unit_cost, so the cost at that time can differ from this one.
    double cost_price = 0;
    // Separate from is_service below: setting one does not change the other here, and the defaults
    // describe a stocked article.
    bool track_inventory = true;
    // Changed only by change_product_stock, except that a product save
    // writes the quantity it is given.
    double quantity_on_hand = 0;
    // The level and the amount to reorder are two figures: with a point of 5 and a quantity of 20,
    // the first says when to order and the second how much.
    double reorder_point = 0;
    double reorder_quantity = 0;
    // The same default is written again in RecordTraits<Product>; change both or a product made in
    // code and one read through the traits may differ.
    std::string unit_of_measure = "each";
    std::optional<std::int64_t> income_account_id;
    std::optional<std::int64_t> expense_account_id;
    std::optional<std::int64_t> asset_account_id;
    std::optional<std::int64_t> tax_rate_id;
    std::optional<std::int64_t> vendor_id;
    bool is_taxable = true;
    bool is_service = false;
    bool is_active = true;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct ProductFilter {
    std::optional<std::string> search;
    std::optional<std::int64_t> category_id;
    std::optional<bool> is_active;
    // Product has no member of this name, so this condition cannot be matched against a single
    // field of the record as category_id can.
    std::optional<bool> low_stock;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

// One movement of a product's stock; written once, never changed.
struct StockAdjustment {
    std::optional<std::int64_t> id;
    std::int64_t product_id = 0;
    std::string adjustment_type;
    // Signed, and tied to the two quantities below: a change of -3 with 10 before leaves 7 after.
    double quantity_change = 0;
    // Keeping the stock before and after on each row lets one movement be read without adding up
    // all the earlier ones.
    double quantity_before = 0;
    double quantity_after = 0;
    // Absent when no cost was given, which is not the same as a cost of zero.
    std::optional<double> unit_cost;
    // Goes with reference_id: an id alone does not say what kind of record it belongs to, so the
    // two should be set or left out together.
    std::optional<std::string> reference_type;
    std::optional<std::int64_t> reference_id;
    std::optional<std::string> notes;
    std::optional<std::string> adjusted_by;
    std::optional<std::string> adjusted_at;  // UTC
};

// ---- sales documents -----------------------------------------------------

// One line of an invoice. `tax_amount` is the page's figure, rounded to the
// cent; `line_total` is recomputed on every save.
struct InvoiceLineItem {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> invoice_id;
    // Optional because a line need not come from a product. A free-text line has neither this nor
    // service_id and lives by its description and price alone.
    std::optional<std::int64_t> product_id;
    // A stored position, separate from the line's place in the vector; moving elements in
    // line_items does not renumber them.
    std::int32_t line_order = 0;
    std::string description;
    double quantity = 1;  // a line sent without one sells one
    // Copied figures, not a link: the price and description stand on the line itself, so the line
    // can be read without the product or service it came from.
    double unit_price = 0;
    double discount_percent = 0;
    std::optional<std::int64_t> tax_rate_id;
    Money tax_amount;
    Money line_total;
    // The service the line was picked from (free text and products: none).
    std::optional<std::int64_t> service_id;
};

struct Invoice {
    std::optional<std::int64_t> id;
    std::string invoice_number;  // empty: numbered on create
    // Zero only gives the member a definite value before a customer is chosen; unlike the optional
    // ids it has no separate state for "none".
    std::int64_t customer_id = 0;
    // The estimate this invoice was made from, the other end of Estimate::converted_to_invoice_id:
    // if estimate 7 became invoice 31, this holds 7 there and the estimate holds 31.
    std::optional<std::int64_t> estimate_id;
    std::string invoice_date;
    std::string due_date;
    // A new invoice starts as a draft. The status and the timestamps below are separate members,
    // so assigning one does not touch the other.
    InvoiceStatus status = InvoiceStatus::draft;
    // These amounts describe the lines as they were when last worked out. Changing line_items in
    // memory leaves them as they are, so they have to be computed again before they are relied on.
    Money subtotal;
    Money tax_amount;
    Money discount_amount;
    double discount_percent = 0;
    Money total;
    Money amount_paid;
    // What is left to pay, held as its own figure: a total of 120.00 with 50.00 paid leaves 70.00.
    // Code that changes amount_paid must bring this into line as well.
    Money balance_due;
    std::optional<std::string> notes;
    std::optional<std::string> terms;
    std::optional<std::string> footer;
    std::optional<std::string> sent_at;
    std::optional<std::string> viewed_at;
    // Absent until the event has a time, so presence can be tested without comparing against a
    // special date.
    std::optional<std::string> paid_at;
    // The sales entry, while the invoice has one.
    std::optional<std::int64_t> journal_entry_id;
    // Held by value, so copying an Invoice copies all its lines; pass it by reference where a copy
    // is not wanted.
    std::vector<InvoiceLineItem> line_items;
    std::optional<std::string> customer_name;
    std::optional<std::string> last_reminder_sent_at;
    std::int32_t reminder_count = 0;
    std::optional<std::string> next_reminder_date;
    // A plain amount, so zero means no fee here, while late_fee_applied_at below can be absent.
    Money late_fee_amount;
    std::optional<std::string> late_fee_applied_at;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct InvoiceFilter {
    // Text, not InvoiceStatus, so the type does not rule out a word that names no status.
    std::optional<std::string> status;
    std::optional<std::int64_t> customer_id;
    // The two ends are separate options, so a range may be open on either side: only date_from set
    // means from that day on.
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    std::optional<std::string> search;
    std::optional<bool> overdue_only;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

// Carries no line_items, so a list can be filled without reading the lines. The customer's name is
// stored on the row as plain text, which saves the reader a lookup by customer_id.
struct InvoiceListItem {
    std::int64_t id = 0;
    std::string invoice_number;
    std::int64_t customer_id = 0;
    std::string customer_name;
    std::string invoice_date;
    std::string due_date;
    InvoiceStatus status = InvoiceStatus::draft;
    Money total;
    Money balance_due;
};

// The invoices whose status is overdue: how many, and the first of them in
// the list's order (newest invoice date first).
struct OverdueInvoices {
    // Take the number of overdue invoices from here, not from items.size(): with 37 overdue and 10
    // rows sent, only this member says 37.
    std::int64_t count = 0;
    std::vector<InvoiceListItem> items;
};

// A customer's payment against one invoice; written once, never changed.
struct Payment {
    std::optional<std::int64_t> id;
    // A single id, so money that covers two invoices takes two payments, while one invoice can
    // have several.
    std::int64_t invoice_id = 0;
    std::string payment_date;
    Money amount;
    std::optional<std::string> payment_method;
    std::optional<std::string> reference_number;
    std::optional<std::string> notes;
    // The payment's own link to the journal, apart from the one on the invoice; following one does
    // not lead to the other.
    std::optional<std::int64_t> journal_entry_id;
    // There is no updated_at beside it, in keeping with a record that is not edited after it is
    // written.
    std::optional<std::string> created_at;
};

// A row of a customer's payments over all their invoices.
struct CustomerPayment {
    // Has no notes and no journal_entry_id, so a view that shows those needs the full Payment,
    // found by this id.
    std::int64_t id = 0;
    std::int64_t invoice_id = 0;
    std::string invoice_number;
    std::string payment_date;
    Money amount;
    std::optional<std::string> payment_method;
    std::optional<std::string> reference_number;
};

// Has the same members as InvoiceLineItem except for the parent id, so a line can be carried over
// field by field. A member added to only one of the two would have nowhere to go, or nothing to
// come from, when an estimate becomes an invoice.
struct EstimateLineItem {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> estimate_id;
    std::optional<std::int64_t> product_id;
    std::int32_t line_order = 0;
    std::string description;
    double quantity = 1;  // a line sent without one sells one
    double unit_price = 0;
    double discount_percent = 0;
    std::optional<std::int64_t> tax_rate_id;
    // Both amounts are stored results; a change of quantity, price or discount in memory does not
    // update them.
    Money tax_amount;
    Money line_total;
    std::optional<std::int64_t> service_id;
};

// The offer that may later become an invoice. It has no amount_paid or balance_due, since payments
// are recorded against invoices.
struct Estimate {
    std::optional<std::int64_t> id;
    std::string estimate_number;  // empty: numbered on create
    std::int64_t customer_id = 0;
    std::string estimate_date;
    // Optional, unlike an invoice's due_date, so an estimate can be open-ended; check for presence
    // before comparing it with a day.
    std::optional<std::string> expiry_date;
    EstimateStatus status = EstimateStatus::draft;
    Money subtotal;
    Money tax_amount;
    Money discount_amount;
    double discount_percent = 0;
    Money total;
    std::optional<std::string> notes;
    std::optional<std::string> terms;
    std::optional<std::string> footer;
    // Set once, by the conversion; saves never write them.
    std::optional<std::int64_t> converted_to_invoice_id;
    // Belongs with the invoice id above: one says what the estimate became, the other when.
    std::optional<std::string> converted_at;
    std::vector<EstimateLineItem> line_items;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct EstimateFilter {
    std::optional<std::int64_t> customer_id;
    // Text, as in InvoiceFilter, though Estimate itself holds an EstimateStatus.
    std::optional<std::string> status;
    std::optional<std::string> search;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

// Has a total but no balance, and leaves out the lines and the conversion link, so whether an
// estimate was converted by id has to be read from the full record.
struct EstimateListItem {
    std::int64_t id = 0;
    std::string estimate_number;
    std::int64_t customer_id = 0;
    std::string customer_name;
    std::string estimate_date;
    std::optional<std::string> expiry_date;
    EstimateStatus status = EstimateStatus::draft;
    Money total;
};

// One jurisdiction's share of an invoice's sales tax, as the sales-tax
// reports read it.
struct SalesTaxCollected {
    std::optional<std::int64_t> id;
    std::int64_t invoice_id = 0;
    std::int64_t jurisdiction_id = 0;
    // Each jurisdiction has its own row, so the same base can appear more than once. An invoice of
    // 100.00 taxed at 6 and 1 percent gives rows with 6.00 and 1.00 of tax, each with 100.00 here:
    // add up tax_amount over an invoice, but adding up this member would count the base twice.
    Money taxable_amount;
    Money tax_amount;
    // Carried on the row itself, so rows can be picked by period without the invoice at hand.
    std::string invoice_date;
    std::optional<std::string> collected_at;
    // Filled when the rows of a period are listed; ignored on input.
    std::optional<std::string> jurisdiction_name;
    std::optional<std::string> invoice_number;
};

}  // namespace corvanta

namespace corvanta::json {

template <>
struct RecordTraits<Customer> {
    static constexpr std::string_view name = "Customer";
    static const auto& fields() {
        using C = Customer;
        // The third argument of field() repeats the member's initializer for the plain bools. The
        // two are written separately, so a changed default has to be changed in both places. The
        // optional members need none, as absence is a state of their own.
        static const auto f = make_fields(
            field("id", &C::id), field("customer_number", &C::customer_number), field("company_name", &C::company_name),
            field("first_name", &C::first_name), field("last_name", &C::last_name), field("email", &C::email),
            field("phone", &C::phone), field("mobile", &C::mobile),
            field("billing_address_line1", &C::billing_address_line1),
            field("billing_address_line2", &C::billing_address_line2), field("billing_city", &C::billing_city),
            field("billing_state", &C::billing_state), field("billing_postal_code", &C::billing_postal_code),
            field("billing_country", &C::billing_country), field("shipping_address_line1", &C::shipping_address_line1),
            field("shipping_address_line2", &C::shipping_address_line2), field("shipping_city", &C::shipping_city),
            field("shipping_state", &C::shipping_state), field("shipping_postal_code", &C::shipping_postal_code),
            field("shipping_country", &C::shipping_country),
            field("shipping_same_as_billing", &C::shipping_same_as_billing, false),
            field("payment_terms", &C::payment_terms), field("credit_limit", &C::credit_limit),
            field("tax_rate_id", &C::tax_rate_id), field("tax_exempt", &C::tax_exempt, false),
            field("notes", &C::notes), field("is_active", &C::is_active, true), field("created_at", &C::created_at),
            field("updated_at", &C::updated_at));
        // Gives back a reference to the one static list; with a return type of plain auto each
        // call would copy it.
        return f;
    }
};

template <>
struct RecordTraits<CustomerFilter> {
    static constexpr std::string_view name = "CustomerFilter";
    static const auto& fields() {
        static const auto f =
            make_fields(field("search", &CustomerFilter::search), field("is_active", &CustomerFilter::is_active),
                        field("page", &CustomerFilter::page), field("per_page", &CustomerFilter::per_page));
        return f;
    }
};

template <>
struct RecordTraits<CustomerSummary> {
    static constexpr std::string_view name = "CustomerSummary";
    static const auto& fields() {
        using S = CustomerSummary;
        // Two members are marked as special: display_name is put together from name columns that
        // have no member here, and balance_due sums up other records. For example, a draft with
        // 100.00 due, an open invoice with 50.00 due and a void one give 150.00.
        static const auto f = make_fields(
            field("id", &S::id), field("customer_number", &S::customer_number),
            field("display_name", &S::display_name).not_stored(), field("email", &S::email), field("phone", &S::phone),
            field("balance_due", &S::balance_due).joined(), field("is_active", &S::is_active));
        return f;
    }
};

template <>
struct RecordTraits<Service> {
    static constexpr std::string_view name = "Service";
    static const auto& fields() {
        using S = Service;
        // Name is listed without a default, while the price and the flags have one; the price is
        // written as 0.0 so that the literal is a double like its member.
        static const auto f =
            make_fields(field("id", &S::id), field("code", &S::code), field("name", &S::name),
                        field("description", &S::description), field("default_price", &S::default_price, 0.0),
                        field("income_account_id", &S::income_account_id), field("tax_rate_id", &S::tax_rate_id),
                        field("is_taxable", &S::is_taxable, true), field("is_active", &S::is_active, true),
                        field("created_at", &S::created_at), field("updated_at", &S::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<ServiceFilter> {
    static constexpr std::string_view name = "ServiceFilter";
    static const auto& fields() {
        static const auto f =
            make_fields(field("search", &ServiceFilter::search), field("is_active", &ServiceFilter::is_active),
                        field("page", &ServiceFilter::page), field("per_page", &ServiceFilter::per_page));
        return f;
    }
};

template <>
struct RecordTraits<ServiceSummary> {
    static constexpr std::string_view name = "ServiceSummary";
    static const auto& fields() {
        using S = ServiceSummary;
        static const auto f = make_fields(field("id", &S::id), field("code", &S::code), field("name", &S::name),
                                          field("description", &S::description),
                                          field("default_price", &S::default_price), field("is_active", &S::is_active));
        return f;
    }
};

template <>
struct RecordTraits<Product> {
    static constexpr std::string_view name = "Product";
    static const auto& fields() {
        using P = Product;
        // The default unit is wrapped in std::string so that it has the type of its member; a bare
        // literal would be passed as an array of characters. The defaults agree with the
        // initializers in Product and must be kept so.
        static const auto f = make_fields(
            field("id", &P::id), field("sku", &P::sku), field("name", &P::name), field("description", &P::description),
            field("category_id", &P::category_id), field("unit_price", &P::unit_price, 0.0),
            field("cost_price", &P::cost_price, 0.0), field("track_inventory", &P::track_inventory, true),
            field("quantity_on_hand", &P::quantity_on_hand, 0.0), field("reorder_point", &P::reorder_point, 0.0),
            field("reorder_quantity", &P::reorder_quantity, 0.0),
            field("unit_of_measure", &P::unit_of_measure, std::string("each")),
            field("income_account_id", &P::income_account_id), field("expense_account_id", &P::expense_account_id),
            field("asset_account_id", &P::asset_account_id), field("tax_rate_id", &P::tax_rate_id),
            field("vendor_id", &P::vendor_id), field("is_taxable", &P::is_taxable, true),
            field("is_service", &P::is_service, false), field("is_active", &P::is_active, true),
            field("created_at", &P::created_at), field("updated_at", &P::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<ProductFilter> {
    static constexpr std::string_view name = "ProductFilter";
    static const auto& fields() {
        using F = ProductFilter;
        static const auto f = make_fields(field("search", &F::search), field("category_id", &F::category_id),
                                          field("is_active", &F::is_active), field("low_stock", &F::low_stock),
                                          field("page", &F::page), field("per_page", &F::per_page));
        return f;
    }
};

template <>
struct RecordTraits<StockAdjustment> {
    static constexpr std::string_view name = "StockAdjustment";
    static const auto& fields() {
        using A = StockAdjustment;
        // No field here has a default, so the quantities differ from those in Product, where 0.0
        // is passed along.
        static const auto f = make_fields(
            field("id", &A::id), field("product_id", &A::product_id), field("adjustment_type", &A::adjustment_type),
            field("quantity_change", &A::quantity_change), field("quantity_before", &A::quantity_before),
            field("quantity_after", &A::quantity_after), field("unit_cost", &A::unit_cost),
            field("reference_type", &A::reference_type), field("reference_id", &A::reference_id),
            field("notes", &A::notes), field("adjusted_by", &A::adjusted_by), field("adjusted_at", &A::adjusted_at));
        return f;
    }
};

template <>
struct RecordTraits<InvoiceLineItem> {
    static constexpr std::string_view name = "InvoiceLineItem";
    static const auto& fields() {
        using L = InvoiceLineItem;
        // Quantity defaults to 1.0, not to 0.0 like the price and discount, since a zero would
        // make the line worth nothing.
        static const auto f =
            make_fields(field("id", &L::id), field("invoice_id", &L::invoice_id), field("product_id", &L::product_id),
                        field("line_order", &L::line_order, 0), field("description", &L::description),
                        field("quantity", &L::quantity, 1.0), field("unit_price", &L::unit_price, 0.0),
                        field("discount_percent", &L::discount_percent, 0.0), field("tax_rate_id", &L::tax_rate_id),
                        field("tax_amount", &L::tax_amount, Money{}), field("line_total", &L::line_total, Money{}),
                        field("service_id", &L::service_id));
        return f;
    }
};

template <>
struct RecordTraits<Invoice> {
    static constexpr std::string_view name = "Invoice";
    static const auto& fields() {
        using I = Invoice;
        // The number, customer and dates are listed without defaults, while the status, amounts
        // and lines have them. The empty vector is spelled with its full type, as a bare pair of
        // braces would give a template nothing to deduce the type from.
        // RecordTraits<InvoiceLineItem> stands above so that the line type is described before
        // this list is built.
        static const auto f = make_fields(
            field("id", &I::id), field("invoice_number", &I::invoice_number), field("customer_id", &I::customer_id),
            field("estimate_id", &I::estimate_id), field("invoice_date", &I::invoice_date),
            field("due_date", &I::due_date), field("status", &I::status, InvoiceStatus::draft),
            field("subtotal", &I::subtotal, Money{}), field("tax_amount", &I::tax_amount, Money{}),
            field("discount_amount", &I::discount_amount, Money{}),
            field("discount_percent", &I::discount_percent, 0.0), field("total", &I::total, Money{}),
            field("amount_paid", &I::amount_paid, Money{}), field("balance_due", &I::balance_due, Money{}),
            field("notes", &I::notes), field("terms", &I::terms), field("footer", &I::footer),
            field("sent_at", &I::sent_at), field("viewed_at", &I::viewed_at), field("paid_at", &I::paid_at),
            field("journal_entry_id", &I::journal_entry_id),
            field("line_items", &I::line_items, std::vector<InvoiceLineItem>{}),
            field("customer_name", &I::customer_name).joined(),
            field("last_reminder_sent_at", &I::last_reminder_sent_at),
            field("reminder_count", &I::reminder_count, 0).joined(),
            field("next_reminder_date", &I::next_reminder_date),
            field("late_fee_amount", &I::late_fee_amount, Money{}).joined(),
            field("late_fee_applied_at", &I::late_fee_applied_at), field("created_at", &I::created_at),
            field("updated_at", &I::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<InvoiceFilter> {
    static constexpr std::string_view name = "InvoiceFilter";
    static const auto& fields() {
        using F = InvoiceFilter;
        static const auto f = make_fields(field("status", &F::status), field("customer_id", &F::customer_id),
                                          field("date_from", &F::date_from), field("date_to", &F::date_to),
                                          field("search", &F::search), field("overdue_only", &F::overdue_only),
                                          field("page", &F::page), field("per_page", &F::per_page));
        return f;
    }
};

template <>
struct RecordTraits<InvoiceListItem> {
    static constexpr std::string_view name = "InvoiceListItem";
    static const auto& fields() {
        using L = InvoiceListItem;
        // Only customer_name is marked joined: it belongs to the customer, and the row reaches it
        // through customer_id. The marker has to stay with that field if the list is reordered.
        static const auto f =
            make_fields(field("id", &L::id), field("invoice_number", &L::invoice_number),
                        field("customer_id", &L::customer_id), field("customer_name", &L::customer_name).joined(),
                        field("invoice_date", &L::invoice_date), field("due_date", &L::due_date),
                        field("status", &L::status), field("total", &L::total), field("balance_due", &L::balance_due));
        return f;
    }
};

template <>
struct RecordTraits<OverdueInvoices> {
    static constexpr std::string_view name = "OverdueInvoices";
    static const auto& fields() {
        // The elements of items are described by RecordTraits<InvoiceListItem> above, so a column
        // added there also shows up in this record.
        static const auto f =
            make_fields(field("count", &OverdueInvoices::count), field("items", &OverdueInvoices::items));
        return f;
    }
};

template <>
struct RecordTraits<Payment> {
    static constexpr std::string_view name = "Payment";
    static const auto& fields() {
        using P = Payment;
        static const auto f = make_fields(
            field("id", &P::id), field("invoice_id", &P::invoice_id), field("payment_date", &P::payment_date),
            field("amount", &P::amount), field("payment_method", &P::payment_method),
            field("reference_number", &P::reference_number), field("notes", &P::notes),
            field("journal_entry_id", &P::journal_entry_id), field("created_at", &P::created_at));
        return f;
    }
};

template <>
struct RecordTraits<CustomerPayment> {
    static constexpr std::string_view name = "CustomerPayment";
    static const auto& fields() {
        using P = CustomerPayment;
        // The invoice number is marked joined because it belongs to the invoice; the payment
        // itself holds only invoice_id.
        static const auto f =
            make_fields(field("id", &P::id), field("invoice_id", &P::invoice_id),
                        field("invoice_number", &P::invoice_number).joined(), field("payment_date", &P::payment_date),
                        field("amount", &P::amount), field("payment_method", &P::payment_method),
                        field("reference_number", &P::reference_number));
        return f;
    }
};

template <>
struct RecordTraits<EstimateLineItem> {
    static constexpr std::string_view name = "EstimateLineItem";
    static const auto& fields() {
        using L = EstimateLineItem;
        // Kept in step with RecordTraits<InvoiceLineItem>: same keys and defaults apart from
        // estimate_id, so a line means the same in both documents.
        static const auto f =
            make_fields(field("id", &L::id), field("estimate_id", &L::estimate_id), field("product_id", &L::product_id),
                        field("line_order", &L::line_order, 0), field("description", &L::description),
                        field("quantity", &L::quantity, 1.0), field("unit_price", &L::unit_price, 0.0),
                        field("discount_percent", &L::discount_percent, 0.0), field("tax_rate_id", &L::tax_rate_id),
                        field("tax_amount", &L::tax_amount, Money{}), field("line_total", &L::line_total, Money{}),
                        field("service_id", &L::service_id));
        return f;
    }
};

template <>
struct RecordTraits<Estimate> {
    static constexpr std::string_view name = "Estimate";
    static const auto& fields() {
        using E = Estimate;
        // The two conversion fields are listed like the rest, so this list alone does not show
        // that saves leave them out; code that writes estimates has to see to that.
        static const auto f = make_fields(
            field("id", &E::id), field("estimate_number", &E::estimate_number), field("customer_id", &E::customer_id),
            field("estimate_date", &E::estimate_date), field("expiry_date", &E::expiry_date),
            field("status", &E::status, EstimateStatus::draft), field("subtotal", &E::subtotal, Money{}),
            field("tax_amount", &E::tax_amount, Money{}), field("discount_amount", &E::discount_amount, Money{}),
            field("discount_percent", &E::discount_percent, 0.0), field("total", &E::total, Money{}),
            field("notes", &E::notes), field("terms", &E::terms), field("footer", &E::footer),
            field("converted_to_invoice_id", &E::converted_to_invoice_id), field("converted_at", &E::converted_at),
            field("line_items", &E::line_items, std::vector<EstimateLineItem>{}), field("created_at", &E::created_at),
            field("updated_at", &E::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<EstimateFilter> {
    static constexpr std::string_view name = "EstimateFilter";
    static const auto& fields() {
        using F = EstimateFilter;
        // No field has a default: each member is optional, and an absent one must stay absent so
        // as not to turn into a condition.
        static const auto f =
            make_fields(field("customer_id", &F::customer_id), field("status", &F::status), field("search", &F::search),
                        field("date_from", &F::date_from), field("date_to", &F::date_to), field("page", &F::page),
                        field("per_page", &F::per_page));
        return f;
    }
};

template <>
struct RecordTraits<EstimateListItem> {
    static constexpr std::string_view name = "EstimateListItem";
    static const auto& fields() {
        using L = EstimateListItem;
        static const auto f = make_fields(
            field("id", &L::id), field("estimate_number", &L::estimate_number), field("customer_id", &L::customer_id),
            field("customer_name", &L::customer_name).joined(), field("estimate_date", &L::estimate_date),
            field("expiry_date", &L::expiry_date), field("status", &L::status), field("total", &L::total));
        return f;
    }
};

template <>
struct RecordTraits<SalesTaxCollected> {
    static constexpr std::string_view name = "SalesTaxCollected";
    static const auto& fields() {
        using T = SalesTaxCollected;
        // The last two fields are marked joined, as the names belong to the jurisdiction and the
        // invoice; the ids earlier in the list are what the row itself keeps.
        static const auto f = make_fields(
            field("id", &T::id), field("invoice_id", &T::invoice_id), field("jurisdiction_id", &T::jurisdiction_id),
            field("taxable_amount", &T::taxable_amount), field("tax_amount", &T::tax_amount),
            field("invoice_date", &T::invoice_date), field("collected_at", &T::collected_at),
            field("jurisdiction_name", &T::jurisdiction_name).joined(),
            field("invoice_number", &T::invoice_number).joined());
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using SalesRecords = json::RecordList<Customer, CustomerFilter, CustomerSummary, Service, ServiceFilter, ServiceSummary,
                                      Product, ProductFilter, StockAdjustment>;
using SalesDocumentRecords =
    json::RecordList<InvoiceLineItem, Invoice, InvoiceFilter, InvoiceListItem, OverdueInvoices, Payment,
                     CustomerPayment, EstimateLineItem, Estimate, EstimateFilter, EstimateListItem, SalesTaxCollected>;
}  // namespace corvanta
