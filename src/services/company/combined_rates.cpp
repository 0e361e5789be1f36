/*
 * Keeps the links between combined tax rates and their components in tax_rate_components, and
 * divides a line's tax by them. Writing a rate's links checks them, replaces them and then
 * recomputes the stored percentage, so other code can read tax_rates.rate without summing. A later
 * change to a component must be followed by a refresh, since the stored sum does not follow by
 * itself. For reporting, the parts read from the database are handed to the split, which touches
 * no database and relies on their order.
 */
#include "services/company/combined_rates.hpp"

#include "db/transaction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace corvanta::company {

namespace {

// A sum of percentages kept to the millionth, as typed rates are.
const char* const kRefreshCombined =
    "UPDATE tax_rates SET rate = (SELECT ROUND(SUM(c.rate), 6) FROM tax_rate_components k JOIN tax_rates c"
    " ON c.id = k.component_rate_id WHERE k.combined_rate_id = tax_rates.id), jurisdiction_id = NULL,"
    " updated_at = datetime('now') WHERE id IN (SELECT combined_rate_id FROM tax_rate_components WHERE "
    "component_rate_id = ?1)";

// What the checks need to know of a proposed component; `combined` is true when the rate has
// component rows of its own.
struct Component {
    std::string name;
    std::optional<std::int64_t> jurisdiction_id;
    bool combined = false;
};

}  // namespace

Result<std::map<std::int64_t, std::vector<RatePart>>> rate_parts(db::Database& db) {
    auto g = db.lock();
    std::map<std::int64_t, std::vector<RatePart>> out;
    // Rates with components are excluded here and come from the second query, so no rate gets
    // parts from both.
    const auto simple = TRY(g->query_all(
        "SELECT id, jurisdiction_id, rate FROM tax_rates WHERE is_active = 1 AND jurisdiction_id IS NOT NULL AND id"
        " NOT IN (SELECT combined_rate_id FROM tax_rate_components)",
        [](const db::Row& r) -> Result<std::pair<std::int64_t, RatePart>> {
            return std::pair{TRY(r.get<std::int64_t>(0)), RatePart{TRY(r.get<std::int64_t>(1)), TRY(r.get<double>(2))}};
        }));
    for (const auto& [id, part] : simple) out[id].push_back(part);
    // Only the combined rate has to be active: an inactive component still counts here, as it does
    // in the stored sum. The position order decides which part comes last and takes the rounding
    // remainder in split_tax.
    const auto components = TRY(g->query_all(
        "SELECT k.combined_rate_id, c.jurisdiction_id, c.rate FROM tax_rate_components k JOIN tax_rates c"
        " ON c.id = k.component_rate_id JOIN tax_rates t ON t.id = k.combined_rate_id WHERE t.is_active = 1"
        " AND c.jurisdiction_id IS NOT NULL ORDER BY k.combined_rate_id, k.position",
        [](const db::Row& r) -> Result<std::pair<std::int64_t, RatePart>> {
            return std::pair{TRY(r.get<std::int64_t>(0)), RatePart{TRY(r.get<std::int64_t>(1)), TRY(r.get<double>(2))}};
        }));
    for (const auto& [id, part] : components) out[id].push_back(part);
    return out;
}

std::vector<Money> split_tax(Money tax, Money taxable, std::span<const RatePart> parts) {
    std::vector<Money> out(parts.size());
    if (parts.empty()) return out;
    double total = 0;
    for (const auto& p : parts) total += p.percent;
    // Tells a computed tax from a typed one. With parts of 2.9 and 4.81 on 100.00, a tax of 7.71
    // matches and the first part gets 2.90; a typed 10.00 does not, so the first part gets 10.00 *
    // 2.9 / 7.71, or 3.76, and the last 6.24.
    const bool at_rate = Money::round(taxable.units() * (total / 100.0)) == tax;
    Money given;
    // Stops before the last part. When the percentages sum to zero these parts get nothing and the
    // last one takes the whole tax.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        out[i] = at_rate     ? Money::round(taxable.units() * (parts[i].percent / 100.0))
                 : total > 0 ? Money::round(tax.units() * (parts[i].percent / total))
                             : Money{};
        given += out[i];
    }
    // Subtracting instead of rounding again keeps the sum exact. Rounding to cents, 1.50 at 2.9
    // and 4.81 is taxed 0.12: the first part gets 0.04 and the last 0.08, though 4.81 % alone
    // would round to 0.07.
    out.back() = tax - given;
    return out;
}

Status write_rate_components(db::Database& db, std::int64_t rate_id,
                             const std::optional<std::vector<std::int64_t>>& component_ids) {
    // Absent and empty differ: absent leaves the links untouched, while an empty list skips the
    // checks and deletes them, leaving the rate's percentage and jurisdiction as they are.
    if (!component_ids) return {};
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        const auto& ids = *component_ids;
        if (!ids.empty()) {
            if (ids.size() < 2) return fail(AppError::validation("A combined rate needs at least two component rates"));
            // Together with the check that no component is itself combined, this keeps
            // combinations one level deep, so a single refresh is enough and no cycle can form.
            const auto part_of = TRY(g->query_optional(
                "SELECT c.name FROM tax_rate_components k JOIN tax_rates c ON c.id = k.combined_rate_id"
                " WHERE k.component_rate_id = ?1 LIMIT 1",
                [](const db::Row& r) { return r.get<std::string>(0); }, rate_id));
            if (part_of)
                return fail(AppError::validation(
                    fmt::format("This rate is a component of {}, so it cannot be combined itself", *part_of)));
            for (std::size_t i = 0; i < ids.size(); ++i) {
                // Looks only at the ids before this one, so in 5, 7, 5 the third is refused.
                if (ids[i] == rate_id || std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(i), ids[i]) !=
                                             ids.begin() + static_cast<std::ptrdiff_t>(i))
                    return fail(AppError::validation("A combined rate names each component rate once, and not itself"));
                const auto c = TRY(g->query_optional(
                    "SELECT name, jurisdiction_id, EXISTS (SELECT 1 FROM tax_rate_components WHERE combined_rate_id ="
                    " tax_rates.id) FROM tax_rates WHERE id = ?1",
                    [](const db::Row& r) -> Result<Component> {
                        return Component{TRY(r.get<std::string>(0)), TRY(r.get<std::optional<std::int64_t>>(1)),
                                         TRY(r.get<std::int64_t>(2)) != 0};
                    },
                    ids[i]));
                if (!c) return fail(AppError::not_found(fmt::format("Tax rate {} not found", ids[i])));
                if (c->combined || !c->jurisdiction_id)
                    return fail(AppError::validation(
                        fmt::format("Component rate {} must be a simple rate with a jurisdiction", c->name)));
            }
        }
        TRY(g->execute("DELETE FROM tax_rate_components WHERE combined_rate_id = ?1", rate_id));
        for (std::size_t i = 0; i < ids.size(); ++i)
            TRY(g->execute(
                "INSERT INTO tax_rate_components (combined_rate_id, position, component_rate_id) VALUES (?1, ?2, ?3)",
                rate_id, static_cast<std::int64_t>(i + 1), ids[i]));
        // The refresh finds combined rates through a component, so it must follow the inserts. Any
        // one component leads to this rate; others sharing it are merely summed again.
        if (!ids.empty()) TRY(g->execute(kRefreshCombined, ids.front()));
        return {};
    });
}

Status check_component_jurisdiction(db::Database& db, const TaxRate& rate) {
    // A rate without an id is not stored yet, so nothing can be linked to it.
    if (!rate.id || rate.jurisdiction_id) return {};
    auto g = db.lock();
    const auto part_of = TRY(g->query_optional(
        "SELECT c.name FROM tax_rate_components k JOIN tax_rates c ON c.id = k.combined_rate_id"
        " WHERE k.component_rate_id = ?1 LIMIT 1",
        [](const db::Row& r) { return r.get<std::string>(0); }, *rate.id));
    if (part_of)
        return fail(
            AppError::validation(fmt::format("This rate is a component of {}, so it needs a jurisdiction", *part_of)));
    return {};
}

Status refresh_combined_rates(db::Database& db, std::int64_t component_rate_id) {
    auto g = db.lock();
    // Reads the component's percentage from the table, so the new value must be stored first. A
    // rate that is part of no combined rate matches no row, and nothing changes.
    TRY(g->execute(kRefreshCombined, component_rate_id));
    return {};
}

Status fill_components(db::Database& db, std::vector<TaxRate>& rates) {
    auto g = db.lock();
    const auto all = TRY(g->query_all(
        "SELECT combined_rate_id, component_rate_id FROM tax_rate_components ORDER BY combined_rate_id, position",
        [](const db::Row& r) -> Result<std::pair<std::int64_t, std::int64_t>> {
            return std::pair{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::int64_t>(1))};
        }));
    for (auto& rate : rates) {
        // Sets an empty list even for a simple rate, replacing whatever was there; left absent, it
        // would mean "keep" to write_rate_components.
        rate.component_ids.emplace();
        for (const auto& [combined, component] : all)
            if (rate.id == combined) rate.component_ids->push_back(component);
    }
    return {};
}

}  // namespace corvanta::company
