// Random sequences of time entries, timer stops, invoices of random and
// repeated selections, draft deletes, voids and edits: after each step an
// entry is billed exactly when one invoice not void bills it and its
// invoice_id names that invoice, a refused invoice has changed no table,
// and the books keep their invariants.
#include "unit/books/books_checker.hpp"
#include "unit/time_tracking/time_tracking_test_support.hpp"

#include <cstdlib>
#include <random>
#include <set>

using namespace corvanta;
using json::Value;

namespace {

// Drives the commands for time entries, timers and invoices with seeded random operations and
// checks the database as it goes. The helpers read the tables directly by SQL, so the checks do
// not rest on what the commands answer. The test remembers the entries and invoices it has made,
// and later operations draw from them; these lists start empty in each run, while the database
// carries on from one run to the next. Refused invoices and deletes are held against a snapshot
// taken just before the call. The first failure ends the test, as later steps would build on a
// wrong state.
class TimeBillingProperty : public test::TimeTrackingTest {
protected:
    // Entries billed otherwise than by exactly one invoice that is not void.
    std::vector<std::string> billing_faults() {
        // The first condition finds a flag that disagrees with the link, the second a link to a
        // void or missing invoice even when the flag agrees: is_billed 0 with a void invoice
        // passes the first and is caught by the second. LEFT JOIN keeps entries whose invoice row
        // is gone, and the test on i.id turns their missing status into false instead of NULL.
        return texts_of(
            "SELECT 'entry ' || t.id || ' billed ' || t.is_billed || ' by ' || ifnull(t.invoice_id, '-') || "
            "' (' || ifnull(i.status, 'no invoice') || ')' FROM time_entries t "
            "LEFT JOIN invoices i ON i.id = t.invoice_id "
            "WHERE (t.is_billed = 1) <> (t.invoice_id IS NOT NULL AND i.id IS NOT NULL AND i.status <> 'void') "
            "OR (t.invoice_id IS NOT NULL AND (i.id IS NULL OR i.status = 'void'))");
    }
    std::vector<std::string> texts_of(const std::string& sql) {
        std::vector<std::string> out;
        // Only the first column is kept, so a query must fold all it reports into one text.
        for (const auto& row : test::text_rows(db->lock().connection(), sql)) out.push_back(row[0]);
        return out;
    }
    // What every table holds, as one text to compare before and after a refusal.
    std::string tables() {
        // Flags, links and balances are taken by value because a change to them leaves the row
        // counts alone. group_concat gives NULL on an empty table, which would make the whole text
        // NULL; the test calls this only once it has made three entries.
        return texts_of(
            "SELECT (SELECT COUNT(*) || '/' || ifnull(MAX(id), 0) FROM invoices) || ' ' || "
            "(SELECT COUNT(*) FROM invoice_line_items) || ' ' || (SELECT COUNT(*) FROM journal_entries) || ' ' || "
            "(SELECT COUNT(*) FROM journal_entry_lines) || ' ' || (SELECT COUNT(*) FROM audit_log) || ' ' || "
            "(SELECT group_concat(id || ':' || is_billed || ':' || ifnull(invoice_id, '-'), ',') "
            "FROM time_entries) || ' ' || (SELECT group_concat(current_balance, ',') FROM accounts)")[0];
    }
    bool billed(std::int64_t entry_id) {
        return value<std::int64_t>("SELECT is_billed FROM time_entries WHERE id = ?1", entry_id) == 1;
    }
};

TEST_F(TimeBillingProperty, AnEntryIsBilledByOneLiveInvoiceAtMost) {
    const char* runs_env = std::getenv("CORVANTA_PROPERTY_RUNS");
    const char* seed_env = std::getenv("CORVANTA_PROPERTY_SEED");
    const int runs = runs_env ? std::atoi(runs_env) : 3;
    // Each run adds its number to the first seed, so the defaults cover seeds 30, 31 and 32, and
    // the trace names the one that failed.
    const unsigned first_seed = seed_env ? static_cast<unsigned>(std::atoll(seed_env)) : 30u;
    const std::int64_t customer = company("Acme");
    const std::int64_t p = project("Design", fmt::format(R"("customer_id": {}, "hourly_rate": 100)", customer));
    for (int run = 0; run < runs; ++run) {
        const unsigned seed = first_seed + static_cast<unsigned>(run);
        std::mt19937 rng(seed);
        // Gives 0 to n - 1, so n must be at least 1; that is why the branches test a list for
        // being empty before they pick from it.
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        std::vector<std::int64_t> entries, invoices;
        // Kept whether the invoice was accepted or refused, so a repeat can meet entries that are
        // billed, or free again after a void or delete.
        std::vector<std::int64_t> last_selection;
        for (int step = 0; step < 120; ++step) {
            SCOPED_TRACE(fmt::format("seed {} step {}", seed, step));
            const int op = pick(7);
            // Until three entries exist every step makes one, whatever was drawn, so the branches
            // below can pick an entry without a check.
            if (op == 0 || entries.size() < 3) {
                entries.push_back(
                    entry(fmt::format(R"("project_id": {}, "customer_id": {}, "entry_date": "2026-03-0{}",
                    "duration_minutes": {}{})",
                                      p, customer, 1 + pick(9), 1 + pick(600),
                                      pick(2) ? fmt::format(R"(, "hourly_rate": {})", pick(20000) / 100.0) : "")));
            } else if (op == 1) {
                const std::int64_t t = start(fmt::format(R"("project_id": {})", p));
                wait(std::chrono::seconds(pick(20000)));
                Value e = stop(t);
                if (e.is_object()) entries.push_back(e["id"].get<std::int64_t>());
            } else if (op == 2 || op == 3) {
                // A fresh selection, or the last one again.
                std::vector<std::int64_t> ids;
                // Fresh ids are drawn one to four times with replacement, so one entry may stand
                // twice in a selection; that alone is no ground for refusal.
                if (op == 3 && !last_selection.empty()) ids = last_selection;
                else
                    for (int k = 1 + pick(4); k > 0; --k)
                        ids.push_back(entries[pick(static_cast<int>(entries.size()))]);
                last_selection = ids;
                // Worked out before the call, since an accepted invoice sets these very flags.
                bool any_billed = false;
                for (auto id : ids) any_billed = any_billed || billed(id);
                const std::string before = tables();
                Reply r = call("create_invoice",
                               fmt::format(R"({{"invoice": {{"invoice_number": "", "customer_id": {},
                    "invoice_date": "2026-03-10", "due_date": "2026-04-10", "status": "{}", "line_items": [{{
                    "description": "Time", "quantity": {}, "unit_price": 100, "line_order": 1}}]}},
                    "timeEntryIds": [{}]}})",
                                           customer, pick(2) ? "draft" : "sent", 1 + pick(30), fmt::join(ids, ",")));
                // An entry already billed is the one ground for refusal expected here, so a
                // refusal for another reason fails too.
                EXPECT_EQ(r.ok, !any_billed) << r.text;
                if (r.ok) {
                    const std::int64_t inv = Value::parse(r.text)["id"].get<std::int64_t>();
                    invoices.push_back(inv);
                    for (auto id : ids)
                        EXPECT_EQ(value<std::int64_t>("SELECT invoice_id FROM time_entries WHERE id = ?1", id), inv);
                } else {
                    EXPECT_EQ(tables(), before) << "a refused invoice changed the books";
                }
            } else if (op == 4 && !invoices.empty()) {
                const auto at = invoices.begin() + pick(static_cast<int>(invoices.size()));
                const std::string before = tables();
                // Either answer is allowed; the id leaves the list only when the delete went
                // through.
                if (call("delete_invoice", fmt::format(R"({{"id": {}}})", *at)).ok) invoices.erase(at);
                else EXPECT_EQ(tables(), before) << "a refused delete changed the books";
            } else if (op == 5 && !invoices.empty()) {
                // Voided invoices stay in the list, so a later step may void one again or try to
                // delete it.
                call_ok("void_invoice",
                        fmt::format(R"({{"id": {}}})", invoices[pick(static_cast<int>(invoices.size()))]));
            } else if (op == 6) {
                const std::int64_t id = entries[pick(static_cast<int>(entries.size()))];
                Reply got = call("get_time_entry", fmt::format(R"({{"id": {}}})", id));
                if (!got.ok) continue;
                Value e = Value::parse(got.text);
                // The entry is sent back whole because an update replaces the record, and fields
                // left out would be erased. An entry without an invoice keeps its flag as read:
                // setting it would make the very state billing_faults() reports.
                e["duration_minutes"] = 1 + pick(900);
                // The page sends the flag as listed; an edit that unsets it on
                // an invoiced entry is kept billed.
                if (e["invoice_id"].is_number()) e["is_billed"] = pick(2) == 1;
                sent("update_time_entry", "entry", e.dump());
            }
            const auto faults = billing_faults();
            EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
            // Runs at steps 19, 39 and so on up to 119, so the last step of a run is covered.
            if (step % 20 == 19) {
                const auto broken = test::books::broken_invariants(*db);
                EXPECT_TRUE(broken.empty()) << fmt::format("{}", fmt::join(broken, "\n"));
            }
            if (HasFailure()) return;
        }
    }
}

}  // namespace
