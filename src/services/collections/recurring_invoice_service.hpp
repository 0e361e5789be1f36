#pragma once
// Recurring invoice templates and the invoices made from them. A
// generation saves the invoice and moves the template's dates in one
// transaction, and the date update carries the next run date it read, so
// a template gives one invoice per due date however many runs race for it.
// `today` is the local calendar date, "YYYY-MM-DD".
#include "core/error.hpp"
#include "core/states.hpp"
#include "db/connection.hpp"
#include "models/collections.hpp"
#include "models/sales.hpp"
#include "models/settings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::collections {

// "Recurring invoice {} not found" for every failure.
Result<RecurringInvoice> load_recurring_invoice(db::Database& db, std::int64_t id);
Result<std::vector<RecurringInvoiceSummary>> list_recurring_invoices(db::Database& db,
                                                                     const RecurringInvoiceFilter& filter);
Result<RecurringInvoice> create_recurring_invoice(db::Database& db, const RecurringInvoice& r);
Result<RecurringInvoice> update_recurring_invoice(db::Database& db, const RecurringInvoice& r);
Status delete_recurring_invoice(db::Database& db, std::int64_t id);

// The date after an invoice dated `from`: days or months on, the day of a
// month capped at 28; none when it would fall past 9999-12-31.
std::optional<std::string> next_run_date(const std::string& from, RecurringFrequency frequency,
                                         std::int32_t interval_count);

// The invoice the template gives today, numbered as the settings stand;
// nothing written.
Result<Invoice> preview_recurring_invoice(db::Database& db, std::int64_t id, const std::string& today);
// One invoice from the template, whatever its state; issued (and posted)
// and e-mailed with its PDF when the company issues recurring invoices at
// once. The session key serves only that e-mail (the SMTP password).
Result<RecurringInvoiceRunResult> generate_recurring_invoice(db::Database& db, const SessionKey& key,
                                                             const RecurringInvoice& r, const std::string& today);
Result<RecurringInvoiceRunResult> generate_single_recurring_invoice(db::Database& db, const SessionKey& key,
                                                                    std::int64_t id, const std::string& today);
// Every active template due by the database's UTC date and not past its
// end, earliest first; a template that fails is written to standard error
// and left due.
Result<std::vector<RecurringInvoiceRunResult>> process_recurring_invoices(db::Database& db, const SessionKey& key,
                                                                          const std::string& today);

}  // namespace corvanta::collections
