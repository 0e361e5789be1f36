#pragma once
// Invoices and customer payments. Invoices are created only through
// create_invoice_transaction; every save hands the stored invoice to its
// posting (invoice_posting.hpp), so rows, lines, stock movements, entries
// and tax rows commit or roll back together.
//
// A check that decides whether a write may happen (a status, a balance, a
// conversion mark) is read inside the write's own locked transaction, so
// overlapping calls cannot both pass it.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/sales.hpp"
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvanta::sales {

// customer, at least one line, each with a description and a quantity.
Status validate_invoice_lines(const Invoice& invoice);

// Line totals, subtotal, tax (after the invoice's discount), discount,
// total and balance, each to the cent; a line may be priced on another
// quantity than it shows (`priced_quantities`, by line); a line naming a
// rate (`rates`, by line, as `document_money::line_rates` reads them) is taxed at it.
void compute_invoice_totals(Invoice& invoice, std::span<const std::optional<double>> rates,
                            std::span<const std::optional<double>> priced_quantities = {});

// Checks, totals, number, row, lines, stock and ledger in one transaction.
// A new invoice has nothing paid; paid or partial arrive as sent, void is
// refused.
Result<Invoice> create_invoice_transaction(db::Database& db, Invoice invoice);

// Inside the caller's transaction: old stock back, row and lines
// replaced, new stock out, ledger in line.
Status update_invoice_record(db::Database& db, std::int64_t invoice_id, Invoice& invoice);

// Creates the invoice and marks the estimate converted.
Result<Invoice> convert_estimate_to_invoice(db::Database& db, Invoice invoice, std::int64_t estimate_id);

// The field checks of a save; the number only when `number_required`.
Status validate_invoice(const Invoice& invoice, bool number_required);

// After the whole day's turn to overdue (turn_overdue_piece, one piece
// after another).
Result<std::vector<InvoiceListItem>> list_invoices(db::Database& db, const InvoiceFilter& filter);
// The overdue invoices as of `today` (the local today) as the list shows
// them once its turn is done, whether it is or not: their count and the
// first `limit` of them in the list's order, each fallen due "overdue".
// Reads only.
Result<OverdueInvoices> overdue_invoices(db::Database& db, std::string_view today, std::int32_t limit);

// The invoices one piece of the day's turn takes at most: a piece holds the
// lock some tens of milliseconds.
inline constexpr std::int64_t kOverdueTurnPiece = 250;
// One piece of the day's turn as of `today`: the oldest `max_invoices` of
// the sent, viewed and partial invoices due before it turned overdue, with
// the open invoices' sums, in one transaction. The invoices it turned; 0
// when none was left to turn (found off the day totals, reading no
// invoice).
Result<std::int64_t> turn_overdue_piece(db::Database& db, std::string_view today,
                                        std::int64_t max_invoices = kOverdueTurnPiece);
// The whole turn, one piece after another, each under its own hold of the
// lock, so other commands run between them. A piece that fails ends it,
// leaving its invoices as stored; the next read tries again.
void turn_overdue(db::Database& db, std::string_view today);

// `time_entry_ids` are billed by the new invoice in its transaction: each
// must be billable, not another customer's and not billed yet, or the
// invoice is refused; the lines made from them are worth their minutes.
Result<Invoice> create_invoice(db::Database& db, const Invoice& invoice,
                               std::span<const std::int64_t> time_entry_ids = {});

// Keeps the stored amount paid and derives paid/partial/sent from it; a
// void invoice, or an update to void, is refused.
Result<Invoice> update_invoice(db::Database& db, Invoice invoice);

// The time entries it billed are unbilled. A paid invoice's refund is
// dated `refund_date`, the local today when none is given.
Status void_invoice(db::Database& db, std::int64_t id, const std::optional<std::string>& refund_date = std::nullopt);

// Refused for an issued, paid or void invoice; its time entries are unbilled.
Status delete_invoice(db::Database& db, std::int64_t id);

Result<Payment> record_payment(db::Database& db, Payment payment);

Result<std::vector<Payment>> list_invoice_payments(db::Database& db, std::int64_t invoice_id);

Result<std::vector<CustomerPayment>> list_customer_payments(db::Database& db, std::int64_t customer_id);

}  // namespace corvanta::sales
