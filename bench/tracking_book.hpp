#pragma once
// The tracking dimensions of the shared book: 2,000 classes up to six deep,
// 200 locations and 10,000 exchange rates over 10 currency pairs, made
// through the real services on a working copy. They touch no ledger table,
// so they are added to each copy rather than to the cached book, which
// keeps its version and its hour of generation.
#include "db/transaction.hpp"
#include "ledger_book.hpp"
#include "services/tracking/class_tree.hpp"
#include "services/tracking/currencies.hpp"
#include "services/tracking/locations.hpp"

#include <fmt/format.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace corvanta::bench {

struct TrackingSize {
    int classes = 2000;
    int max_depth = 5;  // six levels, 0 to 5
    int locations = 200;
    int rates_per_pair = 1000;
};

// The ten pairs the rates are kept for.
inline const std::vector<std::pair<std::string, std::string>>& rate_pairs() {
    static const std::vector<std::pair<std::string, std::string>> pairs = {
        {"USD", "EUR"}, {"USD", "GBP"}, {"USD", "CAD"}, {"USD", "JPY"}, {"USD", "MXN"},
        {"EUR", "GBP"}, {"EUR", "CHF"}, {"GBP", "AUD"}, {"CAD", "MXN"}, {"JPY", "KRW"}};
    return pairs;
}

inline Status add_tracking_data(db::Database& db, TrackingSize size = {}) {
    std::mt19937 rng(1515);
    auto g = db.lock();
    // One transaction: the services join it.
    return db::with_transaction(g.connection(), [&]() -> Status {
        std::vector<std::pair<std::int64_t, int>> placed;  // id, depth
        for (int i = 0; i < size.classes; ++i) {
            Class c;
            c.name = fmt::format("Class {:04}", (i * 7919) % size.classes);
            c.description = i % 3 ? std::optional<std::string>() : std::optional<std::string>("Cost center");
            c.is_active = i % 10 != 0;
            int depth = 0;
            if (i >= 50) {
                // A random class above the deepest level is the parent.
                for (;;) {
                    const auto& p = placed[std::uniform_int_distribution<std::size_t>(0, placed.size() - 1)(rng)];
                    if (p.second < size.max_depth) {
                        c.parent_id = p.first;
                        depth = p.second + 1;
                        break;
                    }
                }
            }
            placed.emplace_back(TRY(tracking::create_class(db, c)), depth);
        }
        for (int i = 0; i < size.locations; ++i) {
            Location l;
            l.name = fmt::format("Store #{}", i + 1);
            l.address = fmt::format("{} Main St, Springfield", 100 + i);
            l.is_active = i % 8 != 0;
            TRY(tracking::create_location(db, l));
        }
        const std::int64_t last = today_day();
        for (const auto& [from, to] : rate_pairs()) {
            for (int d = 0; d < size.rates_per_pair; ++d) {
                ExchangeRate r;
                r.from_currency_code = from;
                r.to_currency_code = to;
                r.rate = 0.5 + std::uniform_real_distribution<double>(0, 1)(rng);
                r.effective_date = date_of_day(last - std::int64_t{3} * d);
                r.source = "manual";
                TRY(tracking::create_exchange_rate(db, r));
            }
        }
        return {};
    });
}

}  // namespace corvanta::bench
