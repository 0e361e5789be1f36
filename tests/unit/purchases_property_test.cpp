// Random runs of bill creates, edits, payments, voids and deletes through
// the commands, against a model of what the books must hold. Amounts are
// whole cents, so every entry balances exactly. After every step the trial
// balance balances and payables, checking and each expense account equal
// the model to the cent; a refused step changes no table at all.
#include "services/money.hpp"
#include "unit/purchases_test_support.hpp"

#include <fmt/format.h>

#include <map>
#include <random>

using namespace corvanta;

namespace {

// The draws pick from these with uniform(0, 3), so a change in their number needs those ranges
// changed too.
const std::vector<std::string> kExpenses = {"6200", "6300", "6400", "6500"};

using Cents = std::int64_t;
// The model counts in whole cents and the commands take decimal amounts: 12345 becomes 123.45.
double units(Cents c) { return static_cast<double>(c) / 100.0; }

// What a bill's live entry books: debits by account and the payable.
struct Posting {
    std::string date;
    std::map<std::string, Cents> debits;
    Cents total = 0;
    // The date takes part, so moving a bill to another day makes its posting differ even when the
    // amounts are the same.
    bool operator==(const Posting&) const = default;
};

struct ModelBill {
    std::int64_t id = 0;
    std::string number, date, status = "unpaid";
    std::vector<std::pair<std::string, Cents>> lines;
    Cents total = 0, paid = 0, balance = 0;
    // Stays true once set, even after a void, and from then on the bill cannot be deleted.
    bool has_payments = false;
    // Empty while the bill has no live entry, as when it is void from the start or its total is
    // zero.
    std::optional<Posting> posting;
};

// Each step draws a random change, sends it through its command and, if accepted, applies the same
// change to `bills` and `balances`. The test then compares the books with `balances`, or the whole
// database with its earlier digest after a refusal. A model rule must therefore change together
// with the service's.
class PurchasesPropertyTest : public test::PurchasesTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        PurchasesTest::SetUp();
        rng.seed(GetParam());
        supplier = new_vendor("Supplier");
        // Every account starts at zero here so that books_agree checks it even before anything is
        // booked to it.
        for (const auto& a : kExpenses) balances[a] = 0;
        balances["2000"] = balances["1010"] = 0;
    }

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(int percent) { return uniform(1, 100) <= percent; }
    // Days stop at 28 so that the date exists in every month.
    std::string date() { return fmt::format("{}-{:02}-{:02}", uniform(2024, 2025), uniform(1, 12), uniform(1, 28)); }
    // Needs at least one bill. The reference lasts only until `bills` grows or shrinks.
    ModelBill& any_bill() { return bills[uniform(0, int(bills.size()) - 1)]; }

    // ---- the model's rules -------------------------------------------------
    static Posting posting_of(const ModelBill& b) {
        Posting p{b.date, {}, b.total};
        Cents booked = 0;
        for (const auto& [account, amount] : b.lines) {
            if (amount == 0) continue;
            p.debits[account] += amount;
            booked += amount;
        }
        if (b.total != booked) p.debits[b.lines.front().first] += b.total - booked;
        // Zero debits are dropped so that two postings with the same effect compare equal.
        std::erase_if(p.debits, [](const auto& kv) { return kv.second == 0; });
        return p;
    }
    void book(const Posting& p, int sign) {
        for (const auto& [account, amount] : p.debits) balances[account] += sign * amount;
        balances["2000"] -= sign * p.total;
    }
    void post(ModelBill& b) {
        b.posting = posting_of(b);
        book(*b.posting, +1);
    }
    // Takes back what was booked, not what the bill says now, so it works after an edit; a posting
    // must be present.
    void reverse(ModelBill& b) {
        book(*b.posting, -1);
        b.posting.reset();
    }

    json::Value record(const ModelBill& b, Cents tax) {
        std::vector<Line> lines;
        for (const auto& [account, amount] : b.lines) lines.push_back({account, units(amount)});
        json::Value r = bill_record(supplier, b.number, b.date, lines, units(tax), b.status);
        // bill_record fills these in as if nothing were paid, so both are overwritten.
        r["amount_paid"] = units(b.paid);
        r["balance_due"] = units(b.balance);
        if (b.id) r["id"] = b.id;
        return r;
    }
    void random_content(ModelBill& b, Cents& tax) {
        b.lines.clear();
        int n = uniform(1, 3);
        for (int i = 0; i < n; ++i) b.lines.push_back({kExpenses[uniform(0, 3)], chance(10) ? 0 : uniform(1, 50000)});
        tax = chance(40) ? uniform(0, 3000) : 0;
        b.total = tax;
        for (const auto& l : b.lines) b.total += l.second;
    }

    // ---- steps: each through its command; false when refused ---------------
    bool create() {
        ModelBill b;
        b.number = fmt::format("BILL-{:04}", ++numbered);
        b.date = date();
        Cents tax = 0;
        random_content(b, tax);
        if (chance(10)) b.status = "void";
        b.balance = b.total;
        json::Value r = record(b, tax);
        bool broken = chance(5);
        if (broken) r["line_items"][0]["account_id"] = 9999;  // fails after the bill row is in
        if (chance(5) && !bills.empty()) r["bill_number"] = bills.front().number;  // taken
        Reply reply = create_bill(r);
        if (!reply.ok) return false;
        EXPECT_FALSE(broken) << "a line naming no account was stored";
        b.id = std::stoll(reply.text);
        if (b.status != "void" && b.total > 0) post(b);
        bills.push_back(b);
        return true;
    }

    bool edit(ModelBill& b) {
        ModelBill next = b;
        // The model does not store the tax; it is what the total holds beyond the lines.
        Cents tax = b.total;
        for (const auto& l : b.lines) tax -= l.second;
        switch (uniform(0, 4)) {
            case 0: next.date = date(); break;
            case 1: next.lines[uniform(0, int(next.lines.size()) - 1)].first = kExpenses[uniform(0, 3)]; break;
            case 2: random_content(next, tax); break;
            case 3:  // to zero
                for (auto& l : next.lines) l.second = 0;
                tax = 0;
                next.total = 0;
                break;
            default:
                // The other draws send the bill unchanged, which must leave its entry as it is.
                if (chance(30)) next.status = "void";
                break;
        }
        // An edit below what was paid leaves nothing due: a total of 1000 with 1500 paid gives 0,
        // not -500.
        next.balance = std::max<Cents>(0, next.total - next.paid);
        Reply reply = call("update_bill", json::to_text({{"bill", record(next, tax)}}));
        EXPECT_TRUE(reply.ok) << reply.text;
        if (!reply.ok) return false;
        next.posting = b.posting;
        if (next.status == "void") {
            // A bill voided by an edit keeps its entry if it has payments; void_bill takes back
            // both.
            if (next.posting && !next.has_payments) reverse(next);
        } else {
            // The old entry goes only if the content now books differently. A bill edited to zero
            // ends with no entry, and one raised from zero gets its first.
            if (next.posting && !(*next.posting == posting_of(next))) reverse(next);
            if (!next.posting && next.total > 0) post(next);
        }
        b = next;
        return true;
    }

    bool pay(ModelBill& b) {
        // One draw in five aims at the limit, from the exact balance to three cents over it.
        Cents amount = chance(20) ? b.balance + uniform(0, 3) : uniform(1, std::max<Cents>(1, b.balance));
        Reply reply = PurchasesTest::pay(b.id, units(amount));
        // One cent over is accepted: with 500 due, 501 passes and 502 is refused. The balance can
        // thus reach -1.
        bool allowed = amount > 0 && b.status != "void" && amount <= b.balance + 1;
        EXPECT_EQ(reply.ok, allowed) << reply.text;
        if (!reply.ok) return false;
        b.paid += amount;
        b.balance -= amount;
        b.has_payments = true;
        b.status = b.balance <= 0 ? "paid" : b.paid > 0 ? "partial" : b.status;
        balances["2000"] += amount;
        balances["1010"] -= amount;
        return true;
    }

    bool void_bill(ModelBill& b) {
        EXPECT_TRUE(call("void_bill", fmt::format(R"({{"id": {}}})", b.id)).ok);
        if (b.status == "void") return true;
        if (b.posting) reverse(b);
        // With 1000 booked and 400 paid, the payable stands at -600; the reversal brings it to 400
        // and this step to 0, while checking gets its 400 back.
        balances["1010"] += b.paid;
        balances["2000"] -= b.paid;
        b.status = "void";
        b.paid = b.balance = 0;
        return true;
    }

    bool remove(std::size_t index) {
        ModelBill& b = bills[index];
        Reply reply = call("delete_bill", fmt::format(R"({{"id": {}}})", b.id));
        // Leaves bills that never had a payment and have no live entry, such as zero or voided
        // ones.
        bool allowed = !b.posting && !b.has_payments;
        EXPECT_EQ(reply.ok, allowed) << reply.text;
        if (!reply.ok) return false;
        bills.erase(bills.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }

    // ---- what must hold ------------------------------------------------------
    // Every table's every row, as text.
    std::string digest() {
        auto g = db->lock();
        std::string out;
        auto tables = g->query_all("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                                   [](const db::Row& r) { return r.get<std::string>(0); });
        EXPECT_TRUE(tables);
        for (const auto& t : tables.value_or(std::vector<std::string>{})) {
            auto cols = g->query_all("SELECT name FROM pragma_table_info(?1) ORDER BY cid",
                                     [](const db::Row& r) { return r.get<std::string>(0); }, t);
            // quote() writes a null as the word NULL; joined bare, one null column would turn the
            // whole row's text to null.
            std::string row = "''";
            for (const auto& c : cols.value_or(std::vector<std::string>{})) row += " || '|' || quote(\"" + c + "\")";
            auto rows = g->query_all("SELECT " + row + " FROM \"" + t + "\" ORDER BY rowid",
                                     [](const db::Row& r) { return r.get<std::string>(0); });
            out += t + ":";
            for (const auto& r : rows.value_or(std::vector<std::string>{})) out += r + "\n";
        }
        return out;
    }

    void books_agree(int step) {
        // The date lies past every bill and payment date used, so all of them are counted.
        json::Value tb = call_ok("get_trial_balance", R"({"asOfDate": "2100-12-31"})");
        EXPECT_TRUE(tb["is_balanced"].get<bool>()) << "step " << step;
        EXPECT_EQ(money::micros(tb["total_debits"].get<double>()), money::micros(tb["total_credits"].get<double>()))
            << "step " << step;
        // One cent is 10000 micros, so both sides compare as integers: 12345 cents is 123450000.
        for (const auto& [account, cents] : balances)
            EXPECT_EQ(money::micros(balance(account)), cents * 10000) << account << " at step " << step;
    }

    std::mt19937 rng;
    std::int64_t supplier = 0;
    int numbered = 0;
    std::vector<ModelBill> bills;
    std::map<std::string, Cents> balances;  // debit minus credit
};

TEST_P(PurchasesPropertyTest, BooksFollowTheModel) {
    int refused = 0;
    for (int step = 0; step < 150; ++step) {
        std::string before = digest();
        bool done = true;
        int pick = uniform(0, 99);
        // Out of 100 draws 25 create, 25 edit, 25 pay, 13 void and 12 delete; with no bills left,
        // a create is the only step possible.
        if (bills.empty() || pick < 25) done = create();
        else if (pick < 50) done = edit(any_bill());
        else if (pick < 75) done = pay(any_bill());
        else if (pick < 88) done = void_bill(any_bill());
        else done = remove(static_cast<std::size_t>(uniform(0, int(bills.size()) - 1)));
        if (!done) {
            ++refused;
            EXPECT_EQ(digest(), before) << "a refused step changed the file at step " << step;
        }
        books_agree(step);
        // Once the model and the books disagree, later steps would only repeat the failure.
        if (HasFailure()) break;
    }
    EXPECT_GT(refused, 5);  // the run did meet refusals
}

// The parameter seeds the generator, so a failing run can be repeated by its seed.
INSTANTIATE_TEST_SUITE_P(Seeds, PurchasesPropertyTest, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
