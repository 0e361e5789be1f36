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

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvanta::document_money {

// A figure the page computed (a line's tax): to the nearest cent, as any
// computed amount is; one out of range keeps its fault for the check.
inline Money to_the_cent(Money m) { return m.fault() == Money::Fault::fraction ? Money::from_cents(m.cents()) : m; }

// The rate percentage each line is taxed at, by line: the rate it names, or
// for a taxed line naming none the company's default rate, which the sales-tax
// rows report it under (none without a default). A line naming a rate or a
// service the books do not have is refused by name, before the database's
// own check could answer for it.
template <typename Document>
Result<std::vector<std::optional<double>>> line_rates(db::Database& db, const Document& doc) {
    std::vector<std::optional<double>> rates;
    auto g = db.lock();
    const auto default_rate =
        TRY(g->query_optional("SELECT rate FROM tax_rates WHERE is_active = 1 AND is_default = 1 ORDER BY name LIMIT 1",
                              [](const db::Row& r) { return r.get<double>(0); }));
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
        } else if (!to_the_cent(line.tax_amount).is_zero()) {
            rate = default_rate;
        }
        rates.push_back(rate);
    }
    return rates;
}

// The tax of a line's net at a percentage rate, rounded once to the cent.
inline Money tax_at(Money net, double rate_percent) { return Money::round(net.units() * (rate_percent / 100.0)); }

// What each line charges once the document's discount is off, by line.
struct DiscountedShares {
    std::vector<Money> taxable;  // the line's share of the discounted amount
    std::vector<Money> tax;      // the tax owed on that share
};

// Tax is owed on the price charged. Each line's share of the discounted
// amount (subtotal less the document's discount) is its net scaled by what
// the discount leaves, rounded once; the last line takes what rounding left
// over, so the shares add up to the discounted amount. Without a discount the
// lines owe their own taxes. With one, the lines taxed at a rate owe it on
// their shares together, rounded once, each line owing what its share adds
// (the last of them the remainder), so that taxable x rate = tax to the cent
// for the lines of each rate. A line whose tax is not its rate's (typed by
// hand, no rate) has its tax scaled instead, the last such line taking the
// remainder of the scaled sum.
template <typename Line>
DiscountedShares discounted_shares(const std::vector<Line>& lines, double discount_percent,
                                   std::span<const std::optional<double>> rates) {
    const double kept = 1.0 - discount_percent / 100.0;
    const std::size_t n = lines.size();
    DiscountedShares out{std::vector<Money>(n), std::vector<Money>(n)};
    std::vector<Money> net(n);
    std::vector<bool> at_rate(n, false);
    Money subtotal, hand_taxed;
    std::size_t last = n, last_hand = n;
    for (std::size_t i = 0; i < n; ++i) {
        const Money tax = to_the_cent(lines[i].tax_amount);
        net[i] = lines[i].line_total - tax;
        subtotal += net[i];
        if (!net[i].is_zero()) last = i;
        at_rate[i] = i < rates.size() && rates[i] && tax_at(net[i], *rates[i]) == tax;
        if (!at_rate[i] && !tax.is_zero()) {
            hand_taxed += tax;
            last_hand = i;
        }
    }
    const Money discounted = subtotal - Money::round(discount_percent / 100.0 * subtotal.units());
    Money shared, hand_given;
    std::vector<std::pair<double, Money>> sold_at;  // each rate's shares so far
    for (std::size_t i = 0; i < n; ++i) {
        out.taxable[i] = i == last ? discounted - shared : Money::round(net[i].units() * kept);
        shared += out.taxable[i];
        const Money tax = to_the_cent(lines[i].tax_amount);
        if (discount_percent == 0) {
            out.tax[i] = tax;
        } else if (at_rate[i]) {
            auto so_far =
                std::find_if(sold_at.begin(), sold_at.end(), [&](const auto& r) { return r.first == *rates[i]; });
            if (so_far == sold_at.end()) so_far = sold_at.insert(sold_at.end(), {*rates[i], Money{}});
            const Money before = so_far->second;
            so_far->second += out.taxable[i];
            out.tax[i] = tax_at(so_far->second, *rates[i]) - tax_at(before, *rates[i]);
        } else if (i == last_hand) {
            out.tax[i] = Money::round(hand_taxed.units() * kept) - hand_given;
        } else {
            out.tax[i] = Money::round(tax.units() * kept);
            hand_given += out.tax[i];
        }
    }
    return out;
}

// Line totals, subtotal, tax, discount and total of an invoice or an
// estimate: the one rule of a document's money, which the page's preview
// follows too. A line's net is its quantity times price less its discount,
// rounded once to the cent; a line naming a rate (`rates`, by line, from
// line_rates) is taxed at it on that net, whatever tax it arrived with (a
// tax typed on a line naming none stands); its total adds its tax. A line may be priced on another quantity than the one
// it shows (`priced_quantities`, by line; a line billed from time shows the
// hours to the cent but is worth the minutes). The document's discount comes
// off the subtotal, rounded once, and the tax is what the lines' discounted
// shares owe (discounted_shares). Sums are sums of cents.
template <typename Document>
void compute_document_totals(Document& doc, std::span<const std::optional<double>> rates,
                             std::span<const std::optional<double>> priced_quantities = {}) {
    Money subtotal;
    for (std::size_t i = 0; i < doc.line_items.size(); ++i) {
        auto& line = doc.line_items[i];
        const double quantity =
            i < priced_quantities.size() && priced_quantities[i] ? *priced_quantities[i] : line.quantity;
        const double gross = quantity * line.unit_price;
        const Money net = Money::round((line.discount_percent / -100.0) * gross + gross);
        const bool at_rate = line.tax_rate_id && i < rates.size() && rates[i];
        line.tax_amount = at_rate ? tax_at(net, *rates[i]) : to_the_cent(line.tax_amount);
        line.line_total = net + line.tax_amount;
        subtotal += net;
    }
    Money tax;
    for (const Money share : discounted_shares(doc.line_items, doc.discount_percent, rates).tax) tax += share;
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
