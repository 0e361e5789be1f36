#pragma once
// The ledger side of sales: an invoice's sales entry and sales-tax rows
// kept in step with the stored invoice, customer payments, voids and
// deletes. Every operation runs inside the caller's transaction (joining
// it, or opening one in autocommit mode) under the re-entrant lock.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/sales.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanta::sales {

// The ledger, the stock and the sales tax rows brought in line with the
// stored invoice. Issued invoices (sent, viewed, partial, paid, overdue)
// have a sales entry that books their date, total, net revenue and tax;
// drafts and void ones have none unless payments rest on it. An entry that
// no longer fits is reversed and, while the invoice is issued, posted anew.
// The sales tax per jurisdiction is rewritten from the lines while the
// invoice has a sales entry, none otherwise; a taxed line without a rate
// takes the first default rate, written into the line. Gives the id of an
// entry it posted.
Result<std::optional<std::int64_t>> sync_invoice_books(db::Database& db, std::int64_t invoice_id);
// Records the payment on the invoice as the caller loaded it (inside its
// transaction): a draft is first issued; then the payment row, the paid
// amount, balance and status (updated in `invoice`) and the payment's
// entry. No checks of the amount: record_payment makes them.
Result<std::int64_t> post_invoice_payment(db::Database& db, Invoice& invoice, const Payment& payment);
// Stock back, the sales entry reversed, what was paid refunded on
// `refund_date` through the cash accounts its payments came in by, the tax
// rows gone, and the invoice void with nothing paid or due. A refund date
// before the invoice date is refused.
Status post_invoice_void(db::Database& db, std::int64_t invoice_id, const Invoice& invoice,
                         std::string_view refund_date);
// Stock back and the row deleted (its lines cascade).
Status delete_invoice_and_restock(db::Database& db, std::int64_t invoice_id);

// One row of sales tax collected; gives its id.
Result<std::int64_t> insert_sales_tax_collected(db::Database& db, const SalesTaxCollected& row);

}  // namespace corvanta::sales
