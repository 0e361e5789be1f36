#pragma once
// Estimates: checks, totals, storage, and their conversion into invoices.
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

// After the expiry refresh of that estimate; "Estimate {} not found".
Result<Estimate> load_estimate(db::Database& db, std::int64_t id);

Result<std::int64_t> insert_estimate_line_item(db::Database& db, const EstimateLineItem& line);

Status validate_estimate(const Estimate& estimate, bool number_required);

Status validate_estimate_lines(const Estimate& estimate);

void compute_estimate_totals(Estimate& estimate, std::span<const std::optional<double>> rates);

// The same line on the other kind of document (ids and parent cleared).
InvoiceLineItem invoice_line_of(const EstimateLineItem& line);

EstimateLineItem estimate_line_of(const InvoiceLineItem& line);

Result<std::vector<EstimateListItem>> list_estimates(db::Database& db, const EstimateFilter& filter);

Result<Estimate> create_estimate(db::Database& db, Estimate estimate);

Result<Estimate> update_estimate(db::Database& db, Estimate estimate);

Status delete_estimate(db::Database& db, std::int64_t id);

// A draft invoice of the estimate's lines, dated today (local) and due
// after the customer's terms; refused for a void or converted estimate.
Result<Invoice> convert_to_invoice(db::Database& db, std::int64_t estimate_id);

}  // namespace corvanta::sales
