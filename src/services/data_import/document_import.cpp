// Invoices and bills from an import file, one document at a time. Each
// document's duplicate check, save, posting and payment are one
// transaction: a refused document leaves no row, line, entry, payment or
// used number behind.
#include "services/data_import/document_import.hpp"

#include "core/dates.hpp"
#include "core/text.hpp"
#include "db/transaction.hpp"
#include "services/common/numbering.hpp"
#include "services/common/validators.hpp"
#include "services/company/settings_service.hpp"
#include "services/data_import/data_import_service.hpp"
#include "services/ledger/fixed_accounts.hpp"
#include "services/ledger/journal.hpp"
#include "services/purchases/bill_posting.hpp"
#include "services/purchases/bill_service.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/invoice_posting.hpp"
#include "services/sales/invoice_service.hpp"

#include <fmt/format.h>

#include <unordered_map>

namespace corvanta::data_import {

namespace {

struct Document {
    std::string key;
    std::size_t line = 0;  // where its first row starts
    std::vector<RowRecord> rows;
};

// Refusals word the whole message themselves.
AppError refusal(std::string message) { return AppError::validation(std::move(message)).as_bare(); }

std::string document_key(DocumentKind kind, const RowRecord& r) {
    const bool invoice = kind == DocumentKind::invoice;
    if (auto number = given(r, invoice ? "invoice_number" : "bill_number")) return *number;
    return given(r, invoice ? "customer_name" : "vendor_name").value_or("") + "|" +
           given(r, invoice ? "invoice_date" : "bill_date").value_or("");
}

// Documents in the order their keys first appear, each with its rows in
// file order.
std::vector<Document> gather(DocumentKind kind, const CsvFile& file, std::span<const ColumnMapping> mappings) {
    std::vector<Document> docs;
    std::unordered_map<std::string, std::size_t> at;
    CsvRecordReader reader(file.rows, file.header.size(), mappings);
    while (auto rec = reader.next()) {
        std::string key = document_key(kind, *rec);
        auto [it, fresh] = at.try_emplace(key, docs.size());
        if (fresh) docs.push_back({std::move(key), reader.line(), {}});
        docs[it->second].rows.push_back(std::move(*rec));
    }
    return docs;
}

struct DocumentDates {
    std::string date;
    std::string due;
};

// The document's date, else today; its due date, else its date and the
// party's payment terms, the company's when the party has none, as the
// forms set it. A date in any other form refuses the document: stored as
// written, it would sort outside every period.
Result<DocumentDates> document_dates(std::string_view what, const Document& doc, std::string_view date_key,
                                     std::int32_t terms) {
    const RowRecord& first = doc.rows.front();
    auto read = [&](const std::string& text) -> Result<std::string> {
        if (auto iso = read_import_date(text)) return *iso;
        return fail(refusal(fmt::format("{} '{}': unreadable date '{}'", what, doc.key, text)));
    };
    DocumentDates out;
    auto date = given(first, date_key);
    out.date = date ? TRY(read(*date)) : dates::local_today_iso();
    if (auto due = given(first, "due_date")) out.due = TRY(read(*due));
    else if (auto day = dates::read_iso(out.date)) out.due = dates::iso(dates::add_days(*day, terms));
    return out;
}

// The party's own terms (`party_terms`, NULL for none), else the company's.
Result<std::int32_t> payment_terms_of(db::Database& db, const char* party_terms, std::int64_t party) {
    auto g = db.lock();
    auto own = TRY(g->query_value<std::optional<std::int32_t>>(party_terms, party));
    if (own && *own >= 0) return *own;
    return TRY(company::load_company_settings(db)).default_payment_terms;
}

struct LineFigures {
    std::string description;
    double quantity = 1;
    double unit_price = 0;
    Money net;  // the file's amount, else quantity times price
};

// An amount in the file is the line's net: its price is the amount over
// the quantity, and over a quantity of 0 or less the price stays as the
// file gives it while the line still owes its amount. Amounts are whole
// cents, as when typed.
Result<LineFigures> line_figures(std::string_view what, const Document& doc, const RowRecord& r, std::size_t n) {
    auto amount_at = [&](std::string_view key) -> Result<double> {
        auto v = amount_of(r, key);
        if (!v) return fail(refusal(fmt::format("{} '{}': {}", what, doc.key, unreadable_amount(v.error()))));
        return *v;
    };
    LineFigures l;
    l.description = given(r, "item_description").value_or(given(r, "description").value_or(""));
    if (l.description.empty()) l.description = fmt::format("Line item {}", n);
    if (auto q = given(r, "quantity")) l.quantity = plain_float(*q).value_or(1);
    const double price = TRY(amount_at("unit_price"));
    if (given(r, "amount")) {
        const double amount = TRY(amount_at("amount"));
        l.net = Money::from_input(amount);
        if (auto st = common::validate_amount(l.net, "Amount"); !st)
            return fail(refusal(fmt::format("{} '{}': {}", what, doc.key, st.error().display())));
        l.unit_price = l.quantity > 0 ? amount / l.quantity : price;
    } else {
        l.unit_price = price;
        l.net = Money::round(l.quantity * l.unit_price);
    }
    return l;
}

// "paid" but not "unpaid".
bool reads_paid(const std::string& status) {
    return status.find("paid") != std::string::npos && status.find("unpaid") == std::string::npos;
}

Status save_invoice(db::Database& db, const Document& doc) {
    const RowRecord& first = doc.rows.front();
    auto in_doc = [&](const AppError& e) { return refusal(fmt::format("Invoice '{}': {}", doc.key, e.display())); };

    auto customer_name = given(first, "customer_name");
    if (!customer_name) return fail(refusal(fmt::format("Invoice '{}': customer name is required", doc.key)));
    auto customer = sales::find_customer_id_by_name(db, *customer_name);
    if (!customer)
        return fail(refusal(
            fmt::format("Invoice '{}': customer '{}' not found (import customers first)", doc.key, *customer_name)));

    Invoice inv;
    inv.customer_id = *customer;
    inv.invoice_number = given(first, "invoice_number").value_or("");
    const auto terms = payment_terms_of(db, "SELECT payment_terms FROM customers WHERE id = ?1", *customer);
    if (!terms) return fail(in_doc(terms.error()));
    const DocumentDates dates = TRY(document_dates("Invoice", doc, "invoice_date", *terms));
    inv.invoice_date = dates.date;
    inv.due_date = dates.due;
    for (std::size_t n = 1; n <= doc.rows.size(); ++n) {
        const RowRecord& r = doc.rows[n - 1];
        LineFigures f = TRY(line_figures("Invoice", doc, r, n));
        InvoiceLineItem line;
        line.description = std::move(f.description);
        line.quantity = f.quantity;
        line.unit_price = f.unit_price;
        line.discount_percent = 0;
        auto tax = amount_of(r, "tax_amount");
        if (!tax) return fail(refusal(fmt::format("Invoice '{}': {}", doc.key, unreadable_amount(tax.error()))));
        line.tax_amount = Money::from_input(*tax);
        if (auto st = common::validate_amount(line.tax_amount, "Tax amount"); !st) return fail(in_doc(st.error()));
        line.line_order = static_cast<std::int32_t>(n);
        inv.line_items.push_back(std::move(line));
    }

    const std::string status = text::to_lower_full(given(first, "status").value_or(""));
    const bool paid = reads_paid(status);
    // A paid invoice is issued and then paid in full, so its receivable is
    // settled by a payment like any other; a void one is issued and then
    // voided, so the books show the sale and its reversal as for one voided
    // by hand.
    const bool voided = !paid && status.find("sent") == std::string::npos && status.find("void") != std::string::npos;
    inv.status =
        paid || voided || status.find("sent") != std::string::npos ? InvoiceStatus::sent : InvoiceStatus::draft;
    inv.notes = given(first, "notes");
    // What the invoice form's save refuses, the import refuses too.
    for (auto st : {sales::validate_invoice(inv, false), sales::validate_invoice_lines(inv)})
        if (!st) return fail(in_doc(st.error()));

    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        if (!inv.invoice_number.empty()) {
            auto n = g->query_value<std::int64_t>("SELECT COUNT(*) FROM invoices WHERE invoice_number = ?1",
                                                  inv.invoice_number);
            if (n && *n > 0)
                return fail(refusal(fmt::format("Duplicate: invoice '{}' already exists", inv.invoice_number)));
        }
        auto saved = sales::create_invoice_transaction(db, inv);
        if (!saved) return fail(in_doc(saved.error()));
        if (paid && saved->total.sign() > 0) {
            Payment p;
            p.invoice_id = *saved->id;
            p.payment_date = saved->invoice_date;
            p.amount = saved->total;
            if (auto st = sales::post_invoice_payment(db, *saved, p); !st) return fail(in_doc(st.error()));
        }
        if (voided)
            if (auto st = sales::post_invoice_void(db, *saved->id, *saved, dates::local_today_iso()); !st)
                return fail(in_doc(st.error()));
        return {};
    });
}

struct VendorRef {
    std::int64_t id = 0;
    std::optional<std::int64_t> expense_account;
};

Status save_bill(db::Database& db, const Document& doc) {
    const RowRecord& first = doc.rows.front();
    auto in_doc = [&](const AppError& e) { return refusal(fmt::format("Bill '{}': {}", doc.key, e.display())); };

    auto vendor_name = given(first, "vendor_name");
    if (!vendor_name) return fail(refusal(fmt::format("Bill '{}': vendor name is required", doc.key)));
    std::optional<VendorRef> vendor;
    {
        auto g = db.lock();
        auto found = g->query_optional(
            "SELECT id, default_expense_account_id FROM vendors WHERE company_name = ?1 LIMIT 1",
            [](const db::Row& r) -> Result<VendorRef> {
                return VendorRef{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::optional<std::int64_t>>(1))};
            },
            *vendor_name);
        if (found) vendor = *found;
    }
    if (!vendor)
        return fail(
            refusal(fmt::format("Bill '{}': vendor '{}' not found (import vendors first)", doc.key, *vendor_name)));

    Bill bill;
    bill.vendor_id = vendor->id;
    bill.vendor_name = *vendor_name;
    bill.bill_number = given(first, "bill_number").value_or("");
    const auto terms = payment_terms_of(db, "SELECT payment_terms FROM vendors WHERE id = ?1", vendor->id);
    if (!terms) return fail(in_doc(terms.error()));
    const DocumentDates dates = TRY(document_dates("Bill", doc, "bill_date", *terms));
    bill.bill_date = dates.date;
    bill.due_date = dates.due;
    // The vendor's expense account, else Cost of Goods Sold, as an order
    // turned into a bill is booked.
    std::int64_t account = 0;
    if (vendor->expense_account) {
        account = *vendor->expense_account;
    } else {
        auto cogs = ledger::find_account_id_by_number(db, fixed_accounts::kCostOfGoodsSold);
        if (!cogs) return fail(in_doc(cogs.error()));
        account = *cogs;
    }
    for (std::size_t n = 1; n <= doc.rows.size(); ++n) {
        LineFigures f = TRY(line_figures("Bill", doc, doc.rows[n - 1], n));
        BillLineItem line;
        line.account_id = account;
        line.description = std::move(f.description);
        line.quantity = f.quantity;
        line.unit_price = f.unit_price;
        line.line_total = f.net;
        if (auto st = common::validate_amount(line.line_total, "Line total"); !st) return fail(in_doc(st.error()));
        line.line_order = static_cast<std::int32_t>(n);
        bill.subtotal += line.line_total;
        bill.line_items.push_back(std::move(line));
    }
    bill.total = bill.subtotal;
    const bool paid = reads_paid(text::to_lower_full(given(first, "status").value_or("")));
    bill.status = BillStatus::unpaid;
    bill.balance_due = bill.total;
    bill.notes = given(first, "notes");

    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        if (!bill.bill_number.empty()) {
            auto n =
                g->query_value<std::int64_t>("SELECT COUNT(*) FROM bills WHERE bill_number = ?1", bill.bill_number);
            if (n && *n > 0) return fail(refusal(fmt::format("Duplicate: bill '{}' already exists", bill.bill_number)));
        } else {
            // Numbered as the bill form numbers a new bill, inside the
            // transaction that stores it.
            auto number = numbering::next_bill_number(db);
            if (!number) return fail(in_doc(number.error()));
            bill.bill_number = *number;
        }
        // What the bill form's save refuses, the import refuses too: a
        // total below zero would owe the vendor less than nothing.
        if (auto st = purchases::validate_bill(bill); !st) return fail(in_doc(st.error()));
        auto id = purchases::create_bill_transaction(db, bill, purchases::LineTotals::as_given);
        if (!id) return fail(in_doc(id.error()));
        if (paid && bill.total.sign() > 0) {
            BillPayment p;
            p.bill_id = *id;
            p.payment_date = bill.bill_date;
            p.amount = bill.total;
            if (auto st = purchases::post_bill_payment(db, p, bill); !st) return fail(in_doc(st.error()));
        }
        return {};
    });
}

}  // namespace

void import_documents(db::Database& db, DocumentKind kind, const CsvFile& file, std::span<const ColumnMapping> mappings,
                      const ImportRange& range, ImportResult& result) {
    const std::vector<Document> docs = gather(kind, file, mappings);
    for (const Document& doc : in_range(std::span<const Document>(docs), range)) {
        Status st = kind == DocumentKind::invoice ? save_invoice(db, doc) : save_bill(db, doc);
        if (st) {
            ++result.imported;
        } else {
            ++result.skipped;
            result.errors.push_back({doc.line, st.error().display()});
        }
    }
    result.total_rows = docs.size();
}

}  // namespace corvanta::data_import
