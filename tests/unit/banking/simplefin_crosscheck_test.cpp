// Random feed replies against a model of what the import must leave: one row
// per bank account and transaction id with the model's amount in cents, the
// last readable balance of each bank account, counts that add up, and a
// trial balance the sync never moves.
#include "core/json_read.hpp"
#include "services/banking/simplefin_format.hpp"
#include "services/banking/simplefin_import.hpp"
#include "services/banking/simplefin_store.hpp"
#include "services/ledger/trial_balance.hpp"
#include "unit/banking/bank_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace corvanta;

namespace {

// Rows are keyed by bank account, not by feed, so two feeds that fill one bank share their ids: X3
// from F0 and later X3 from F2 are one row, and the second counts as skipped.
struct FeedModel {
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> rows;  // (bank, id) -> cents
    std::map<std::int64_t, std::int64_t> balances;                        // bank -> cents
};

// The sign is written apart from the digits because -5 / 100 is 0 and would lose it: -5 becomes
// "-0.05". The smallest 64-bit value can't be negated; callers here stay within a million cents of
// zero.
std::string cents_text(std::int64_t cents) {
    std::int64_t a = cents < 0 ? -cents : cents;
    return fmt::format("{}{}.{:02}", cents < 0 ? "-" : "", a / 100, a % 100);
}

class SimplefinCrossCheck : public test::BankTest {
protected:
    std::string trial_balance_text() {
        // A report that can't be made fails the test at this point, but the empty text returned
        // lets the run go on.
        auto tb = ledger::trial_balance(*db, "2099-12-31");
        EXPECT_TRUE(tb) << tb.error().display();
        return tb ? json::to_json_text(*tb) : "";
    }
};

TEST_F(SimplefinCrossCheck, RandomRepliesLeaveWhatTheModelSays) {
    // The generator restarts from each fixed seed, so the seed and sync numbers in a failure
    // message lead back to the same reply.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(fmt::format("seed {}", seed));
        // Rows of the previous seed must go, since the whole table is later compared with a fresh
        // model. Bank accounts stay behind, which is why the seed is part of the new ones' text.
        exec("DELETE FROM simplefin_account_mappings; DELETE FROM bank_transactions;");
        std::vector<std::int64_t> banks = {bank_account(fmt::format("B0-{}", seed)),
                                           bank_account(fmt::format("B1-{}", seed)),
                                           bank_account(fmt::format("B2-{}", seed))};
        // F0 and F2 both fill B0; F3's mapping is switched off; F4 is unmapped.
        struct Feed {
            std::string id;
            std::optional<std::int64_t> bank;
            bool active;
        };
        const std::vector<Feed> feeds = {{"F0", banks[0], true},
                                         {"F1", banks[1], true},
                                         {"F2", banks[0], true},
                                         {"F3", banks[2], false},
                                         {"F4", {}, false}};
        std::vector<SimplefinAccountMapping> mappings;
        for (const auto& f : feeds) {
            if (!f.bank) continue;
            SimplefinAccountMapping m;
            m.simplefin_account_id = f.id;
            m.bank_account_id = *f.bank;
            m.is_active = f.active;
            ASSERT_TRUE(banking::create_simplefin_mapping(*db, m));
        }
        // Read once and passed to every sync below; the mappings don't change while the replies
        // run.
        auto active = banking::list_active_simplefin_mappings(*db);
        ASSERT_TRUE(active);

        FeedModel model;
        // A bank without a readable balance so far is expected to stand at zero. The third bank
        // stays there throughout, as its only mapping is inactive.
        for (auto b : banks) model.balances[b] = 0;
        const std::string ledger_before = trial_balance_text();
        std::mt19937 rng(seed);
        // Gives 0 to n - 1; n must be above zero, or the remainder has no meaning.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

        for (int sync = 0; sync < 25; ++sync) {
            SCOPED_TRACE(fmt::format("sync {}", sync));
            std::vector<int> order = {0, 1, 2, 3, 4};
            std::shuffle(order.begin(), order.end(), rng);
            // Cutting the shuffled list leaves one to five different feeds, so no account comes
            // twice in a reply. The order matters when F0 and F2 are both present: the later
            // readable balance wins.
            order.resize(1 + static_cast<std::size_t>(pick(5)));

            int service_errors = pick(4) == 0 ? 1 + pick(2) : 0;
            std::string reply = "{";
            if (service_errors) {
                reply += R"("errors":[)";
                for (int e = 0; e < service_errors; ++e) reply += fmt::format(R"({}"trouble {}")", e ? "," : "", e);
                reply += "],";
            }
            reply += R"("accounts":[)";
            // The error count starts at the number of service errors because the import must
            // report those along with its own.
            std::int32_t synced = 0, imported = 0, skipped = 0, errors = service_errors;
            for (std::size_t k = 0; k < order.size(); ++k) {
                const Feed& f = feeds[static_cast<std::size_t>(order[k])];
                const bool processed_feed = f.bank && f.active;
                std::optional<std::int64_t> balance;
                std::string balance_text = "n/a";
                if (pick(5) != 0) {
                    // Ranges from -10000.00 to 9999.99. Without a value the text stays "n/a",
                    // which must leave the bank's earlier balance alone.
                    balance = static_cast<std::int64_t>(pick(2'000'000)) - 1'000'000;
                    balance_text = cents_text(*balance);
                }
                reply += fmt::format(R"({}{{"id":"{}","name":"N","currency":"USD","balance":"{}","balance-date":0)",
                                     k ? "," : "", f.id, balance_text);
                const int shape = pick(10);  // 0: no list, 1: empty list, else rows
                // An account without a list is passed over entirely: it isn't counted as synced,
                // and even a readable balance isn't taken. An empty list, by contrast, still
                // counts and still updates the balance.
                if (shape == 0) {
                    reply += "}";
                    continue;
                }
                reply += R"(,"transactions":[)";
                const int n = shape == 1 ? 0 : pick(8);
                for (int t = 0; t < n; ++t) {
                    // Only fifteen ids exist, so repeats turn up within one list, between syncs
                    // and between the two feeds of the first bank.
                    const std::string id = fmt::format("X{}", pick(15));
                    const bool readable = pick(8) != 0;
                    const std::int64_t cents = static_cast<std::int64_t>(pick(200'000)) - 100'000;
                    const std::string amount = readable ? cents_text(cents) : (pick(2) ? "12.345" : "abc");
                    reply += fmt::format(R"({}{{"id":"{}","posted":{},"amount":"{}","description":"d","pending":{}}})",
                                         t ? "," : "", id, 1'700'000'000 + pick(1'000'000), amount,
                                         pick(2) ? "true" : "false");
                    // Leaves only after the text is written, so unmapped and inactive feeds do
                    // send transactions, and the import must ignore them.
                    if (!processed_feed) continue;
                    auto key = std::make_pair(*f.bank, id);
                    // The repeat test comes before the amount test: a known id with amount "abc"
                    // is skipped, not an error, and the first amount stays. An unreadable new id
                    // isn't remembered, so a later reply can still import it.
                    if (model.rows.contains(key)) ++skipped;
                    else if (!readable) ++errors;
                    else {
                        model.rows[key] = cents;
                        ++imported;
                    }
                }
                reply += "]}";
                if (!processed_feed) continue;
                ++synced;
                // An unreadable balance adds an error but doesn't undo the account's sync or its
                // imported rows.
                if (balance) model.balances[*f.bank] = *balance;
                else ++errors;
            }
            reply += "]}";

            auto set = banking::simplefin_account_set_from_json(reply);
            ASSERT_TRUE(set) << set.error() << "\n" << reply;
            auto r = banking::import_simplefin_transactions(*db, *set, *active);
            EXPECT_EQ(r.accounts_synced, synced);
            EXPECT_EQ(r.transactions_imported, imported);
            EXPECT_EQ(r.transactions_skipped, skipped);
            EXPECT_EQ(static_cast<std::int32_t>(r.errors.size()), errors);
            for (int e = 0; e < service_errors; ++e)
                EXPECT_EQ(r.errors[static_cast<std::size_t>(e)], fmt::format("SimpleFIN: trouble {}", e));

            std::map<std::pair<std::int64_t, std::string>, std::int64_t> stored;
            auto g = db->lock();
            auto st = g->query_each("SELECT bank_account_id, transaction_id, amount FROM bank_transactions",
                                    [&](const db::Row& row) -> Status {
                                        auto key =
                                            std::make_pair(TRY(row.get<std::int64_t>(0)), TRY(row.get<std::string>(1)));
                                        // Checked before the assignment, which would otherwise
                                        // overwrite the first row and hide a duplicate.
                                        EXPECT_FALSE(stored.contains(key)) << "twice: " << key.second;
                                        // The column is read as a double, so it is turned back
                                        // into whole cents to compare exactly.
                                        stored[key] = Money::from_stored(TRY(row.get<double>(2))).cents();
                                        return {};
                                    });
            ASSERT_TRUE(st);
            // Compares rows from all syncs so far, so an old row changed or lost by a later reply
            // shows up too.
            EXPECT_EQ(stored, model.rows);
            for (auto b : banks) {
                auto cents = g->query_value<double>("SELECT current_balance FROM bank_accounts WHERE id = ?1", b);
                ASSERT_TRUE(cents);
                EXPECT_EQ(Money::from_stored(*cents).cents(), model.balances[b]) << "bank " << b;
            }
        }
        EXPECT_EQ(trial_balance_text(), ledger_before);
        // Entries that cancel each other could leave the trial balance text as it was, so their
        // absence is checked separately.
        EXPECT_EQ(count("journal_entries"), 0);
    }
}

}  // namespace
