#pragma once
// What invoices and estimates share: the arithmetic of their lines and
// totals, and the field checks of their lines.
#include "core/error.hpp"
#include "core/json_write.hpp"
#include "core/money.hpp"
#include "db/connection.hpp"
#include "db/record_rows.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvanta::document_money {

// A figure the page computed (a line's tax): to the nearest cent, as any
// computed amount is; one out of range keeps its fault for the check.
inline Money to_the_cent(Money m) { return m.fault() == Money::Fault::fraction ? Money::from_cents(m.cents()) : m; }

// The rate percentage each line is taxed at, by line: the rate it names;
// none for a line whose tax stands as sent (typed by hand, naming no rate).
// A tax-exempt customer's line naming no rate is taxed at nothing: the
// customer's exemption is the line's "No tax", whatever tax it arrived
// with. A line naming a rate or a service the books do not have is refused
// by name, before the database's own check could answer for it.
template <typename Document>
Result<std::vector<std::optional<double>>> line_rates(db::Database& db, const Document& doc) {
    std::vector<std::optional<double>> rates;
    auto g = db.lock();
    const bool exempt =
        TRY(g->query_optional(
                "SELECT tax_exempt FROM customers WHERE id = ?1",
                [](const db::Row& r) { return r.get<std::optional<std::int64_t>>(0); }, doc.customer_id))
            .value_or(std::nullopt)
            .value_or(0) != 0;
    for (const auto& line : doc.line_items) {
        if (line.service_id) {
            const auto known = TRY(g->query_optional(
                "SELECT id FROM services WHERE id = ?1", [](const db::Row& r) { return r.get<std::int64_t>(0); },
                *line.service_id));
            if (!known) return fail(AppError::not_found(fmt::format("Service {} not found", *line.service_id)));
        }
        std::optional<double> rate;
        if (line.tax_rate_id) {
            rate = TRY(g->query_optional(
                "SELECT rate FROM tax_rates WHERE id = ?1", [](const db::Row& r) { return r.get<double>(0); },
                *line.tax_rate_id));
            if (!rate) return fail(AppError::not_found(fmt::format("Tax rate {} not found", *line.tax_rate_id)));
        } else if (exempt) {
            rate = 0.0;
        }
        rates.push_back(rate);
    }
    return rates;
}

// Saving a document unchanged changes none of its figures: a line sent as
// it was stored (same rate, quantity, price, discount and tax, under the
// same document discount) keeps the tax it was saved with, though its rate
// has changed since. A stored document whose line taxes do not add up to
// its tax was saved before lines kept their share of the discount, and is
// priced afresh.
template <typename Document>
void keep_saved_taxes(std::vector<std::optional<double>>& rates, const Document& doc, const Document& stored) {
    Money stored_lines;
    for (const auto& l : stored.line_items) stored_lines += l.tax_amount;
    if (stored_lines != stored.tax_amount || stored.discount_percent != doc.discount_percent) return;
    for (std::size_t i = 0; i < doc.line_items.size() && i < rates.size(); ++i) {
        const auto& line = doc.line_items[i];
        if (!line.id || !line.tax_rate_id) continue;  // a tax without a rate stands as sent anyway
        for (const auto& was : stored.line_items) {
            if (was.id != line.id) continue;
            if (was.tax_rate_id == line.tax_rate_id && was.quantity == line.quantity &&
                was.unit_price == line.unit_price && was.discount_percent == line.discount_percent &&
                was.tax_amount == to_the_cent(line.tax_amount))
                rates[i].reset();
            break;
        }
    }
}

// The tax of a line's net at a percentage rate, rounded once to the cent.
inline Money tax_at(Money net, double rate_percent) { return Money::round(net.units() * (rate_percent / 100.0)); }

// Each line's share of the discounted amount (subtotal less the document's
// discount, rounded once): its net scaled by what the discount leaves,
// rounded once, the last line with a net taking what rounding left over,
// so the shares add up to the discounted amount. Tax is owed on the price
// charged, so a line is taxed on its share.
inline std::vector<Money> shares_of(std::span<const Money> nets, double discount_percent) {
    const double kept = 1.0 - discount_percent / 100.0;
    Money subtotal;
    std::size_t last = nets.size();
    for (std::size_t i = 0; i < nets.size(); ++i) {
        subtotal += nets[i];
        if (!nets[i].is_zero()) last = i;
    }
    const Money discounted = subtotal - Money::round(discount_percent / 100.0 * subtotal.units());
    std::vector<Money> out(nets.size());
    Money shared;
    for (std::size_t i = 0; i < nets.size(); ++i) {
        out[i] = i == last ? discounted - shared : Money::round(nets[i].units() * kept);
        shared += out[i];
    }
    return out;
}

// What each line of a stored document charges once its discount is off.
struct DiscountedShares {
    std::vector<Money> taxable;  // the line's share of the discounted amount
    std::vector<Money> tax;      // the tax it owes: its own, kept after its share of the discount
};

template <typename Line>
DiscountedShares discounted_shares(const std::vector<Line>& lines, double discount_percent) {
    std::vector<Money> nets, taxes;
    for (const auto& l : lines) {
        taxes.push_back(to_the_cent(l.tax_amount));
        nets.push_back(l.line_total - taxes.back());
    }
    return {shares_of(nets, discount_percent), std::move(taxes)};
}

// Line totals, subtotal, tax, discount and total of an invoice or an
// estimate: the one rule of a document's money, which the page's preview
// follows too. A line's net is its quantity times price less its discount,
// rounded once to the cent; it may be priced on another quantity than the
// one it shows (`priced_quantities`, by line; a line billed from time shows
// the hours to the cent but is worth the minutes). The document's discount
// comes off the subtotal, rounded once. A line with a rate (`rates`, by
// line, from line_rates) is taxed at it on its share of the discounted
// amount, rounded once, whatever tax it arrived with; a line without one
// keeps its tax as sent. So one rule rounds every line alone, with a
// discount or without, and the lines' taxes add up to the document's. A
// line's total is its net and its tax. Sums are sums of cents.
template <typename Document>
void compute_document_totals(Document& doc, std::span<const std::optional<double>> rates,
                             std::span<const std::optional<double>> priced_quantities = {}) {
    std::vector<Money> nets;
    Money subtotal;
    for (std::size_t i = 0; i < doc.line_items.size(); ++i) {
        const auto& line = doc.line_items[i];
        const double quantity =
            i < priced_quantities.size() && priced_quantities[i] ? *priced_quantities[i] : line.quantity;
        const double gross = quantity * line.unit_price;
        nets.push_back(Money::round((line.discount_percent / -100.0) * gross + gross));
        subtotal += nets.back();
    }
    const std::vector<Money> shares = shares_of(nets, doc.discount_percent);
    Money tax;
    for (std::size_t i = 0; i < doc.line_items.size(); ++i) {
        auto& line = doc.line_items[i];
        const bool at_rate = i < rates.size() && rates[i];
        line.tax_amount = at_rate ? tax_at(shares[i], *rates[i]) : to_the_cent(line.tax_amount);
        line.line_total = nets[i] + line.tax_amount;
        tax += line.tax_amount;
    }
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

}  // namespace corvanta::document_money
