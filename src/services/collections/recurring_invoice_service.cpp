// Recurring invoice templates, their storage and their generation.
#include "services/collections/recurring_invoice_service.hpp"

#include "core/dates.hpp"
#include "core/json_text.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/numbering.hpp"
#include "services/common/validators.hpp"
#include "services/company/settings_service.hpp"
#include "services/document_money/document_lines.hpp"
#include "services/email/document_email.hpp"
#include "services/ledger/journal.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/invoice_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace corvanta::collections {

namespace {

// Ends before any WHERE, so loading one template and picking the due ones each add their own
// condition. The inner join means a template is read only together with its customer's row.
const std::string kTemplateSelect = "SELECT " + db::column_list<RecurringInvoice>("r") + ", " +
                                    sales::kCustomerNameColumns +
                                    " FROM recurring_invoices r JOIN customers c ON c.id = r.customer_id";

// The closing "WHERE 1=1" lets each filter be appended as " AND ..." whether or not another one
// came before it.
const std::string kSummarySelect = "SELECT " + db::column_list<RecurringInvoiceSummary>("r") + ", " +
                                   sales::kCustomerNameColumns +
                                   " FROM recurring_invoices r JOIN customers c ON c.id = r.customer_id WHERE 1=1";

// The last run's date is generation's own write.
const db::WrittenColumns<RecurringInvoice> kRecurringInvoiceWritten({"id", "last_run_date", "created_at",
                                                                     "updated_at"});
// The insert and the update come from the same column set, so one record binds to both statements.
// The columns named above are left out of it, so editing a template does not touch its last run
// date.
const std::string kInsertTemplate = kRecurringInvoiceWritten.insert_into("recurring_invoices");
const std::string kUpdateTemplate =
    kRecurringInvoiceWritten.update_by_id("recurring_invoices", "updated_at = datetime('now')");

constexpr const char* kInterval = "Interval count must be at least 1";
constexpr const char* kIntervalTooLarge = "Interval is too large";

// Create and update both call this before they take the lock, so a refused schedule writes
// nothing. The dates are checked first because the steps further down compare and count from them.
Status validate_schedule(const RecurringInvoice& r) {
    TRY(common::validate_date(r.start_date, "Start date"));
    TRY(common::validate_optional_date(r.end_date, "End date"));
    // A next run that is no day never falls due: the template would bill nothing.
    TRY(common::validate_date(r.next_run_date, "Next run date", dates::kAnyYear));
    // Below 1 the next run date never moves on, so every run issues again.
    if (r.interval_count < 1) return fail(AppError::validation(kInterval));
    // Generation counts from its own day: the step must give a real date
    // from today and from the next run the template names, if later.
    std::string from = dates::local_today_iso();
    // Text comparison is enough here: "YYYY-MM-DD" sorts in calendar order. With today 2025-03-10
    // and a next run of 2030-01-01, the step is tried from 2030-01-01, the harder case for the
    // upper limit.
    if (r.next_run_date > from) from = r.next_run_date;
    // A monthly interval of 120000 is 10000 years, which passes year 9999 from any start, so
    // next_run_date gives none and the schedule is refused.
    if (!next_run_date(from, r.frequency, r.interval_count)) return fail(AppError::validation(kIntervalTooLarge));
    return {};
}

// The stored text is parsed anew for each preview and generation. Text that does not read as a
// template becomes a validation error carrying the parser's message, before an invoice is built or
// a date moved.
Result<InvoiceTemplate> read_template(const RecurringInvoice& r) {
    auto t = json::read_text<InvoiceTemplate>(r.template_data);
    if (!t) return fail(AppError::validation(fmt::format("Invalid template data: {}", t.error())));
    return std::move(*t);
}

// The template's tax rate as the lines may name it: none once the rate
// has been deleted (the invoice's lines must name a rate that exists).
Result<std::optional<std::int64_t>> stored_tax_rate(db::Database& db, const InvoiceTemplate& t) {
    // No rate named and a named rate that is gone both come back as an empty value. A caller that
    // must tell them apart compares the result with the template's tax_rate_id, as
    // generate_recurring_invoice does for its message.
    if (!t.tax_rate_id) return std::optional<std::int64_t>();
    auto g = db.lock();
    auto found = TRY(g->query_optional(
        "SELECT id FROM tax_rates WHERE id = ?1", [](const db::Row& row) { return row.get<std::int64_t>(0); },
        *t.tax_rate_id));
    return found;
}

// Lines, totals and dates of the invoice the template gives today. Each
// line names the template's rate and is taxed at it by the one rule of a
// document's money, as a hand-made line is.
Result<Invoice> build_invoice(db::Database& db, const RecurringInvoice& r, const InvoiceTemplate& t,
                              const CompanySettings& s, const std::string& today) {
    // Looked up once before the loop, so the lines all carry the same rate, or all carry none.
    const std::optional<std::int64_t> line_tax_rate = TRY(stored_tax_rate(db, t));
    Invoice inv;
    inv.customer_id = r.customer_id;
    inv.customer_name = r.customer_name;
    inv.invoice_date = today;
    const auto date = dates::read_iso(today);
    // Terms of 30 days turn an invoice of 2025-01-20 into one due 2025-02-19. If today cannot be
    // read as a date, the due date is the same text as the invoice date.
    inv.due_date = date ? dates::iso(dates::add_days(*date, s.default_payment_terms)) : today;
    inv.discount_percent = t.discount_percent;
    inv.notes = t.notes;
    inv.terms = t.terms;
    inv.footer = t.footer;
    // The company setting picks the status that is saved. The preview overwrites it with draft
    // afterwards.
    inv.status = s.auto_send_recurring_invoices ? InvoiceStatus::sent : InvoiceStatus::draft;
    // Lines are numbered from 0 in the order the template holds them.
    std::int32_t order = 0;
    for (const auto& l : t.line_items) {
        InvoiceLineItem line;
        line.product_id = l.product_id;
        line.service_id = l.service_id;
        line.description = l.description;
        line.quantity = l.quantity;
        line.unit_price = l.unit_price;
        line.tax_rate_id = line_tax_rate;
        line.line_order = order++;
        inv.line_items.push_back(std::move(line));
    }
    // This has to come last: the totals are worked out from the finished lines, their rates and
    // the discount percent set above.
    sales::compute_invoice_totals(inv, TRY(document_money::line_rates(db, inv)));
    return inv;
}

std::string customer_of(const RecurringInvoice& r) { return r.customer_name.value_or(""); }

// After the invoice is saved as sent: the customer must have an address
// for it to be mailed. The invoice stays issued whatever happens here.
void auto_send_generated_invoice(db::Database& db, const SessionKey& key, const RecurringInvoice& r,
                                 const Invoice& inv) {
    // Nothing in this function reaches the caller as an error. Each failure is printed with the
    // invoice number and ends the attempt, because the invoice has been committed by then.
    auto customer = sales::load_customer(db, r.customer_id);
    if (!customer) {
        fmt::print(stderr, "Recurring invoice {}: could not load customer to email: {}\n", inv.invoice_number,
                   customer.error().display());
        return;
    }
    const std::string email = customer->email.value_or("");
    // An address of blanks alone counts as none. A missing one has become an empty text above and
    // returns here too, so the later dereference of the customer's email has a value.
    if (email.find_first_not_of(" \t\r\n") == std::string::npos) {
        fmt::print(stderr, "Recurring invoice {}: customer has no email on file; issued but not sent\n",
                   inv.invoice_number);
        return;
    }
    SendEmailRequest request;
    request.entity_type = "invoice";
    request.entity_id = inv.id.value_or(0);
    request.recipient_email = *customer->email;  // as stored, untrimmed
    request.recipient_name = r.customer_name;
    request.attach_pdf = true;
    // The invoice is saved whatever the mail does; a failure is only told.
    auto sent = email::send_entity_email(db, key, request);
    // There are two ways to fail: the call itself returns an error, or it succeeds and reports an
    // unsuccessful send with a message. Both have to be checked, or the second would pass
    // unnoticed.
    if (!sent)
        fmt::print(stderr, "Recurring invoice {}: auto-send email failed: {}\n", inv.invoice_number,
                   sent.error().display());
    else if (!sent->success)
        fmt::print(stderr, "Recurring invoice {}: auto-send email failed: {}\n", inv.invoice_number, sent->message);
}

}  // namespace

// Create and update finish by calling this, so their callers get the row as the database holds it,
// with the customer's name and the columns those writes leave out.
Result<RecurringInvoice> load_recurring_invoice(db::Database& db, std::int64_t id) {
    static const std::string sql = kTemplateSelect + " WHERE r.id = ?1";
    auto g = db.lock();
    // Only a missing row is not-found; a read that fails is its own error.
    auto row = TRY(g->query_optional(sql, sales::read_with_customer_name<RecurringInvoice>, id));
    if (!row) return fail(db::not_found_error("Recurring invoice", id));
    return std::move(*row);
}

// A filter that is not set adds no condition, so an empty filter lists every template that has a
// customer row, inactive ones included.
Result<std::vector<RecurringInvoiceSummary>> list_recurring_invoices(db::Database& db,
                                                                     const RecurringInvoiceFilter& f) {
    sql::FilteredQuery q(kSummarySelect);
    if (f.customer_id) q.add(" AND r.customer_id = ?", *f.customer_id);
    // The unary plus keeps SQLite from using an index on is_active for this condition, which
    // leaves the choice of index to the other terms.
    if (auto active = sql::flag_param(f.is_active)) q.add(" AND +r.is_active = ?", *active);
    // Due is due on the local today.
    if (f.due_only.value_or(false)) q.add(" AND r.next_run_date <= ?", dates::local_today_iso());
    // The id settles templates that share a next run date, so the order stays the same from call
    // to call.
    q.append(" ORDER BY r.next_run_date, r.id");
    auto g = db.lock();
    return q.all(g.connection(), sales::read_with_customer_name<RecurringInvoiceSummary>);
}

Result<RecurringInvoice> create_recurring_invoice(db::Database& db, const RecurringInvoice& r) {
    TRY(validate_schedule(r));
    std::int64_t id;
    {
        // The new row id belongs to the connection, so it is read under the same lock as the
        // insert. Another insert in between would replace it.
        auto g = db.lock();
        TRY(kRecurringInvoiceWritten.execute(g.connection(), kInsertTemplate, r));
        id = g->last_insert_rowid();
    }
    return load_recurring_invoice(db, id);
}

// The next run date is among the columns written, so changing it here while a generation is under
// way makes that generation's guarded date update match no row and fail. An id without a row is
// reported as not found by the reload.
Result<RecurringInvoice> update_recurring_invoice(db::Database& db, const RecurringInvoice& r) {
    if (!r.id) return fail(AppError::validation("Recurring invoice ID required"));
    TRY(validate_schedule(r));
    {
        auto g = db.lock();
        TRY(kRecurringInvoiceWritten.execute(g.connection(), kUpdateTemplate, r, *r.id));
    }
    return load_recurring_invoice(db, *r.id);
}

// The number of deleted rows is not looked at, so an id that has no row also answers success.
Status delete_recurring_invoice(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    TRY(g->execute("DELETE FROM recurring_invoices WHERE id = ?1", id));
    return {};
}

// There are three outcomes to keep apart: a later date, none when the result would pass the last
// writable year, and `from` unchanged when it cannot be read or the count falls before the first
// year.
std::optional<std::string> next_run_date(const std::string& from, RecurringFrequency frequency, std::int32_t n) {
    using namespace std::chrono;
    const auto date = dates::read_iso(from);
    if (!date) return from;
    // Counted in 64 bits and held to the years a "YYYY-MM-DD" text writes.
    auto days_on = [&](long long step) -> std::optional<std::string> {
        // Every second week (weekly, interval 2) from 2025-01-31 adds 14 days and gives
        // 2025-02-14. The limits are tested on the day number, before a date is built from it.
        const long long day = dates::day_number(*date) + step * n;
        if (day > dates::kLastDay) return std::nullopt;
        if (day < dates::kFirstDay) return from;
        return dates::iso(dates::add_days(*date, step * n));
    };
    switch (frequency) {
        case RecurringFrequency::weekly:
            return days_on(7);
        case RecurringFrequency::biweekly:
            return days_on(14);
        case RecurringFrequency::monthly:
        case RecurringFrequency::quarterly:
        case RecurringFrequency::yearly:
            break;
    }
    // The LL factors keep the product in 64 bits, where 12 times a large 32-bit interval would
    // overflow. Quarterly with an interval of 2 gives 6 months.
    const long long months = frequency == RecurringFrequency::monthly     ? n
                             : frequency == RecurringFrequency::quarterly ? 3LL * n
                                                                          : 12LL * n;
    // Year and month become one running month count. Three months on from 2025-11 is 2025 * 12 +
    // 10 + 3 = 24313, which is year 2026 with remainder 1, so February 2026.
    const long long index = static_cast<int>(date->year()) * 12LL + (static_cast<unsigned>(date->month()) - 1) + months;
    // Rounds down for negative counts as well: index -1 gives year -1 and month 12. Plain division
    // would give year 0 and leave a negative remainder for the unsigned month.
    const long long y = index >= 0 ? index / 12 : (index - 11) / 12;
    if (y > dates::kAnyYear.last) return std::nullopt;
    if (y < dates::kAnyYear.first) return from;  // an interval below 0 can count back past the first year
    const unsigned month = static_cast<unsigned>(index - y * 12) + 1;
    // The cap holds in long months too, so 2025-03-30 goes to 2025-04-28. Days 1 to 28 exist in
    // every month, so no month length has to be looked up.
    const year_month_day next{year{static_cast<int>(y)}, std::chrono::month{month},
                              std::chrono::day{std::min(static_cast<unsigned>(date->day()), 28U)}};
    return next.ok() ? dates::iso(next) : from;
}

Result<Invoice> preview_recurring_invoice(db::Database& db, std::int64_t id, const std::string& today) {
    const RecurringInvoice r = TRY(load_recurring_invoice(db, id));
    const InvoiceTemplate t = TRY(read_template(r));
    const CompanySettings s = TRY(company::load_company_settings(db));
    Invoice inv = TRY(build_invoice(db, r, t, s, today));
    // The number is formatted from the counter as just read and is not reserved, so another
    // invoice may take it before this template is generated.
    inv.invoice_number = numbering::counted_number(s.invoice_prefix, s.next_invoice_number);
    inv.status = InvoiceStatus::draft;
    return inv;
}

// Reading the template, building the invoice and working out the next date come first, so their
// failures leave nothing to undo. Only then do the lock and the transaction start, and the mail
// waits until both are over.
Result<RecurringInvoiceRunResult> generate_recurring_invoice(db::Database& db, const SessionKey& key,
                                                             const RecurringInvoice& r, const std::string& today) {
    const InvoiceTemplate t = TRY(read_template(r));
    const CompanySettings s = TRY(company::load_company_settings(db));
    Invoice inv = TRY(build_invoice(db, r, t, s, today));
    // The first line can speak for all of them because they share one rate. A template without
    // lines gives no message.
    if (t.tax_rate_id && !inv.line_items.empty() && !inv.line_items.front().tax_rate_id)
        fmt::print(stderr, "Recurring invoice {}: tax rate {} no longer exists; invoice generated without tax\n",
                   r.id.value_or(0), *t.tax_rate_id);
    // A template stored before its interval was checked: refused, not
    // given a date that reads as due on every run.
    const auto next_date = next_run_date(today, r.frequency, r.interval_count);
    if (!next_date) return fail(AppError::validation(kIntervalTooLarge));
    const std::string& next = *next_date;
    if (!r.id) return fail(AppError::internal("Recurring invoice missing ID"));
    const std::int64_t id = *r.id;
    Invoice saved;
    {
        auto g = db.lock();
        // Suppose two runs both read a next run date of 2025-03-01. The first moves it to
        // 2025-04-01, the second then matches no row, and its error rolls back the invoice it has
        // just made.
        saved = TRY(db::with_transaction(g.connection(), [&]() -> Result<Invoice> {
            Invoice made = TRY(sales::create_invoice_transaction(db, std::move(inv)));
            // The dates as this generation read them: another run that got
            // there first has moved them, and this invoice must not stay.
            if (TRY(g->execute("UPDATE recurring_invoices SET last_run_date = ?1, next_run_date = ?2, "
                               "updated_at = datetime('now') WHERE id = ?3 AND next_run_date = ?4",
                               today, next, id, r.next_run_date)) != 1)
                return fail(
                    AppError::business_rule(fmt::format("Recurring invoice {} was just generated by another run", id)));
            return made;
        }));
    }
    if (!saved.id) return fail(AppError::internal("Created invoice missing ID"));
    // Runs after the commit and outside the lock's block, so a slow or failing mail neither undoes
    // the invoice nor keeps this function's lock.
    if (s.auto_send_recurring_invoices) auto_send_generated_invoice(db, key, r, saved);
    return RecurringInvoiceRunResult{id, *saved.id, saved.invoice_number, customer_of(r)};
}

// Neither the active flag, the due date nor the end date is checked on this path. Generating ahead
// of time also resets the schedule to count from today.
Result<RecurringInvoiceRunResult> generate_single_recurring_invoice(db::Database& db, const SessionKey& key,
                                                                    std::int64_t id, const std::string& today) {
    return generate_recurring_invoice(db, key, TRY(load_recurring_invoice(db, id)), today);
}

Result<std::vector<RecurringInvoiceRunResult>> process_recurring_invoices(db::Database& db, const SessionKey& key,
                                                                          const std::string& today) {
    // The end date is inclusive: a template ending 2025-06-30 is still picked on that day and no
    // longer on 2025-07-01.
    static const std::string sql = kTemplateSelect +
                                   " WHERE r.is_active = 1 AND r.next_run_date <= ?1 "
                                   "AND (r.end_date IS NULL OR r.end_date >= ?1) ORDER BY r.next_run_date, r.id";
    std::vector<RecurringInvoice> due;
    {
        auto g = db.lock();
        due = TRY(g->query_all(sql, sales::read_with_customer_name<RecurringInvoice>, today));
    }
    std::vector<RecurringInvoiceRunResult> out;
    // The list was read in one go, so each template is generated at most once per call, however
    // long it has been due. Each has its own transaction, so a failure leaves the invoices made
    // before it in place, and only successes are returned.
    for (const auto& r : due) {
        auto made = generate_recurring_invoice(db, key, r, today);
        if (made) out.push_back(std::move(*made));
        else
            fmt::print(stderr, "Failed to process recurring invoice {}: {}\n", r.id.value_or(0),
                       made.error().display());
    }
    return out;
}

}  // namespace corvanta::collections
