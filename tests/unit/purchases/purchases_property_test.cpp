// Random runs of bill creates, edits, payments, voids and deletes, and of
// purchase orders received into stock and converted into bills, through
// the commands, against a model of what the books must hold. Amounts are
// whole cents and quantities whole, so every entry balances exactly. After
// every step the trial balance balances, and payables, checking, each
// expense account and the product's stock equal the model; a refused step
// changes no table at all.
#include "unit/purchases/purchases_test_support.hpp"

#include <fmt/format.h>

#include <map>
#include <random>

using namespace corvanta;

namespace {

// The draws that index this list use the literal range 0 to 3, in random_content and in edit, so
// it has to keep at least four accounts, and a fifth would not be drawn until those ranges are
// widened.
const std::vector<std::string> kExpenses = {"6200", "6300", "6400", "6500"};
const std::string kGoods = "5000";  // where converted orders are billed

using Cents = std::int64_t;
double units(Cents c) { return static_cast<double>(c) / 100.0; }
// Rounds instead of truncating, because a decimal amount times 100 can fall just under a whole
// number: 0.29 * 100 gives 28.999999999999996 as a double, which a plain cast would turn into 28
// and llround turns into 29.
Cents cents_of(double units) { return std::llround(units * 100); }

// What a bill's live entry books: debits by account and the payable.
struct Posting {
    // The date takes part in the comparison, so an edit that moves only the bill's date still
    // counts as a different entry and is reversed and posted again.
    std::string date;
    std::map<std::string, Cents> debits;
    Cents total = 0;
    bool operator==(const Posting&) const = default;
};

struct ModelBill {
    std::int64_t id = 0;
    std::string number, date, status = "unpaid";
    std::vector<std::pair<std::string, Cents>> lines;
    // The balance is kept on its own and not derived from total less paid, since voiding sets both
    // paid and balance to 0 while the total stays as it was.
    Cents total = 0, paid = 0, balance = 0;
    // Stays true once a payment has been taken, even after a void has set paid back to 0, so
    // remove goes on expecting such a bill to be refused.
    bool has_payments = false;
    bool linked = false;  // a goods receipt names it, so it stays
    // Empty while no entry is in force, as for a bill with a zero total or a void one. It holds a
    // copy of what was booked, so reverse takes back exactly the old figures even after the lines
    // have been edited.
    std::optional<Posting> posting;
};

struct ModelOrderLine {
    std::int64_t id = 0;
    // The model keeps billed <= received <= quantity on each line: receive adds only what an
    // accepted request took, and convert raises billed to received.
    int quantity = 0, received = 0, billed = 0;
    Cents price = 0;
    bool stocked = false;  // names the product
};

struct ModelOrder {
    std::int64_t id = 0;
    std::vector<ModelOrderLine> lines;
    Cents subtotal = 0, tax = 0;
    int unbilled_receipts = 0;  // made since the last conversion
    bool converted = false;     // one of its receipts carries a bill
};

// Each step method draws its input, sends one command and predicts the outcome, and changes the
// model only once the command has been accepted. A step returns false when it was refused, which
// is what makes the test body demand an unchanged database. The vendor, the product and the empty
// model are set up again for each seed.
class PurchasesPropertyTest : public test::PurchasesTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        PurchasesTest::SetUp();
        rng.seed(GetParam());
        supplier = new_vendor("Supplier");
        product = call_ok("create_product", R"({"product": {"name": "Widget"}})")["id"].get<std::int64_t>();
        // Creating the keys here matters, because books_agree checks only the accounts present in
        // this map. The zeros also mean that the run must start from books with nothing on these
        // accounts.
        for (const auto& a : kExpenses) balances[a] = 0;
        balances[kGoods] = 0;
        balances["2000"] = balances["1010"] = 0;
    }

    // Both ends are included and lo must not exceed hi, so callers passing size() - 1 need a list
    // with something in it. Every draw advances the shared generator, so adding or moving one
    // changes the rest of the run for a seed.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(int percent) { return uniform(1, 100) <= percent; }
    // Days stop at 28 so that every month drawn gives a real date, and the years lie well before
    // the as-of date used in books_agree.
    std::string date() { return fmt::format("{}-{:02}-{:02}", uniform(2024, 2025), uniform(1, 12), uniform(1, 28)); }
    // Needs at least one bill, which the test body ensures by creating one while the list is
    // empty. The reference is good only until bills grows or shrinks.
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
        // Whatever the lines do not cover, which is the tax, is debited to the first line's
        // account. With lines of 10000 on 6200 and 5000 on 6300 and a total of 15500, the debits
        // are 10500 and 5000. This reads the first line, so a bill whose total differs from its
        // lines must have one.
        if (b.total != booked) p.debits[b.lines.front().first] += b.total - booked;
        // Zero entries are dropped so that two postings compare equal whenever they book the same
        // amounts.
        std::erase_if(p.debits, [](const auto& kv) { return kv.second == 0; });
        return p;
    }
    // A sign of +1 books the entry and -1 takes it back. Balances are debit minus credit, so a
    // bill of 15500 raises its expense accounts by 15500 in all and lowers 2000 by the same
    // amount.
    void book(const Posting& p, int sign) {
        for (const auto& [account, amount] : p.debits) balances[account] += sign * amount;
        balances["2000"] -= sign * p.total;
    }
    // To be called only when no posting is in force: a second call would overwrite the stored copy
    // while the first one's amounts stayed in the balances.
    void post(ModelBill& b) {
        b.posting = posting_of(b);
        book(*b.posting, +1);
    }
    // The posting must be set, as it is dereferenced without a check. Resetting it afterwards is
    // what lets edit post anew and remove expect the bill to be deletable.
    void reverse(ModelBill& b) {
        book(*b.posting, -1);
        b.posting.reset();
    }

    // Tax is passed in because the model bill does not store it. An id of 0 stands for a bill not
    // stored yet, and then no id is added.
    json::Value record(const ModelBill& b, Cents tax) {
        std::vector<Line> lines;
        lines.reserve(b.lines.size());
        for (const auto& [account, amount] : b.lines) lines.push_back({account, units(amount)});
        json::Value r = bill_record(supplier, b.number, b.date, lines, units(tax), b.status);
        r["amount_paid"] = units(b.paid);
        r["balance_due"] = units(b.balance);
        if (b.id) r["id"] = b.id;
        return r;
    }
    // Replaces the lines and computes the total again, handing the tax back through the reference.
    // Line amounts can be 0, so a whole bill can come to 0, and the model then books nothing for
    // it.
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
        // The counter goes up even if the create is then refused, so a number may be skipped but
        // is not handed out twice.
        b.number = fmt::format("BILL-{:04}", ++numbered);
        b.date = date();
        Cents tax = 0;
        random_content(b, tax);
        b.balance = b.total;
        json::Value r = record(b, tax);
        // A new bill is unpaid with nothing paid, whatever it is sent with,
        // unless it is made void: then it owes nothing and is not posted.
        const bool made_void = chance(10);
        // Set on the JSON only, after it was built; the model bill takes the void state further
        // down, once the command has accepted it.
        if (made_void) r["status"] = "void";
        if (chance(10)) r["balance_due"] = units(b.total + uniform(1, 500000));
        bool broken = chance(5);
        if (broken) r["line_items"][0]["account_id"] = 9999;  // fails after the bill row is in
        if (chance(5) && !bills.empty()) r["bill_number"] = bills.front().number;  // taken
        Reply reply = create_bill(r);
        if (!reply.ok) return false;
        EXPECT_FALSE(broken) << "a line naming no account was stored";
        b.id = std::stoll(reply.text);
        if (made_void) {
            b.status = "void";
            b.balance = 0;
        } else if (b.total > 0) {
            post(b);
        }
        bills.push_back(b);
        return true;
    }

    // Works on a copy that replaces the bill only after the command has accepted it, so a refused
    // edit leaves the model as it was.
    bool edit(ModelBill& b) {
        ModelBill next = b;
        // Recovers the tax as the total less the lines: a total of 15500 with lines of 10000 and
        // 5000 gives 500. The cases that keep the amounts send this same tax again.
        Cents tax = b.total;
        for (const auto& l : b.lines) tax -= l.second;
        switch (b.lines.empty() ? 2 : uniform(0, 4)) {  // a bill needs a line
            case 0:
                next.date = date();
                break;
            case 1:
                next.lines[uniform(0, int(next.lines.size()) - 1)].first = kExpenses[uniform(0, 3)];
                break;
            case 2:
                random_content(next, tax);
                break;
            case 3:  // to zero
                for (auto& l : next.lines) l.second = 0;
                tax = 0;
                next.total = 0;
                break;
            // The bill is sent back unchanged, which must leave its entry standing.
            default:
                break;
        }
        json::Value r = record(next, tax);
        // A stale form: its status, paid amount and balance are not taken.
        if (chance(30)) {
            r["status"] = chance(50) ? "void" : "unpaid";
            r["amount_paid"] = 0;
            r["balance_due"] = units(next.total + uniform(0, 100000));
        }
        Reply reply = call("update_bill", json::to_text({{"bill", r}}));
        if (b.status == "void") {
            EXPECT_EQ(reply.text, "Business rule violation: A void bill cannot be edited");
            return false;
        }
        // A total may come down to the paid amount but not under it. With 5000 paid, a new total
        // of 5000 is accepted, while 4000 is refused as 40.00 below 50.00.
        if (next.total < next.paid) {
            EXPECT_EQ(reply.text, fmt::format("Validation error: Total {:.2f} is below the {:.2f} already paid",
                                              units(next.total), units(next.paid)));
            return false;
        }
        EXPECT_TRUE(reply.ok) << reply.text;
        if (!reply.ok) return false;
        next.balance = next.total - next.paid;
        // Paid is tested first, so a bill edited to a zero total with nothing paid is unpaid and
        // not paid. With 5000 paid, a total of 5000 gives paid and one of 8000 gives partial.
        next.status = next.paid == 0 ? "unpaid" : next.balance == 0 ? "paid" : "partial";
        next.posting = b.posting;
        // An entry that would come out the same is left alone. Otherwise the old one is reversed
        // first and a new one made only for a positive total, so editing to zero leaves the bill
        // unposted and editing up from zero posts it.
        if (next.posting && !(*next.posting == posting_of(next))) reverse(next);
        if (!next.posting && next.total > 0) post(next);
        b = next;
        json::Value stored = get_bill(b.id);
        EXPECT_EQ(stored["status"], b.status);
        EXPECT_EQ(cents_of(stored["amount_paid"].get<double>()), b.paid);
        EXPECT_EQ(cents_of(stored["balance_due"].get<double>()), b.balance);
        return true;
    }

    bool pay(ModelBill& b) {
        // One draw in five aims at the limit, from the exact balance to 3 cents over it. The
        // others stay within the balance, where max keeps the range valid when nothing is owed;
        // the 1 cent then drawn has to be refused.
        Cents amount =
            chance(20) ? b.balance + uniform(0, 3) : uniform(1, static_cast<int>(std::max<Cents>(1, b.balance)));
        // The qualified name is needed because this method hides the base class's pay.
        Reply reply = PurchasesTest::pay(b.id, units(amount));
        bool allowed = amount > 0 && b.status != "void" && amount <= b.balance;
        EXPECT_EQ(reply.ok, allowed) << reply.text;
        if (!reply.ok) return false;
        b.paid += amount;
        b.balance -= amount;
        b.has_payments = true;
        b.status = b.balance == 0 ? "paid" : "partial";
        // A payment debits the payable and credits checking, so what is owed and the cash both
        // shrink by the amount.
        balances["2000"] += amount;
        balances["1010"] -= amount;
        return true;
    }

    bool void_bill(ModelBill& b) {
        EXPECT_TRUE(call("void_bill", fmt::format(R"({{"id": {}}})", b.id)).ok);
        // Voiding a bill twice is accepted and must change nothing, so the model is left alone;
        // booking the reversal again would count it double.
        if (b.status == "void") return true;
        if (b.posting) reverse(b);
        // Undoes the payments as well as the bill. For a bill of 15500 with 5000 paid, 2000 stands
        // at -10500 and 1010 at -5000; the reversal brings 2000 to 5000, and these two lines bring
        // both accounts to 0.
        balances["1010"] += b.paid;
        balances["2000"] -= b.paid;
        b.status = "void";
        b.paid = b.balance = 0;
        return true;
    }

    bool remove(std::size_t index) {
        ModelBill& b = bills[index];
        Reply reply = call("delete_bill", fmt::format(R"({{"id": {}}})", b.id));
        // Only a bill with no entry in force, no payment ever taken and no receipt naming it may
        // go. A posted bill without payments therefore becomes deletable once it is voided, unless
        // it is linked.
        bool allowed = !b.posting && !b.has_payments && !b.linked;
        EXPECT_EQ(reply.ok, allowed) << reply.text;
        if (!reply.ok) return false;
        // The reference b must not be used after this, since erasing shifts the later bills down.
        bills.erase(bills.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }

    bool new_order() {
        ModelOrder o;
        json::Value items = json::Value::array();
        int n = uniform(1, 3);
        for (int i = 0; i < n; ++i) {
            ModelOrderLine l{0, uniform(1, 10), 0, 0, uniform(1, 20000), chance(50)};
            o.subtotal += l.quantity * l.price;
            items.push_back({{"product_id", l.stocked ? json::Value(product) : json::Value(nullptr)},
                             {"description", fmt::format("Part {}", i)},
                             {"quantity", l.quantity},
                             {"unit_price", units(l.price)},
                             {"received_quantity", 0},
                             {"line_total", units(l.quantity * l.price)},
                             {"line_order", i}});
            o.lines.push_back(l);
        }
        o.tax = chance(50) ? uniform(0, 5000) : 0;
        // Orders are never removed from the list, so its size plus one gives a number not used
        // before.
        json::Value r = {{"po_number", fmt::format("PO-{:04}", orders.size() + 1)},
                         {"vendor_id", supplier},
                         {"order_date", date()},
                         {"status", "sent"},
                         {"subtotal", units(o.subtotal)},
                         {"tax_amount", units(o.tax)},
                         {"total", units(o.subtotal + o.tax)},
                         {"line_items", items}};
        o.id = call_ok("create_purchase_order", json::to_text({{"order", r}})).get<std::int64_t>();
        json::Value stored = get_order(o.id);
        std::size_t i = 0;
        // The ids are matched by position, so this relies on the lines coming back in the order
        // they were sent; receive names the lines by these ids.
        for (const auto& l : stored["line_items"]) o.lines[i++].id = l["id"].get<std::int64_t>();
        orders.push_back(o);
        return true;
    }

    // Entries in any order, some over what is left, some repeated, some
    // of 0 or less, now and then one of another order's lines.
    bool receive(ModelOrder& o) {
        json::Value items = json::Value::array();
        // Units claimed so far in this request, by line index, because one request may name the
        // same line several times.
        std::map<std::size_t, int> taken;
        bool allowed = true;
        int n = uniform(1, 4);
        for (int k = 0; k < n; ++k) {
            if (chance(4) && orders.size() > 1) {
                const ModelOrder& other = orders[uniform(0, int(orders.size()) - 1)];
                // If the draw lands on this same order, nothing is added here and an ordinary
                // entry is made below.
                if (other.id != o.id) {
                    items.push_back({{"line_item_id", other.lines.front().id}, {"quantity_received", 1}});
                    allowed = false;
                    continue;
                }
            }
            std::size_t i = static_cast<std::size_t>(uniform(0, int(o.lines.size()) - 1));
            const auto& l = o.lines[i];
            // Earlier entries of the same request count against the line: with 10 ordered, 4
            // received before and 3 already taken here, 3 are left. After an entry that went over,
            // this is negative, hence the max in the next draw.
            int left = l.quantity - l.received - taken[i];
            int q = chance(10) ? -uniform(0, 5) : chance(15) ? left + uniform(1, 3) : uniform(0, std::max(0, left));
            items.push_back({{"line_item_id", l.id}, {"quantity_received", q}});
            // One bad entry refuses the whole request, including its good entries. A quantity of 0
            // is accepted and adds nothing.
            if (q > left || q < 0) allowed = false;
            if (q > 0) taken[i] += q;
        }
        json::Value r = {{"purchase_order_id", o.id}, {"receipt_date", date()}, {"items", items}};
        Reply reply = call("receive_purchase_order_items", json::to_text({{"request", r}}));
        EXPECT_EQ(reply.ok, allowed) << reply.text;
        if (!reply.ok) return false;
        for (const auto& [i, q] : taken) {
            o.lines[i].received += q;
            if (o.lines[i].stocked) stock += q;
        }
        // A receipt counts even if all its quantities were 0, whereas a conversion looks at the
        // units received.
        ++o.unbilled_receipts;
        int ordered = 0, received = 0;
        for (const auto& l : o.lines) ordered += l.quantity, received += l.received;
        std::string status = get_order(o.id)["status"].get<std::string>();
        // The status follows the sums over all lines. An accepted request cannot take a line over
        // its quantity, so the sums meet only when every line is complete.
        EXPECT_EQ(status, received >= ordered ? "received" : received > 0 ? "partial" : "sent");
        return true;
    }

    // The bill is the value received since the last bill plus the order's
    // tax in proportion; once a receipt is billed, a conversion needs goods
    // received since.
    bool convert(ModelOrder& o) {
        json::Value r = {{"purchase_order_id", o.id}, {"bill_date", date()}, {"due_date", date()}};
        Reply reply = call("convert_purchase_order_to_bill", json::to_text({{"request", r}}));
        int unbilled = 0;
        for (const auto& l : o.lines) unbilled += l.received - l.billed;
        EXPECT_EQ(reply.ok, unbilled > 0) << reply.text;
        if (!reply.ok) return false;
        ModelBill b;
        b.id = std::stoll(reply.text);
        json::Value stored = get_bill(b.id);
        b.number = stored["bill_number"].get<std::string>();
        b.date = r["bill_date"].get<std::string>();
        // The command chose this number, so the counter is moved up to it: after BILL-0012 the
        // next create asks for BILL-0013 and does not collide. The first five characters are the
        // prefix.
        numbered = std::max(numbered, std::stoi(b.number.substr(5)));
        Cents subtotal = 0, before = 0, through = 0;
        // Both sums must be taken before the loop below sets billed to received, or they would be
        // equal and the bill's tax would come out as 0.
        for (const auto& l : o.lines) before += l.billed * l.price, through += l.received * l.price;
        for (auto& l : o.lines) {
            if (l.received > l.billed) {
                b.lines.push_back({kGoods, (l.received - l.billed) * l.price});
                subtotal += (l.received - l.billed) * l.price;
            }
            l.billed = l.received;
        }
        // The order's tax on all billed so far less what the bills before
        // took, each share to the nearest cent, halves up (all figures are
        // positive): the bills of an order add up to its tax.
        auto share = [&](Cents value) {
            // Adding half the divisor before the integer division rounds to the nearest cent. With
            // a subtotal of 300 and a tax of 10, values of 100, 200 and 300 give 3, 7 and 10, so
            // three equal bills carry 3, 4 and 3.
            return o.subtotal == 0 ? 0 : (2 * value * o.tax + o.subtotal) / (2 * o.subtotal);
        };
        Cents tax = share(through) - share(before);
        b.total = b.balance = subtotal + tax;
        EXPECT_EQ(cents_of(stored["total"].get<double>()), b.total);
        if (b.total > 0) post(b);
        b.linked = o.unbilled_receipts > 0;
        o.converted = o.converted || b.linked;
        o.unbilled_receipts = 0;
        bills.push_back(b);
        return true;
    }

    // ---- what must hold ------------------------------------------------------
    // Every table's every row, as text.
    std::string digest() {
        // The lock is held for the whole read, so all tables are seen in one state.
        auto g = db->lock();
        std::string out;
        auto tables = g->query_all("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                                   [](const db::Row& r) { return r.get<std::string>(0); });
        EXPECT_TRUE(tables);
        for (const auto& t : tables.value_or(std::vector<std::string>{})) {
            auto cols = g->query_all(
                "SELECT name FROM pragma_table_info(?1) ORDER BY cid",
                [](const db::Row& r) { return r.get<std::string>(0); }, t);
            // The row is built as one SQL text expression. quote() keeps a null apart from an
            // empty text, and without it a single null column would turn the whole joined row into
            // null.
            std::string row = "''";
            for (const auto& c : cols.value_or(std::vector<std::string>{}))
                row += fmt::format(" || '|' || quote(\"{}\")", c);
            auto rows = g->query_all(fmt::format("SELECT {} FROM \"{}\" ORDER BY rowid", row, t),
                                     [](const db::Row& r) { return r.get<std::string>(0); });
            out += t + ":";
            for (const auto& r : rows.value_or(std::vector<std::string>{})) out += r + "\n";
        }
        return out;
    }

    void books_agree(int step) {
        // The as-of date lies after every date the steps can draw, so all entries are counted.
        json::Value tb = call_ok("get_trial_balance", R"({"asOfDate": "2100-12-31"})");
        EXPECT_TRUE(tb["is_balanced"].get<bool>()) << "step " << step;
        EXPECT_EQ(cents_of(tb["total_debits"].get<double>()), cents_of(tb["total_credits"].get<double>()))
            << "step " << step;
        // Runs after refused steps too, so a refusal must leave the reported figures on the model
        // as well as the tables unchanged.
        for (const auto& [account, cents] : balances)
            EXPECT_EQ(cents_of(balance(account)), cents) << account << " at step " << step;
        EXPECT_EQ(value<double>("SELECT quantity_on_hand FROM products WHERE id = ?1", product), stock)
            << "step " << step;
    }
    json::Value get_order(std::int64_t id) { return call_ok("get_purchase_order", fmt::format(R"({{"id": {}}})", id)); }

    std::mt19937 rng;
    std::int64_t supplier = 0, product = 0;
    int numbered = 0, stock = 0;
    std::vector<ModelBill> bills;
    std::vector<ModelOrder> orders;
    std::map<std::string, Cents> balances;  // debit minus credit
};

TEST_P(PurchasesPropertyTest, BooksFollowTheModel) {
    int refused = 0;
    for (int step = 0; step < 200; ++step) {
        // Taken before anything is drawn, since whether the step will be refused is known only
        // afterwards.
        std::string before = digest();
        bool done = true;
        int pick = uniform(0, 99);
        // A quarter of the steps go to orders. Of all 100 picks, 18 create a bill, 18 edit, 20
        // pay, 10 void and 9 delete, and an empty list of bills or orders falls back to making
        // one.
        if (pick >= 75) {
            int on = uniform(0, 99);
            if (orders.empty() || on < 20) done = new_order();
            else if (on < 75) done = receive(orders[uniform(0, int(orders.size()) - 1)]);
            else done = convert(orders[uniform(0, int(orders.size()) - 1)]);
        } else if (bills.empty() || pick < 18) done = create();
        else if (pick < 36) done = edit(any_bill());
        else if (pick < 56) done = pay(any_bill());
        else if (pick < 66) done = void_bill(any_bill());
        else done = remove(static_cast<std::size_t>(uniform(0, int(bills.size()) - 1)));
        if (!done) {
            ++refused;
            EXPECT_EQ(digest(), before) << "a refused step changed the file at step " << step;
        }
        books_agree(step);
        // Once the model and the books have parted, every later step would report the same
        // difference again, so the run stops at the first failing step.
        if (HasFailure()) break;
    }
    // Without this, a run in which hardly anything was refused would pass while barely testing
    // that refusals leave the tables alone.
    EXPECT_GT(refused, 5);  // the run did meet refusals
}

// Each seed is a test of its own with its own setup, so a failing one can be run alone.
INSTANTIATE_TEST_SUITE_P(Seeds, PurchasesPropertyTest, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
