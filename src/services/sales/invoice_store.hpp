#pragma once
// How invoices, their lines and their payment state are read and written.
// The caller decides when; invoice_service.hpp holds the rules.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/sales.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::sales {

// After the overdue refresh of that invoice; "Invoice {} not found" when
// there is no such invoice.
Result<Invoice> load_invoice(db::Database& db, std::int64_t id);

// The caller holds the lock.
Result<std::vector<InvoiceLineItem>> query_invoice_line_items(db::Connection& conn, std::int64_t invoice_id);

Result<std::vector<InvoiceLineItem>> list_invoice_line_items(db::Database& db, std::int64_t invoice_id);

Result<std::int64_t> count_invoice_payments(db::Database& db, std::int64_t invoice_id);

Result<std::int64_t> insert_invoice_line_item(db::Database& db, const InvoiceLineItem& line);

Status set_invoice_journal_entry(db::Database& db, std::int64_t invoice_id, std::int64_t entry_id);

Status clear_invoice_journal_entry(db::Database& db, std::int64_t invoice_id);

// What the invoice's payments add up to, in cents.
Result<Money> sum_invoice_payments(db::Database& db, std::int64_t invoice_id);

// amount_paid, balance_due and status; paid_at stamped when paid.
Status update_invoice_payment_status(db::Database& db, const Invoice& invoice);

}  // namespace corvanta::sales
