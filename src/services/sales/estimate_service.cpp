// Estimates: priced offers that post nothing and move no stock until they
// are converted into an invoice.
#include "services/sales/estimate_service.hpp"

#include "core/dates.hpp"
#include "core/utf8.hpp"
#include "db/audit.hpp"
#include "db/document_status.hpp"
#include "db/load.hpp"
#include "db/paging.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/audit_text.hpp"
#include "services/common/numbering.hpp"
#include "services/common/referenced_rows.hpp"
#include "services/common/validators.hpp"
#include "services/document_money/document_lines.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/document_pages.hpp"
#include "services/sales/document_search.hpp"
#include "services/sales/invoice_service.hpp"

#include <fmt/format.h>

#include <chrono>

namespace corvanta::sales {

namespace {

// The column list comes from the Estimate record, so the select follows the record when a field is
// added. The id is ?1, which load_estimate also passes to the lines' query.
const std::string kEstimateById = "SELECT " + db::column_list<Estimate>() + " FROM estimates WHERE id = ?1";
// The id breaks ties, so lines sharing a line_order still come back in the same order on each
// read.
const std::string kLinesOfEstimate = "SELECT " + db::column_list<EstimateLineItem>() +
                                     " FROM estimate_line_items WHERE estimate_id = ?1 ORDER BY line_order, id";

// A save writes the offer's own fields; the conversion mark is the
// conversion's to set.
const db::WrittenColumns<Estimate> kEstimateWritten({"id", "converted_to_invoice_id", "converted_at", "created_at",
                                                     "updated_at"});
const std::string kInsertEstimate = kEstimateWritten.insert_into("estimates");
// Columns left out of kEstimateWritten keep their stored values, so an ordinary save cannot clear
// a conversion mark. updated_at is set by the database rather than taken from the record.
const std::string kUpdateEstimate = kEstimateWritten.update_by_id("estimates", "updated_at = datetime('now')");
// Only the id is left out, so estimate_id is written from the record and has to be set before the
// insert.
const db::WrittenColumns<EstimateLineItem> kEstimateLineItemWritten({"id"});
const std::string kInsertEstimateLineItem = kEstimateLineItemWritten.insert_into("estimate_line_items");

// Drafts and sent offers lapse the day after their expiry date, on the
// user's calendar: the local today is the parameter `today`.
std::string expiry_condition(const char* today) {
    // `today` is spliced in as a placeholder such as "?2", so pass a placeholder here and bind the
    // date beside it. Dates compare as text, which works for YYYY-MM-DD: an expiry of 2024-05-31
    // holds through that day and lapses on 2024-06-01. The test for '' is needed because empty
    // text sorts before every date and would lapse at once.
    return fmt::format("{} AND expiry_date IS NOT NULL AND expiry_date <> '' AND expiry_date < {}",
                       document_status::kLapses.of("status"), today);
}

const detail::DocumentSearch kEstimateSearch{"estimates", "estimate_number_search", "estimate_number"};

// The left join keeps an estimate whose customer row is absent. The count reads estimates without
// the join, and reading a page from the list's far end relies on both seeing the same number of
// rows.
const detail::DocumentList kEstimateList{
    fmt::format("SELECT e.id, e.estimate_number, e.customer_id, {}, e.estimate_date, e.expiry_date, "
                "e.status, e.total FROM estimates e LEFT JOIN customers c ON c.id = e.customer_id WHERE 1=1",
                kCustomerNameColumns),
    "SELECT COUNT(*) FROM estimates e", "e", "estimate_date", "estimate_number"};

// "Draft", "Sent", ...: the status as the audit rows name it.
std::string status_name(EstimateStatus s) {
    std::string t(enum_text(s));
    // Shifts one ASCII letter, 'd' (100) - 97 + 65 = 'D' (68), so it holds only while the enum
    // texts start with a lowercase letter.
    if (!t.empty()) t[0] = static_cast<char>(t[0] - 'a' + 'A');
    return t;
}

// Holds only the number and the status, so an edit that changes just lines or amounts gives the
// same old and new values.
std::string audit_values(const Estimate& e) {
    json::Value v = json::Value::object();
    v["estimate_number"] = e.estimate_number;
    v["status"] = status_name(e.status);
    return audit::text(v);
}

std::string status_audit(EstimateStatus s) {
    json::Value v = json::Value::object();
    v["status"] = status_name(s);
    return audit::text(v);
}

// Overwrites whatever parent id the lines arrived with, and stops at the first line that fails.
Status insert_lines(db::Database& db, std::int64_t estimate_id, std::vector<EstimateLineItem>& lines) {
    for (auto& line : lines) {
        line.estimate_id = estimate_id;
        TRY(insert_estimate_line_item(db, line));
    }
    return {};
}

// A blank expiry date is no expiry.
void drop_blank_expiry(Estimate& e) {
    // Both saves run this before validation, so a blank is stored as null instead of as blank
    // text.
    if (e.expiry_date && utf8::is_blank(*e.expiry_date)) e.expiry_date.reset();
}

// Today and `days` later on the local calendar, "YYYY-MM-DD".
Result<std::pair<std::string, std::string>> local_dates(std::int64_t days) {
    const dates::Date today = dates::local_today();
    // Counted in 64 bits: terms an old file holds must not wrap round.
    const std::int64_t due_day = dates::day_number(today) + days;
    using namespace std::chrono;
    // The range is tested on day numbers, before the conversion back to a date. The message spells
    // out its bounds by hand, so change it together with kDateYears.
    if (due_day < dates::day_number(year{common::kDateYears.first} / 1 / 1) ||
        due_day > dates::day_number(year{common::kDateYears.last} / 12 / 31))
        return fail(AppError::validation("Due date must be between 1900-01-01 and 2100-12-31"));
    return std::pair{dates::iso(today), dates::iso(dates::date_of_day(due_day))};
}

// The amounts are copied as the estimate holds them, and the invoice number is left for the saving
// side. With nothing paid yet, the balance due equals the total.
Invoice invoice_of(const Estimate& e, std::string invoice_date, std::string due_date) {
    Invoice inv;
    inv.customer_id = e.customer_id;
    // This link is what delete_estimate counts when it refuses to delete a converted estimate.
    inv.estimate_id = e.id;
    inv.invoice_date = std::move(invoice_date);
    inv.due_date = std::move(due_date);
    inv.status = InvoiceStatus::draft;
    inv.subtotal = e.subtotal;
    inv.tax_amount = e.tax_amount;
    inv.discount_amount = e.discount_amount;
    inv.discount_percent = e.discount_percent;
    inv.total = e.total;
    inv.balance_due = e.total;
    inv.notes = e.notes;
    inv.terms = e.terms;
    inv.footer = e.footer;
    for (const auto& l : e.line_items) inv.line_items.push_back(invoice_line_of(l));
    return inv;
}

// Both line records carry the same fields under the same names.
template <typename To, typename From>
To same_line(const From& l) {
    // The id and the parent id are not copied, so the result is a new line until its document is
    // saved. A field added to both line records must be added here too, or conversion drops it
    // silently.
    To out;
    out.product_id = l.product_id;
    out.service_id = l.service_id;
    out.tax_rate_id = l.tax_rate_id;
    out.line_order = l.line_order;
    out.description = l.description;
    out.quantity = l.quantity;
    out.unit_price = l.unit_price;
    out.discount_percent = l.discount_percent;
    out.tax_amount = l.tax_amount;
    out.line_total = l.line_total;
    return out;
}

}  // namespace

// The expiry update runs before the select, under one lock, so the status returned already
// reflects today's date.
Result<Estimate> load_estimate(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // A failed refresh leaves the status as stored; the read still answers.
    (void)g->execute("UPDATE estimates SET status = 'expired', updated_at = datetime('now') WHERE id = ?1 AND " +
                         expiry_condition("?2"),
                     id, dates::local_today_iso());
    Estimate e = TRY(db::load_or_not_found<Estimate>(g.connection(), kEstimateById, "Estimate", id));
    e.line_items = TRY(g->query_all(kLinesOfEstimate, db::read_record<EstimateLineItem>, id));
    return e;
}

Result<std::int64_t> insert_estimate_line_item(db::Database& db, const EstimateLineItem& l) {
    // Callers such as create_estimate already hold the lock when they get here, so db.lock() has
    // to allow nesting on one thread. Holding it also keeps another insert from changing the row
    // id read below.
    auto g = db.lock();
    TRY(kEstimateLineItemWritten.execute(g.connection(), kInsertEstimateLineItem, l));
    return g->last_insert_rowid();
}

// Checks the figures as sent, before the totals are recomputed, and the first failure decides the
// message. Creation passes false for `number_required` because a blank number is filled in later.
Status validate_estimate(const Estimate& e, bool number_required) {
    if (number_required) TRY(common::validate_not_empty(e.estimate_number, "Estimate number"));
    TRY(common::validate_date(e.estimate_date, "Estimate date"));
    TRY(common::validate_optional_date(e.expiry_date, "Expiry date"));
    TRY(document_money::validate_document_amounts(e));
    TRY(common::validate_non_negative(e.discount_amount, "Discount amount"));
    TRY(common::validate_percent(e.discount_percent, "Discount percent"));
    TRY(document_money::validate_document_lines(e));
    if (e.line_items.empty()) return fail(AppError::validation("Estimate must have at least one line item").as_bare());
    return {};
}

// Looks only at the customer id, where 0 stands for none chosen. Whether that customer exists is
// not tested here.
Status validate_estimate_lines(const Estimate& e) {
    if (e.customer_id == 0) return fail(AppError::validation("Customer is required"));
    return {};
}

// Changes the estimate in place, so callers check the new total afterwards; the earlier validation
// saw only the figures as sent.
void compute_estimate_totals(Estimate& e, std::span<const std::optional<double>> rates) {
    document_money::compute_document_totals(e, rates);
}

InvoiceLineItem invoice_line_of(const EstimateLineItem& l) { return same_line<InvoiceLineItem>(l); }
EstimateLineItem estimate_line_of(const InvoiceLineItem& l) { return same_line<EstimateLineItem>(l); }

// The expiry refresh covers the whole table and comes before the query, so a status filter sees
// estimates that lapsed today.
Result<std::vector<EstimateListItem>> list_estimates(db::Database& db, const EstimateFilter& f) {
    const db::PageWindow window = db::page_window(f.page, f.per_page, db::kListPages);
    const auto pattern = TRY(common::search_pattern(f.search));
    auto g = db.lock();
    // A failed refresh leaves the statuses as stored; the list still answers.
    (void)g->execute("UPDATE estimates SET status = 'expired', updated_at = datetime('now') WHERE " +
                         expiry_condition("?1"),
                     dates::local_today_iso());
    // The false is overdue_only, so this list does not add that condition.
    detail::DocumentFilter filter{f.status, f.customer_id, f.date_from, f.date_to, false, pattern, std::nullopt};
    // Stays empty when there is no pattern, when the pattern is too short for trigrams or when
    // over 1000 documents match. The LIKE condition then does the filtering alone.
    filter.candidates = TRY(detail::search_candidates(g.connection(), kEstimateSearch, pattern));
    return detail::document_page(g.connection(), kEstimateList, filter, window,
                                 read_with_customer_name<EstimateListItem>);
}

Result<Estimate> create_estimate(db::Database& db, Estimate e) {
    drop_blank_expiry(e);
    TRY(validate_estimate(e, false));
    TRY(validate_estimate_lines(e));
    compute_estimate_totals(e, TRY(document_money::line_rates(db, e)));
    TRY(common::validate_amount(e.total, "Total"));
    TRY(db::audited(db, "estimates", "INSERT", [&]() -> Result<db::AuditRow> {
        // The number is drawn after the checks have passed, so a rejected estimate does not use
        // one up. A number the caller supplied is kept.
        if (e.estimate_number.empty())
            e.estimate_number = TRY(numbering::next_document_number(db, numbering::DocumentKind::estimate));
        auto g = db.lock();
        TRY(kEstimateWritten.execute(g.connection(), kInsertEstimate, e));
        // Must be read before insert_lines, whose own inserts change the last row id.
        e.id = g->last_insert_rowid();
        TRY(insert_lines(db, *e.id, e.line_items));
        return db::AuditRow{*e.id, std::nullopt, audit_values(e)};
    }));
    return e;
}

Result<Estimate> update_estimate(db::Database& db, Estimate e) {
    drop_blank_expiry(e);
    TRY(validate_estimate(e, true));
    TRY(validate_estimate_lines(e));
    TRY(db::require_id(e.id, "Estimate"));
    const std::int64_t id = *e.id;
    TRY(db::audited(db, "estimates", "UPDATE", [&]() -> Result<db::AuditRow> {
        // Read before any write, for the saved taxes, the conversion mark and the old audit value.
        // A failed load does not stop the update here; those three steps are skipped or left null.
        auto before = load_estimate(db, id);
        auto rates = TRY(document_money::line_rates(db, e));
        // Has to come before the totals, which are computed from these rates.
        if (before) document_money::keep_saved_taxes(rates, e, *before);
        compute_estimate_totals(e, rates);
        TRY(common::validate_amount(e.total, "Total"));
        auto g = db.lock();
        TRY(kEstimateWritten.execute(g.connection(), kUpdateEstimate, e, id));
        // Lines are replaced as a set, which also drops those the user removed. Line ids therefore
        // change with each save, so nothing should hold on to them.
        TRY(g->execute("DELETE FROM estimate_line_items WHERE estimate_id = ?1", id));
        TRY(insert_lines(db, id, e.line_items));
        // The update statement leaves both mark columns alone; this only makes the returned record
        // agree with the stored row.
        if (before) {
            // The conversion mark stays whatever the page sent.
            e.converted_to_invoice_id = before->converted_to_invoice_id;
            e.converted_at = before->converted_at;
        }
        return db::AuditRow{id, before ? std::optional<std::string>(audit_values(*before)) : std::nullopt,
                            audit_values(e)};
    }));
    return e;
}

Status delete_estimate(db::Database& db, std::int64_t id) {
    TRY(db::audited(db, "estimates", "DELETE", [&]() -> Result<db::AuditRow> {
        // Loaded first because the audit row needs the old values after the estimate is gone.
        auto before = load_estimate(db, id);
        // The refusal rests on invoices that point to this estimate, not on its status or
        // conversion mark.
        TRY(references::delete_unless_referenced(db, "SELECT COUNT(*) FROM invoices WHERE estimate_id = ?1",
                                                 "DELETE FROM estimates WHERE id = ?1", id,
                                                 "Cannot delete an estimate that has been converted to an invoice."));
        return db::AuditRow{id, before ? std::optional<std::string>(audit_values(*before)) : std::nullopt,
                            std::nullopt};
    }));
    return {};
}

Result<Invoice> convert_to_invoice(db::Database& db, std::int64_t estimate_id) {
    Invoice saved;
    TRY(db::audited(db, "estimates", "UPDATE", [&]() -> Result<db::AuditRow> {
        // Checked under the lock, on the mark rather than the status: an
        // update can set a converted estimate back to draft, and a second
        // conversion would bill the customer twice.
        Estimate e = TRY(load_estimate(db, estimate_id));
        // Tested ahead of the mark, so an estimate that is both void and converted is reported as
        // void.
        if (e.status == EstimateStatus::void_)
            return fail(AppError::business_rule(fmt::format("Estimate {} is void", e.estimate_number)));
        if (e.converted_to_invoice_id)
            return fail(AppError::business_rule(fmt::format("Estimate {} is already converted", e.estimate_number)));
        Customer customer = TRY(load_customer(db, e.customer_id));
        // Only missing terms fall back to 30 days: an estimate converted on 2024-03-01 is then due
        // 2024-03-31. Terms of 0 are kept and make the invoice due the same day.
        auto [today, due] = TRY(local_dates(customer.payment_terms.value_or(30)));
        saved = TRY(convert_estimate_to_invoice(db, invoice_of(e, today, due), estimate_id));
        // e was loaded before the conversion, so it still holds the old status for the audit row.
        return db::AuditRow{estimate_id, status_audit(e.status), status_audit(EstimateStatus::converted)};
    }));
    return saved;
}

}  // namespace corvanta::sales
