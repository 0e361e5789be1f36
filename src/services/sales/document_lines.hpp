#pragma once
// What invoices and estimates share: the arithmetic of their lines and
// totals, the field checks of their lines, and the customer name their
// lists show.
#include "core/error.hpp"
#include "core/json_write.hpp"
#include "services/common/validators.hpp"
#include "core/money.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace corvanta::sales::detail {

// The list rows' customer name: the company name (an empty one counts),
// else first and last name, else the one part present, else "Unknown".
inline constexpr const char* kListCustomerName =
    "COALESCE(c.company_name, c.first_name || ' ' || c.last_name, c.first_name, c.last_name, 'Unknown')";

// A millionth-exact sum read back as a double: no rounding to the cent
// (a document keeps 97.204 when its lines say so).
inline double as_amount(const money::Sum& s) { return static_cast<double>(s.micros()) / 1e6; }

// Line totals, subtotal, tax, discount and total of an invoice or an
// estimate. A line's net is its quantity times price less its discount;
// its total adds the tax the page computed. The document's discount comes
// off the subtotal, not the tax.
template <typename Document>
void compute_document_totals(Document& doc) {
    money::Sum subtotal, tax;
    for (auto& line : doc.line_items) {
        double gross = line.quantity * line.unit_price;
        double net = (line.discount_percent / -100.0) * gross + gross;
        line.line_total = line.tax_amount + net;
        subtotal.add(net);
        tax.add(line.tax_amount);
    }
    doc.subtotal = as_amount(subtotal);
    doc.tax_amount = as_amount(tax);
    doc.discount_amount = doc.discount_percent / 100.0 * doc.subtotal;
    doc.total = (doc.subtotal - doc.discount_amount) + doc.tax_amount;
}

// Each line, numbered from 1: a description, a quantity above zero, a
// price not below zero, and amounts the books can hold.
template <typename Document>
Status validate_document_lines(const Document& doc) {
    int n = 0;
    for (const auto& line : doc.line_items) {
        ++n;
        TRY(common::validate_not_empty(line.description, fmt::format("Line item {} description", n)));
        TRY(common::validate_positive(line.quantity, fmt::format("Line item {} quantity", n)));
        TRY(common::validate_non_negative(line.unit_price, fmt::format("Line item {} unit price", n)));
        TRY(common::validate_amount(line.quantity * line.unit_price, fmt::format("Line item {} amount", n)));
        TRY(common::validate_amount(line.tax_amount, fmt::format("Line item {} tax", n)));
    }
    return {};
}

// The money fields as sent, before they are recomputed, and the discount.
template <typename Document>
Status validate_document_amounts(const Document& doc) {
    TRY(common::validate_non_negative(doc.subtotal, "Subtotal"));
    TRY(common::validate_non_negative(doc.tax_amount, "Tax amount"));
    TRY(common::validate_non_negative(doc.total, "Total"));
    return {};
}

// An audit value: a number, or null when it is not finite.
inline json::Value audit_number(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); }

}  // namespace corvanta::sales::detail
