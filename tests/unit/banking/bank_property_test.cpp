// Random imports, matches and state changes through the commands, checked
// against the test's own model of what they did: the summaries agree with
// it, claimed entries are never proposed, and the ledger never moves.
#include "unit/banking/bank_test_support.hpp"

#include <map>
#include <random>
#include <set>

using namespace corvanta;
using json::Value;

namespace {

// What the test expects of one stored row. The entry stays set when the row is reconciled or
// excluded and goes only with an unmatch, so a row in any state but unreconciled may hold one.
struct ModelTransaction {
    std::int64_t account;
    double amount;
    std::string state = "unreconciled";
    std::optional<std::int64_t> entry;
};

// The members together model the database, and a step changes them only as the command should have
// changed the tables. The test fills the accounts and entries before the first step, because the
// steps pick from them at random.
class BankCrossCheck : public test::BankTest {
protected:
    // The fixed seed makes a run repeatable with the same standard library. All draws come from
    // this one generator, so adding or moving one changes the steps after it.
    std::mt19937_64 rng{7341};
    // Both ends are included and lo must not exceed hi, so callers that pass size() - 1 need a
    // container that is not empty.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    std::vector<std::int64_t> accounts, entries;
    std::set<std::int64_t> of_the_bank;  // the entries that move 1010
    std::map<std::int64_t, ModelTransaction> model;  // by row id
    // Keyed with the account, since a FITID known in one account is still new in another.
    std::set<std::pair<std::int64_t, std::string>> fitids;
    // Counts the equal rows an account holds. A double works as part of the key because equal
    // amounts come from the same division by 100 or from a copied row.
    std::map<std::tuple<std::int64_t, std::string, double, std::string>, std::int64_t> held;  // rows without FITID
    std::vector<Value> sent;  // every row sent, to send some again

    // Once something has been sent, about one row in four is an earlier one. It may have gone to
    // another account or stand in the batch being built, so import_step works out whether it is a
    // duplicate.
    Value random_row() {
        if (!sent.empty() && uniform(0, 3) == 0) return sent[uniform(0, int(sent.size()) - 1)];
        Value t = {{"date", fmt::format("2024-05-{:02}", uniform(1, 28))},
                   {"description", fmt::format("Payee {}", uniform(1, 6))},
                   {"amount", uniform(-40000, 40000) / 100.0}};
        if (uniform(0, 1)) t["transaction_id"] = fmt::format("F{}", uniform(1, 100000));
        sent.push_back(t);
        return t;
    }

    void import_step() {
        std::int64_t account = accounts[uniform(0, int(accounts.size()) - 1)];
        Value rows = Value::array();
        for (int i = uniform(0, 12); i > 0; --i) rows.push_back(random_row());
        // What the rules say should happen, worked out before the call.
        std::int64_t want_imported = 0, want_duplicates = 0;
        std::map<std::tuple<std::int64_t, std::string, double, std::string>, std::int64_t> shown;
        std::vector<std::pair<Value, bool>> fate;
        // The new state is built in copies, so the model moves on only after the command's counts
        // have agreed with it.
        auto fitids_after = fitids;
        auto held_after = held;
        for (const auto& r : rows) {
            bool duplicate;
            if (r.contains("transaction_id")) {
                // A FITID decides alone, whatever the other values are. A repeat inside this batch
                // fails the insert as well.
                duplicate = !fitids_after.insert({account, r["transaction_id"]}).second;
            } else {
                auto key = std::make_tuple(account, r["date"].get<std::string>(), r["amount"].get<double>(),
                                           r["description"].get<std::string>());
                // The nth equal row of a batch is a duplicate if the account held at least n
                // before the call. With one held and three sent, 1 >= 1 skips the first, 1 >= 2
                // and 1 >= 3 let two in, and held_after ends at three.
                duplicate = held[key] >= ++shown[key];
                if (!duplicate) ++held_after[key];
            }
            (duplicate ? want_duplicates : want_imported)++;
            fate.emplace_back(r, duplicate);
        }
        Value got =
            call_ok("import_bank_transactions", Value{{"bankAccountId", account}, {"transactions", rows}}.dump());
        // A failed ASSERT leaves only this function, with the model not yet updated; the loop in
        // the test looks for that and stops.
        ASSERT_EQ(got["imported"], want_imported);
        ASSERT_EQ(got["duplicates_skipped"], want_duplicates);
        fitids = fitids_after;
        held = held_after;
        // The new rows, in insertion order.
        auto g = db->lock();
        auto ids = g->query_all(
            "SELECT id, amount FROM bank_transactions WHERE import_batch_id = ?1 ORDER BY id",
            [](const db::Row& r) -> Result<std::pair<std::int64_t, double>> {
                return std::pair{TRY(r.get<std::int64_t>(0)), TRY(r.get<double>(1))};
            },
            got["batch_id"].get<std::string>());
        ASSERT_TRUE(ids);
        ASSERT_EQ(static_cast<std::int64_t>(ids->size()), want_imported);
        for (const auto& [id, amount] : *ids) model[id] = {account, amount};
    }

    void transition_step() {
        if (model.empty()) return;
        auto it = std::next(model.begin(), uniform(0, int(model.size()) - 1));
        auto& t = it->second;
        std::string args = fmt::format(R"({{"transactionId": {}}})", it->first);
        switch (uniform(0, 4)) {
            case 0: {
                std::int64_t e = entries[uniform(0, int(entries.size()) - 1)];
                const std::string match = fmt::format(R"({{"transactionId": {}, "journalEntryId": {}}})", it->first, e);
                // An entry that does not move the bank's account is refused.
                if (!of_the_bank.contains(e)) {
                    EXPECT_EQ(call("match_bank_transaction", match).text,
                              fmt::format("Business rule violation: Journal entry {} does not post to account 1010 of "
                                          "this bank account",
                                          e));
                    break;
                }
                // An entry another row still holds is refused, and nothing moves.
                bool held_elsewhere = false;
                // The row itself is passed over, so matching it again to the entry it already
                // holds is expected to succeed.
                for (const auto& [other_id, other] : model)
                    if (other_id != it->first && other.entry == e) held_elsewhere = true;
                if (held_elsewhere) {
                    EXPECT_EQ(
                        call("match_bank_transaction", match).text,
                        fmt::format("Business rule violation: Journal entry {} is already matched to another bank "
                                    "transaction",
                                    e));
                    break;
                }
                // A match is expected to work from any state, and a new entry replaces the one
                // held before, which frees the old one for other rows.
                call_ok("match_bank_transaction", match);
                t.state = "matched";
                t.entry = e;
                break;
            }
            case 1:
                // Reconciling needs no earlier match, and it leaves t.entry alone, so a matched
                // entry stays claimed.
                call_ok("reconcile_bank_transaction", args);
                t.state = "reconciled";
                break;
            case 2:
                call_ok("unmatch_bank_transaction", args);
                t.state = "unreconciled";
                t.entry.reset();
                break;
            case 3:
                call_ok("exclude_bank_transaction", args);
                t.state = "excluded";
                break;
            default:  // an id no row has
                call_ok("reconcile_bank_transaction", R"({"transactionId": 999999})");
        }
    }

    void check_summaries() {
        for (std::int64_t account : accounts) {
            std::map<std::string, std::int64_t> counts;
            std::int64_t total = 0, unreconciled_cents = 0;
            for (const auto& [id, t] : model) {
                if (t.account != account) continue;
                ++total;
                ++counts[t.state];
                // Summing whole cents keeps rounding errors from piling up. The rounding matters:
                // 0.29 * 100 is slightly below 29 as a double and would be cut to 28.
                if (t.state == "unreconciled") unreconciled_cents += std::llround(t.amount * 100);
            }
            Value s = call_ok("get_reconciliation_summary", fmt::format(R"({{"bankAccountId": {}}})", account));
            EXPECT_EQ(s["total"], total);
            for (const char* state : {"unreconciled", "matched", "reconciled", "excluded"})
                EXPECT_EQ(s[state], counts[state]) << state;
            EXPECT_EQ(s["unreconciled_amount"].get<double>(), unreconciled_cents / 100.0);
        }
    }

    void check_claims() {
        if (model.empty()) return;
        std::set<std::int64_t> claimed;
        // Rows of all accounts and states count here, so an excluded row's entry must not be
        // proposed either.
        for (const auto& [id, t] : model)
            if (t.entry) claimed.insert(*t.entry);
        auto it = std::next(model.begin(), uniform(0, int(model.size()) - 1));
        // Every account names 1010: an entry is proposed once at most.
        std::set<std::int64_t> proposed;
        for (const auto& m :
             call_ok("find_transaction_matches", fmt::format(R"({{"transactionId": {}}})", it->first))) {
            EXPECT_FALSE(claimed.contains(m["journal_entry_id"].get<std::int64_t>()));
            EXPECT_TRUE(proposed.insert(m["journal_entry_id"].get<std::int64_t>()).second);
        }
    }
};

TEST_F(BankCrossCheck, SummariesFollowTheModelAndTheLedgerNeverMoves) {
    accounts = {bank_account("Operating"), bank_account("Savings"), bank_account("Card")};
    // Each side is a coin flip, so about one entry in four is 6000 against 4000 and must be
    // refused as a match. Days, payees and amounts come from the same small ranges as the imported
    // rows, so that proposals can turn up.
    for (int i = 0; i < 40; ++i) {
        const std::string date = fmt::format("2024-05-{:02}", uniform(1, 28));
        const double amount = uniform(100, 40000) / 100.0;
        const std::string payee = fmt::format("Payee {}", uniform(1, 6));
        const char* debit = uniform(0, 1) ? "1010" : "6000";
        const char* credit = uniform(0, 1) ? "4000" : "1010";
        entries.push_back(journal(date, amount, payee, debit, credit));
        // Every bank account here keeps its money in 1010.
        if (std::string_view(debit) == "1010" || std::string_view(credit) == "1010") of_the_bank.insert(entries.back());
    }
    const std::string ledger_before = json::to_json_text(ledger::trial_balance(*db, "2099-12-31").value());
    const auto journal_lines = count("journal_entry_lines");

    for (int step = 0; step < 400; ++step) {
        if (uniform(0, 3) == 0) import_step();
        else transition_step();
        if (::testing::Test::HasFatalFailure()) return;
        // This checks at steps 0, 25 and so on up to 375; the calls after the loop cover the last
        // 24 steps.
        if (step % 25 == 0) {
            check_summaries();
            check_claims();
        }
    }
    check_summaries();
    EXPECT_EQ(count("bank_transactions"), static_cast<std::int64_t>(model.size()));
    EXPECT_EQ(json::to_json_text(ledger::trial_balance(*db, "2099-12-31").value()), ledger_before);
    EXPECT_EQ(count("journal_entry_lines"), journal_lines);
}

}  // namespace
