#pragma once
// What invoices and estimates share: the arithmetic of their lines and
// totals, the field checks of their lines, and the customer name their
// rows show.
#include "core/error.hpp"
#include "core/json_write.hpp"
#include "core/money.hpp"
#include "db/record_rows.hpp"
#include "services/common/validators.hpp"
#include "services/sales/customer_service.hpp"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvanta::sales::detail {

// The columns customer_name_from_row reads, under the names it reads them.
inline constexpr const char* kCustomerNameColumns =
    "c.company_name AS company_name, c.first_name AS first_name, c.last_name AS last_name";

// A row with its customer's name as every screen gives it.
template <typename Record>
Result<Record> read_with_customer_name(const db::Row& r) {
    Record out = TRY(db::read_record<Record>(r));
    out.customer_name = TRY(customer_name_from_row(r));
    return out;
}

// A figure the page computed (a line's tax): to the nearest cent, as any
// computed amount is; one out of range keeps its fault for the check.
inline Money to_the_cent(Money m) { return m.fault() == Money::Fault::fraction ? Money::from_cents(m.cents()) : m; }

// Each line's share of the document's tax once the document's discount is
// off: tax is owed on the price charged, so every taxed line's tax is scaled
// by what the discount leaves, rounded once, and the last taxed line takes
// what rounding left over, so the shares add up to the document's tax (the
// whole tax scaled and rounded once). The lines' own taxes stay as given.
template <typename Line>
std::vector<Money> discounted_line_taxes(const std::vector<Line>& lines, double discount_percent) {
    const double kept = 1.0 - discount_percent / 100.0;
    Money whole;
    std::size_t last = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Money tax = to_the_cent(lines[i].tax_amount);
        whole += tax;
        if (!tax.is_zero()) last = i;
    }
    std::vector<Money> shares(lines.size());
    if (last == lines.size()) return shares;
    Money given;
    for (std::size_t i = 0; i < last; ++i) {
        shares[i] = Money::round(to_the_cent(lines[i].tax_amount).units() * kept);
        given += shares[i];
    }
    shares[last] = Money::round(whole.units() * kept) - given;
    return shares;
}

// Line totals, subtotal, tax, discount and total of an invoice or an
// estimate. A line's net is its quantity times price less its discount,
// rounded once to the cent; its total adds its tax. A line may be priced on
// another quantity than the one it shows (`priced_quantities`, by line; a
// line billed from time shows the hours to the cent but is worth the
// minutes). The document's discount comes off the subtotal, rounded once,
// and off the tax (discounted_line_taxes). Sums are sums of cents.
template <typename Document>
void compute_document_totals(Document& doc, std::span<const std::optional<double>> priced_quantities = {}) {
    Money subtotal;
    for (std::size_t i = 0; i < doc.line_items.size(); ++i) {
        auto& line = doc.line_items[i];
        const double quantity =
            i < priced_quantities.size() && priced_quantities[i] ? *priced_quantities[i] : line.quantity;
        const double gross = quantity * line.unit_price;
        const Money net = Money::round((line.discount_percent / -100.0) * gross + gross);
        line.tax_amount = to_the_cent(line.tax_amount);
        line.line_total = net + line.tax_amount;
        subtotal += net;
    }
    Money tax;
    for (const Money share : discounted_line_taxes(doc.line_items, doc.discount_percent)) tax += share;
    doc.subtotal = subtotal;
    doc.tax_amount = tax;
    doc.discount_amount = Money::round(doc.discount_percent / 100.0 * doc.subtotal.units());
    doc.total = (doc.subtotal - doc.discount_amount) + doc.tax_amount;
}

// Each line, numbered from 1: a description, a quantity above zero, a
// price not below zero, a discount within 0 to 100, and amounts the books
// can hold.
template <typename Document>
Status validate_document_lines(const Document& doc) {
    int n = 0;
    for (const auto& line : doc.line_items) {
        ++n;
        TRY(common::validate_not_empty(line.description, fmt::format("Line item {} description", n)));
        TRY(common::validate_positive(line.quantity, fmt::format("Line item {} quantity", n)));
        TRY(common::validate_non_negative(line.unit_price, fmt::format("Line item {} unit price", n)));
        TRY(common::validate_percent(line.discount_percent, fmt::format("Line item {} discount percent", n)));
        TRY(common::validate_amount(line.quantity * line.unit_price, fmt::format("Line item {} amount", n)));
        TRY(common::validate_amount(to_the_cent(line.tax_amount), fmt::format("Line item {} tax", n)));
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
inline json::Value audit_number(Money v) { return json::Value(v.units()); }

}  // namespace corvanta::sales::detail
