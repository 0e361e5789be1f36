/*
 * Holds the purchase side's data as plain structs, then describes each one again as a RecordTraits
 * specialization that ties text keys to member pointers. Data comes in two shapes: full records
 * such as Bill own their lines in a vector, while list rows leave the lines out and carry what a
 * list shows, such as a name or a balance. Links between records are bare ids, so nothing here
 * keeps a linked record alive or checks that it exists. Records hold a status as an enum, and
 * filters hold it as plain text. PurchaseRecords at the end lists the same types, so a new record
 * needs a struct, traits and an entry there.
 */
#pragma once
// Records of the purchase side: vendors and their list rows, the
// subcontractor summary, bills with their lines and payments, purchase
// orders with their lines, goods receipts, the receipt inbox and file
// attachments, and the inputs and filters of their commands.
#include "core/record.hpp"
#include "models/enums.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// One source for the default, read both by Vendor's initializer and by the third argument in its
// field table. Being inline, it can sit in a header that many source files include without a
// duplicate definition.
inline constexpr std::string_view default_tax_id_type = "ein";

struct Vendor {
    // The optional lets a vendor exist before it has an id. VendorListItem has a plain id and
    // cannot express that state.
    std::optional<std::int64_t> id;
    std::optional<std::string> vendor_number;
    std::string company_name;
    std::optional<std::string> contact_name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> website;
    std::optional<std::string> address_line1;
    std::optional<std::string> address_line2;
    std::optional<std::string> city;
    std::optional<std::string> state;
    std::optional<std::string> postal_code;
    std::optional<std::string> country;
    std::optional<std::string> tax_id;
    bool is_1099_eligible = false;
    // The braces matter: std::string's constructor from a string_view is explicit, so an
    // initializer written with = would not compile.
    std::string tax_id_type{default_tax_id_type};
    std::optional<std::int64_t> default_expense_account_id;
    std::optional<std::int32_t> payment_terms;
    std::optional<std::string> notes;
    // Nothing in the struct ties this flag to w9_received_date. A received form without a date can
    // be expressed, and so can a date without the flag, so code that changes one has to think of
    // the other.
    bool w9_received = false;
    std::optional<std::string> w9_received_date;
    bool is_active = true;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct VendorFilter {
    std::optional<std::string> search;
    // Three states: absent, true and false. The optional keeps a filter that does not ask about
    // activity apart from one that asks for inactive vendors. Used as a condition, the optional
    // itself tells only whether it is set; its value has to be read separately.
    std::optional<bool> is_active;
};

struct VendorListItem {
    std::int64_t id = 0;
    std::optional<std::string> vendor_number;
    std::string company_name;
    std::optional<std::string> contact_name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    // Starts as false, where Vendor starts as true: a row counts as inactive until it is filled
    // in.
    bool is_active = false;
    // What the vendor's unpaid and partial bills still owe.
    Money balance_due;
};

// One active 1099 vendor's figures for a tax year.
struct SubcontractorSummary {
    std::int64_t vendor_id = 0;
    std::string company_name;
    std::optional<std::string> contact_name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::string tax_id_type;
    // Tells only whether there is a tax id. The summary does not carry the id itself, so code that
    // needs it has to go to the Vendor record.
    bool has_tax_id = false;
    bool w9_received = false;
    Money ytd_payments;
    std::int64_t total_bills = 0;
    Money unpaid_balance;
};

// Defined ahead of Bill, which holds these by value: a line belongs to one Bill object, and
// copying the bill copies its lines.
struct BillLineItem {
    std::optional<std::int64_t> id;
    // Optional so that a line can be built while its bill has no id yet.
    std::optional<std::int64_t> bill_id;
    std::int64_t account_id = 0;
    std::optional<std::string> account_name;
    std::string description;
    // A default line is one unit at price zero. Quantity and price are doubles, while line_total
    // is a Money held on its own: raising quantity from 1 to 3 leaves line_total unchanged until
    // the code that edits the line sets it too.
    double quantity = 1;
    double unit_price = 0;
    Money line_total;
    // The position is a value of its own and does not follow from the index in the vector: two
    // lines left at the default both hold 0.
    std::int32_t line_order = 0;
};

// Amounts are stored as the page computes them; payments and voids move
// amount_paid, balance_due and status.
struct Bill {
    std::optional<std::int64_t> id;
    std::string bill_number;
    std::int64_t vendor_id = 0;
    std::optional<std::string> vendor_name;
    std::string bill_date;
    std::string due_date;
    // This is also what from_stored returns for a text it cannot match, so a fresh bill and one
    // with an unknown stored status both read as unpaid. The matching tries the text as written,
    // then its lower-case form, and only then falls back.
    BillStatus status = BillStatus::unpaid;
    Money subtotal;
    Money tax_amount;
    Money total;
    Money amount_paid;
    // Held beside total and amount_paid, not computed from them when read, so code that moves one
    // has to move the other. On a bill of 500, a payment that takes amount_paid from 0 to 200
    // takes this from 500 to 300.
    Money balance_due;
    std::optional<std::string> reference_number;
    std::optional<std::string> notes;
    std::optional<std::string> attachment_path;
    std::optional<std::int64_t> journal_entry_id;
    std::optional<std::int64_t> related_invoice_id;
    std::optional<std::int64_t> project_id;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::vector<BillLineItem> line_items;
};

struct BillFilter {
    std::optional<std::int64_t> vendor_id;
    std::optional<std::string> status;  // compared with the stored text as given
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    // Page and per_page pick a slice of the matches and do not narrow them. With 45 matching bills
    // and 20 a page, BillListTotals counts 45 although the last page holds 5 rows.
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

struct BillListItem {
    std::int64_t id = 0;
    std::string bill_number;
    std::int64_t vendor_id = 0;
    // Plain here and optional in Bill, so a row cannot tell a missing name from an empty one.
    std::string vendor_name;
    std::string bill_date;
    std::string due_date;
    BillStatus status = BillStatus::unpaid;
    Money total;
    Money balance_due;
};

// The figures of every bill a filter matches (its page aside), on the local
// date: what the list's cards and its pager show. Open is neither paid nor
// void, whatever the case of the stored status.
struct BillListTotals {
    std::int64_t bill_count = 0;
    Money total_unpaid;     // the open bills' balances
    Money due_this_week;    // of those, due from today to a week on
    // The day itself is the border. If today is the 10th, an open bill due on the 9th counts here
    // and one due on the 10th counts in due_this_week, so no bill falls in both. Each is also part
    // of total_unpaid, as is a bill due later than both ranges; the figures are therefore not to
    // be added up.
    Money overdue;          // of those, due before today
    // Chosen by the bill's own date, not by the day of payment: a bill dated in March and paid in
    // April is not part of April's figure.
    Money paid_this_month;  // the totals of the paid bills dated this month
};

// The open bills due before today: how many, and the first of them in the
// list's order (newest bill date first).
struct OverdueBills {
    // Can be larger than items.size(), because items holds just the first rows. Take the number of
    // overdue bills from here, not from the vector.
    std::int64_t count = 0;
    std::vector<BillListItem> items;
};

struct BillPayment {
    std::optional<std::int64_t> id;
    // Plain where the one in BillLineItem is optional: a payment has no way to say that it lacks a
    // bill, and 0 is merely the value before it is filled in.
    std::int64_t bill_id = 0;
    std::string payment_date;
    Money amount;
    std::optional<std::string> payment_method;
    std::optional<std::string> reference_number;
    std::optional<std::int64_t> bank_account_id;
    std::optional<std::string> notes;
    std::optional<std::int64_t> journal_entry_id;
    std::optional<std::string> created_at;
};

struct PurchaseOrderLineItem {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> purchase_order_id;
    std::optional<std::int64_t> product_id;
    std::optional<std::string> product_name;
    std::string description;
    double quantity = 1;
    double unit_price = 0;
    // Belongs to the order line, while quantity_received in PurchaseOrderReceiptItem belongs to
    // one receipt. Both are doubles so that part units fit, which makes exact comparison with
    // quantity delicate: in binary floating point 0.1 + 0.2 does not equal 0.3.
    double received_quantity = 0;
    Money line_total;
    std::int32_t line_order = 0;
};

struct PurchaseOrder {
    std::optional<std::int64_t> id;
    std::string po_number;
    std::int64_t vendor_id = 0;
    std::optional<std::string> vendor_name;
    std::string order_date;
    std::optional<std::string> expected_date;
    // Also the value from_stored falls back to, so an order whose stored status is unknown reads
    // as a draft.
    PurchaseOrderStatus status = PurchaseOrderStatus::draft;
    Money subtotal;
    Money tax_amount;
    Money total;
    std::optional<std::string> shipping_address;
    std::optional<std::string> shipping_method;
    std::optional<std::string> terms;
    std::optional<std::string> notes;
    // Approval is kept apart from status: setting approved_by or approved_at changes neither the
    // other nor the status, so the code that approves an order has to write each of them.
    std::optional<std::string> approved_by;
    std::optional<std::string> approved_at;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::vector<PurchaseOrderLineItem> line_items;
};

struct PurchaseOrderFilter {
    std::optional<std::int64_t> vendor_id;
    // A text and not the enum, so it can hold a word that no status names. Reading such a word
    // into a PurchaseOrderStatus would give draft instead, and the filter would then ask for
    // something else.
    std::optional<std::string> status;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
};

struct PurchaseOrderListItem {
    std::int64_t id = 0;
    std::string po_number;
    std::int64_t vendor_id = 0;
    std::string vendor_name;
    std::string order_date;
    std::optional<std::string> expected_date;
    PurchaseOrderStatus status = PurchaseOrderStatus::draft;
    Money total;
    // Both quantities start at 0. A progress share computed as items_received / items_ordered has
    // to rule out 0 ordered first, since 0.0 / 0.0 gives NaN in the usual floating-point
    // arithmetic.
    double items_received = 0;
    double items_ordered = 0;
};

struct ReceiveItemEntry {
    // Refers to the order line by its id, not by its place in the order's line_items.
    std::int64_t line_item_id = 0;
    double quantity_received = 0;
};

struct ReceiveItemsRequest {
    std::int64_t purchase_order_id = 0;
    std::string receipt_date;
    std::optional<std::string> received_by;
    std::optional<std::string> notes;
    // The vector rules out neither an empty list nor two entries with the same line_item_id, so
    // the code that takes the request has to decide what both mean.
    std::vector<ReceiveItemEntry> items;
};

// Names the order and the new bill's dates but no lines, amounts or bill number, so the conversion
// has to obtain those elsewhere.
struct ConvertToBillRequest {
    std::int64_t purchase_order_id = 0;
    std::string bill_date;
    std::string due_date;
    std::optional<std::string> reference_number;
};

struct PurchaseOrderReceiptItem {
    std::int64_t id = 0;
    std::int64_t receipt_id = 0;
    std::int64_t line_item_id = 0;
    double quantity_received = 0;
    // The received order line's description.
    std::optional<std::string> description;
};

// One delivery against an order; bill_id is set once a conversion bills it.
struct PurchaseOrderReceipt {
    std::int64_t id = 0;
    std::int64_t purchase_order_id = 0;
    std::string receipt_date;
    std::optional<std::string> received_by;
    std::optional<std::string> notes;
    // Absence is what marks a delivery as still to be billed, so test whether a value is present
    // and do not compare with 0.
    std::optional<std::int64_t> bill_id;
    std::optional<std::string> created_at;
    std::vector<PurchaseOrderReceiptItem> items;
};

// A scanned receipt or other file in the receipt inbox. The file fields
// are required on input but never written from it.
struct Receipt {
    std::optional<std::int64_t> id;
    std::string file_name;
    // The name that list rows and AttachmentDownload carry as well. file_name and file_path appear
    // in this record alone, so code that needs either has to have the full Receipt.
    std::string original_name;
    std::string file_path;
    std::int64_t file_size = 0;
    std::optional<std::string> mime_type;
    // Matches the fallback of from_stored: an unknown stored status puts a receipt back among the
    // pending ones when it is read.
    ReceiptStatus status = ReceiptStatus::pending;
    std::optional<std::string> vendor_name;
    // An optional double, where bills use Money. Absent says that no amount is known, which a 0
    // could not express, and a conversion is needed before the value goes into a bill.
    std::optional<double> amount;
    std::optional<std::string> receipt_date;
    std::optional<std::string> category;
    std::optional<std::string> notes;
    std::optional<std::int64_t> bill_id;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct ReceiptFilter {
    std::optional<std::string> status;  // compared with the stored text as given
    std::optional<std::string> vendor_name;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
};

struct ReceiptListItem {
    std::int64_t id = 0;
    std::string original_name;
    std::int64_t file_size = 0;
    std::optional<std::string> mime_type;
    ReceiptStatus status = ReceiptStatus::pending;
    std::optional<std::string> vendor_name;
    std::optional<double> amount;
    std::optional<std::string> receipt_date;
    std::optional<std::int64_t> bill_id;
    // Plain here and optional in Receipt: in a row, a time that was not filled in shows up as an
    // empty text.
    std::string created_at;
};

// What a scan read from a receipt and proposes from it.
struct ReceiptScanResult {
    std::string raw_text;
    // Each proposal is optional by itself, so a scan can offer an amount of 42.50 and no vendor or
    // date. Check each one before using it.
    std::optional<std::string> vendor_name;
    std::optional<double> amount;
    std::optional<std::string> date;
    // Starts as true, so a result that has to say otherwise must set it to false. An empty
    // raw_text does not change it.
    bool is_available = true;
};

struct AttachmentListItem {
    std::int64_t id = 0;
    std::string original_name;
    std::int64_t file_size = 0;
    std::optional<std::string> mime_type;
    std::optional<std::string> description;
    std::string created_at;
};

struct AttachmentDownload {
    std::string original_name;
    std::optional<std::string> mime_type;
    // The file's content, owned by the record and held in memory as a whole. Copying the record
    // copies all the bytes, so move it or pass it by reference. The bytes may include zeros, so
    // the length is data.size().
    std::vector<std::uint8_t> data;
};

}  // namespace corvanta

namespace corvanta::json {

// An explicit specialization has to be declared before the first use that would instantiate the
// template for its type. Code that uses a record through its traits therefore needs this header,
// not just a forward declaration of the struct.
template <>
struct RecordTraits<Vendor> {
    static constexpr std::string_view name = "Vendor";
    // The return type is deduced from the body, so the definition has to be visible to callers and
    // cannot move into a source file.
    static const auto& fields() {
        using V = Vendor;
        // Three entries pass a third argument that equals the member's initializer: false for
        // is_1099_eligible and w9_received, and the default type for tax_id_type. Change the
        // initializer and the argument together. is_active starts as true in the struct but passes
        // no such argument.
        static const auto f = make_fields(
            field("id", &V::id), field("vendor_number", &V::vendor_number), field("company_name", &V::company_name),
            field("contact_name", &V::contact_name), field("email", &V::email), field("phone", &V::phone),
            field("website", &V::website), field("address_line1", &V::address_line1),
            field("address_line2", &V::address_line2), field("city", &V::city), field("state", &V::state),
            field("postal_code", &V::postal_code), field("country", &V::country), field("tax_id", &V::tax_id),
            field("is_1099_eligible", &V::is_1099_eligible, false),
            field("tax_id_type", &V::tax_id_type, std::string(default_tax_id_type)),
            field("default_expense_account_id", &V::default_expense_account_id),
            field("payment_terms", &V::payment_terms), field("notes", &V::notes),
            field("w9_received", &V::w9_received, false), field("w9_received_date", &V::w9_received_date),
            field("is_active", &V::is_active), field("created_at", &V::created_at),
            field("updated_at", &V::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<VendorFilter> {
    static constexpr std::string_view name = "VendorFilter";
    static const auto& fields() {
        static const auto f =
            make_fields(field("search", &VendorFilter::search), field("is_active", &VendorFilter::is_active));
        return f;
    }
};

template <>
struct RecordTraits<VendorListItem> {
    static constexpr std::string_view name = "VendorListItem";
    static const auto& fields() {
        using V = VendorListItem;
        static const auto f = make_fields(
            field("id", &V::id), field("vendor_number", &V::vendor_number), field("company_name", &V::company_name),
            field("contact_name", &V::contact_name), field("email", &V::email), field("phone", &V::phone),
            field("is_active", &V::is_active), field("balance_due", &V::balance_due));
        return f;
    }
};

template <>
struct RecordTraits<SubcontractorSummary> {
    static constexpr std::string_view name = "SubcontractorSummary";
    static const auto& fields() {
        using S = SubcontractorSummary;
        // Removing or renaming a member breaks the build here, because its pointer no longer
        // resolves. A new member left out of the table compiles without complaint, so add it to
        // the struct and the table together.
        static const auto f =
            make_fields(field("vendor_id", &S::vendor_id), field("company_name", &S::company_name),
                        field("contact_name", &S::contact_name), field("email", &S::email), field("phone", &S::phone),
                        field("tax_id_type", &S::tax_id_type), field("has_tax_id", &S::has_tax_id),
                        field("w9_received", &S::w9_received), field("ytd_payments", &S::ytd_payments),
                        field("total_bills", &S::total_bills), field("unpaid_balance", &S::unpaid_balance));
        return f;
    }
};

template <>
struct RecordTraits<BillLineItem> {
    static constexpr std::string_view name = "BillLineItem";
    static const auto& fields() {
        using L = BillLineItem;
        // account_name is the one entry marked joined(). Bill and PurchaseOrder mark vendor_name
        // the same way, as PurchaseOrderLineItem does product_name; each is a name that stands
        // beside the id of another record. The list rows leave their vendor_name unmarked.
        static const auto f =
            make_fields(field("id", &L::id), field("bill_id", &L::bill_id), field("account_id", &L::account_id),
                        field("account_name", &L::account_name).joined(), field("description", &L::description),
                        field("quantity", &L::quantity), field("unit_price", &L::unit_price),
                        field("line_total", &L::line_total), field("line_order", &L::line_order));
        return f;
    }
};

template <>
struct RecordTraits<Bill> {
    static constexpr std::string_view name = "Bill";
    static const auto& fields() {
        using B = Bill;
        // line_items passes an empty vector as its third argument, the same state a default Bill
        // has. PurchaseOrder does likewise, while the items vectors of requests, receipts and
        // OverdueBills pass none, so check which form fits before copying an entry.
        static const auto f = make_fields(
            field("id", &B::id), field("bill_number", &B::bill_number), field("vendor_id", &B::vendor_id),
            field("vendor_name", &B::vendor_name).joined(), field("bill_date", &B::bill_date),
            field("due_date", &B::due_date), field("status", &B::status), field("subtotal", &B::subtotal),
            field("tax_amount", &B::tax_amount), field("total", &B::total), field("amount_paid", &B::amount_paid),
            field("balance_due", &B::balance_due), field("reference_number", &B::reference_number),
            field("notes", &B::notes), field("attachment_path", &B::attachment_path),
            field("journal_entry_id", &B::journal_entry_id), field("related_invoice_id", &B::related_invoice_id),
            field("project_id", &B::project_id), field("created_at", &B::created_at),
            field("updated_at", &B::updated_at), field("line_items", &B::line_items, std::vector<BillLineItem>{}));
        return f;
    }
};

template <>
struct RecordTraits<BillFilter> {
    static constexpr std::string_view name = "BillFilter";
    static const auto& fields() {
        static const auto f =
            make_fields(field("vendor_id", &BillFilter::vendor_id), field("status", &BillFilter::status),
                        field("date_from", &BillFilter::date_from), field("date_to", &BillFilter::date_to),
                        field("page", &BillFilter::page), field("per_page", &BillFilter::per_page));
        return f;
    }
};

template <>
struct RecordTraits<BillListItem> {
    static constexpr std::string_view name = "BillListItem";
    static const auto& fields() {
        using B = BillListItem;
        // Each key here is also a key of Bill, so a value such as balance_due goes by one name in
        // the row and in the full record. Rename a shared key in both tables.
        static const auto f = make_fields(
            field("id", &B::id), field("bill_number", &B::bill_number), field("vendor_id", &B::vendor_id),
            field("vendor_name", &B::vendor_name), field("bill_date", &B::bill_date), field("due_date", &B::due_date),
            field("status", &B::status), field("total", &B::total), field("balance_due", &B::balance_due));
        return f;
    }
};

template <>
struct RecordTraits<BillListTotals> {
    static constexpr std::string_view name = "BillListTotals";
    static const auto& fields() {
        using T = BillListTotals;
        static const auto f = make_fields(field("bill_count", &T::bill_count), field("total_unpaid", &T::total_unpaid),
                                          field("due_this_week", &T::due_this_week), field("overdue", &T::overdue),
                                          field("paid_this_month", &T::paid_this_month));
        return f;
    }
};

template <>
struct RecordTraits<OverdueBills> {
    static constexpr std::string_view name = "OverdueBills";
    static const auto& fields() {
        // items holds BillListItem records, whose traits stand above. Nested records keep their
        // traits ahead of those of their holder throughout this header, so that the specialization
        // is known before the holder's table can ask for it.
        static const auto f = make_fields(field("count", &OverdueBills::count), field("items", &OverdueBills::items));
        return f;
    }
};

template <>
struct RecordTraits<BillPayment> {
    static constexpr std::string_view name = "BillPayment";
    static const auto& fields() {
        using P = BillPayment;
        static const auto f =
            make_fields(field("id", &P::id), field("bill_id", &P::bill_id), field("payment_date", &P::payment_date),
                        field("amount", &P::amount), field("payment_method", &P::payment_method),
                        field("reference_number", &P::reference_number), field("bank_account_id", &P::bank_account_id),
                        field("notes", &P::notes), field("journal_entry_id", &P::journal_entry_id),
                        field("created_at", &P::created_at));
        return f;
    }
};

template <>
struct RecordTraits<PurchaseOrderLineItem> {
    static constexpr std::string_view name = "PurchaseOrderLineItem";
    static const auto& fields() {
        using L = PurchaseOrderLineItem;
        static const auto f =
            make_fields(field("id", &L::id), field("purchase_order_id", &L::purchase_order_id),
                        field("product_id", &L::product_id), field("product_name", &L::product_name).joined(),
                        field("description", &L::description), field("quantity", &L::quantity),
                        field("unit_price", &L::unit_price), field("received_quantity", &L::received_quantity),
                        field("line_total", &L::line_total), field("line_order", &L::line_order));
        return f;
    }
};

template <>
struct RecordTraits<PurchaseOrder> {
    static constexpr std::string_view name = "PurchaseOrder";
    static const auto& fields() {
        using P = PurchaseOrder;
        // Built like Bill's table, with vendor_name marked joined() and an empty vector passed for
        // line_items. A change to how one treats its lines probably concerns the other too.
        static const auto f =
            make_fields(field("id", &P::id), field("po_number", &P::po_number), field("vendor_id", &P::vendor_id),
                        field("vendor_name", &P::vendor_name).joined(), field("order_date", &P::order_date),
                        field("expected_date", &P::expected_date), field("status", &P::status),
                        field("subtotal", &P::subtotal), field("tax_amount", &P::tax_amount), field("total", &P::total),
                        field("shipping_address", &P::shipping_address), field("shipping_method", &P::shipping_method),
                        field("terms", &P::terms), field("notes", &P::notes), field("approved_by", &P::approved_by),
                        field("approved_at", &P::approved_at), field("created_at", &P::created_at),
                        field("updated_at", &P::updated_at),
                        field("line_items", &P::line_items, std::vector<PurchaseOrderLineItem>{}));
        return f;
    }
};

template <>
struct RecordTraits<PurchaseOrderFilter> {
    static constexpr std::string_view name = "PurchaseOrderFilter";
    static const auto& fields() {
        using F = PurchaseOrderFilter;
        static const auto f = make_fields(field("vendor_id", &F::vendor_id), field("status", &F::status),
                                          field("date_from", &F::date_from), field("date_to", &F::date_to));
        return f;
    }
};

template <>
struct RecordTraits<PurchaseOrderListItem> {
    static constexpr std::string_view name = "PurchaseOrderListItem";
    static const auto& fields() {
        using P = PurchaseOrderListItem;
        // items_received and items_ordered are quantities, unlike the items key of requests and
        // receipts, which stands for a list.
        static const auto f = make_fields(
            field("id", &P::id), field("po_number", &P::po_number), field("vendor_id", &P::vendor_id),
            field("vendor_name", &P::vendor_name), field("order_date", &P::order_date),
            field("expected_date", &P::expected_date), field("status", &P::status), field("total", &P::total),
            field("items_received", &P::items_received), field("items_ordered", &P::items_ordered));
        return f;
    }
};

template <>
struct RecordTraits<ReceiveItemEntry> {
    static constexpr std::string_view name = "ReceiveItemEntry";
    static const auto& fields() {
        static const auto f = make_fields(field("line_item_id", &ReceiveItemEntry::line_item_id),
                                          field("quantity_received", &ReceiveItemEntry::quantity_received));
        return f;
    }
};

template <>
struct RecordTraits<ReceiveItemsRequest> {
    static constexpr std::string_view name = "ReceiveItemsRequest";
    static const auto& fields() {
        using R = ReceiveItemsRequest;
        static const auto f =
            make_fields(field("purchase_order_id", &R::purchase_order_id), field("receipt_date", &R::receipt_date),
                        field("received_by", &R::received_by), field("notes", &R::notes), field("items", &R::items));
        return f;
    }
};

template <>
struct RecordTraits<ConvertToBillRequest> {
    static constexpr std::string_view name = "ConvertToBillRequest";
    static const auto& fields() {
        using R = ConvertToBillRequest;
        static const auto f =
            make_fields(field("purchase_order_id", &R::purchase_order_id), field("bill_date", &R::bill_date),
                        field("due_date", &R::due_date), field("reference_number", &R::reference_number));
        return f;
    }
};

template <>
struct RecordTraits<PurchaseOrderReceiptItem> {
    static constexpr std::string_view name = "PurchaseOrderReceiptItem";
    static const auto& fields() {
        using I = PurchaseOrderReceiptItem;
        // description is marked joined() here but is an ordinary entry in PurchaseOrderLineItem:
        // the order line owns the text, and the receipt item shows it through line_item_id.
        static const auto f = make_fields(
            field("id", &I::id), field("receipt_id", &I::receipt_id), field("line_item_id", &I::line_item_id),
            field("quantity_received", &I::quantity_received), field("description", &I::description).joined());
        return f;
    }
};

template <>
struct RecordTraits<PurchaseOrderReceipt> {
    static constexpr std::string_view name = "PurchaseOrderReceipt";
    static const auto& fields() {
        using R = PurchaseOrderReceipt;
        static const auto f = make_fields(
            field("id", &R::id), field("purchase_order_id", &R::purchase_order_id),
            field("receipt_date", &R::receipt_date), field("received_by", &R::received_by), field("notes", &R::notes),
            field("bill_id", &R::bill_id), field("created_at", &R::created_at), field("items", &R::items));
        return f;
    }
};

template <>
struct RecordTraits<Receipt> {
    static constexpr std::string_view name = "Receipt";
    static const auto& fields() {
        using R = Receipt;
        // The file fields are ordinary entries, without a mark or a third argument. That their
        // input values are not written is a rule the table does not express, so code that stores a
        // Receipt has to keep it.
        static const auto f = make_fields(
            field("id", &R::id), field("file_name", &R::file_name), field("original_name", &R::original_name),
            field("file_path", &R::file_path), field("file_size", &R::file_size), field("mime_type", &R::mime_type),
            field("status", &R::status), field("vendor_name", &R::vendor_name), field("amount", &R::amount),
            field("receipt_date", &R::receipt_date), field("category", &R::category), field("notes", &R::notes),
            field("bill_id", &R::bill_id), field("created_at", &R::created_at), field("updated_at", &R::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<ReceiptFilter> {
    static constexpr std::string_view name = "ReceiptFilter";
    static const auto& fields() {
        using F = ReceiptFilter;
        static const auto f = make_fields(field("status", &F::status), field("vendor_name", &F::vendor_name),
                                          field("date_from", &F::date_from), field("date_to", &F::date_to));
        return f;
    }
};

template <>
struct RecordTraits<ReceiptListItem> {
    static constexpr std::string_view name = "ReceiptListItem";
    static const auto& fields() {
        using R = ReceiptListItem;
        // Leaves out file_name, file_path, category, notes and updated_at; code that starts from a
        // row and needs one of these has to load the full Receipt.
        static const auto f = make_fields(field("id", &R::id), field("original_name", &R::original_name),
                                          field("file_size", &R::file_size), field("mime_type", &R::mime_type),
                                          field("status", &R::status), field("vendor_name", &R::vendor_name),
                                          field("amount", &R::amount), field("receipt_date", &R::receipt_date),
                                          field("bill_id", &R::bill_id), field("created_at", &R::created_at));
        return f;
    }
};

template <>
struct RecordTraits<ReceiptScanResult> {
    static constexpr std::string_view name = "ReceiptScanResult";
    static const auto& fields() {
        using R = ReceiptScanResult;
        // Every entry is marked not_stored(), and no other table in this header uses that mark:
        // the result is a proposal, not a saved record. A member added to it needs the mark as
        // well.
        static const auto f =
            make_fields(field("raw_text", &R::raw_text).not_stored(),
                        field("vendor_name", &R::vendor_name).not_stored(), field("amount", &R::amount).not_stored(),
                        field("date", &R::date).not_stored(), field("is_available", &R::is_available).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<AttachmentListItem> {
    static constexpr std::string_view name = "AttachmentListItem";
    static const auto& fields() {
        using A = AttachmentListItem;
        // Keys the original name and the id but no storage path, so a row refers to its file by
        // id.
        static const auto f = make_fields(field("id", &A::id), field("original_name", &A::original_name),
                                          field("file_size", &A::file_size), field("mime_type", &A::mime_type),
                                          field("description", &A::description), field("created_at", &A::created_at));
        return f;
    }
};

template <>
struct RecordTraits<AttachmentDownload> {
    static constexpr std::string_view name = "AttachmentDownload";
    static const auto& fields() {
        using A = AttachmentDownload;
        // The download has no id or size of its own: the caller has to remember which attachment
        // it asked for, and the size follows from data.
        static const auto f = make_fields(field("original_name", &A::original_name), field("mime_type", &A::mime_type),
                                          field("data", &A::data));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using PurchaseRecords =
    json::RecordList<Vendor, VendorFilter, VendorListItem, SubcontractorSummary, BillLineItem, Bill, BillFilter,
                     BillListItem, BillListTotals, OverdueBills, BillPayment, PurchaseOrderLineItem, PurchaseOrder,
                     PurchaseOrderFilter, PurchaseOrderListItem, ReceiveItemEntry, ReceiveItemsRequest,
                     ConvertToBillRequest, PurchaseOrderReceiptItem, PurchaseOrderReceipt, Receipt, ReceiptFilter,
                     ReceiptListItem, ReceiptScanResult, AttachmentListItem, AttachmentDownload>;
}  // namespace corvanta
