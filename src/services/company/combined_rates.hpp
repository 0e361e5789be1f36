#pragma once
// Combined tax rates: a rate made of component rates, each a simple rate of
// one jurisdiction (a state's 2.9 % and a city's 4.81 % make 7.71 %). A line
// at a combined rate is taxed at the sum, and its tax is split among the
// components, each filed with its own jurisdiction.
#include "core/error.hpp"
#include "core/money.hpp"
#include "db/connection.hpp"
#include "models/settings.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace corvanta::company {

// One jurisdiction's part of a rate: the jurisdiction and its percentage.
struct RatePart {
    std::int64_t jurisdiction_id = 0;
    double percent = 0;
};

// The parts of every active rate, by rate id: a simple rate with a
// jurisdiction has itself, a combined rate its components in their order;
// a rate reported nowhere has none and is left out.
Result<std::map<std::int64_t, std::vector<RatePart>>> rate_parts(db::Database& db);

// A line's tax split among a rate's parts: each part's percentage of the
// line's taxable share, rounded alone, the last part taking the remainder so
// the parts add up to the tax. A tax that is not the rate's (typed by hand)
// is split by the parts' percentages instead.
std::vector<Money> split_tax(Money tax, Money taxable, std::span<const RatePart> parts);

// Gives `rate` (just written) the components it names; none makes it simple,
// absent keeps what it has. A combined rate's own percentage is the sum of
// its components' and it names no jurisdiction of its own. Components must
// be two or more distinct simple rates, each with a jurisdiction, and a rate
// that is a component of another cannot be combined itself.
Status write_rate_components(db::Database& db, std::int64_t rate_id,
                             const std::optional<std::vector<std::int64_t>>& component_ids);

// A rate that is a component of a combined rate keeps a jurisdiction.
Status check_component_jurisdiction(db::Database& db, const TaxRate& rate);

// The combined rates a changed rate is part of take its new percentage.
Status refresh_combined_rates(db::Database& db, std::int64_t component_rate_id);

// Each rate of the list with its component ids (empty for a simple rate).
Status fill_components(db::Database& db, std::vector<TaxRate>& rates);

}  // namespace corvanta::company
