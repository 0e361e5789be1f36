/*
 * Checks how a feed reply's text becomes accounts and transactions, and how the amounts and times
 * in it are then read. The helpers build a reply from the inside out: a transaction goes into an
 * account, and the account into a reply, which the reader tests pass to
 * simplefin_account_set_from_json. The reader judges structure and leaves amounts as text; the
 * value tests call the amount, balance and date conversions directly. The last test joins both
 * halves by building summaries from parsed accounts and hand-made mappings.
 */
#include "services/banking/simplefin_format.hpp"
#include "services/banking/simplefin_sync.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvanta;

namespace {

// One account in the feed's form, with `extra` members spliced in.
std::string feed_account(const std::string& extra = "", const std::string& balance = "\"100.00\"") {
    // The balance is a raw JSON token that brings its own quotes, so a case can also pass the bare
    // number 100.5. Extra members must start with a comma, as they follow the balance date
    // directly.
    return R"({"org":{"name":"First Bank"},"id":"ACT-1","name":"Checking","currency":"USD","balance":)" + balance +
           R"(,"balance-date":1700000000)" + extra + "}";
}
std::string reply_of(const std::string& account) { return R"({"accounts":[)" + account + "]}"; }
// Takes the finished text of one transaction, closing brace included.
std::string with_transaction(const std::string& txn) { return feed_account(R"(,"transactions":[)" + txn + "]"); }
// Left without its closing brace so that a case can append optional members; whoever uses it must
// add the brace.
const std::string kTxn = R"({"id":"T1","posted":1700000000,"amount":"-12.50","description":"Coffee")";

TEST(SimplefinReader, AcceptsWhatTheFormatAllows) {
    struct Case {
        std::string name, body;
        std::size_t accounts;
    };
    // Each body must be accepted as a whole, and the account count shows that odd but allowed
    // parts didn't cost an account. Repeating an unlisted key such as "x" is allowed, whereas
    // repeating a listed one is refused further down.
    const std::vector<Case> cases = {
        {"only an empty account list", R"({"accounts":[]})", 0},
        {"white space around every token", " \n\t{ \"accounts\" :\r\n [ ] } \n", 0},
        {"unlisted keys at any depth, repeated, of any shape",
         R"({"x":{"a":[1,{"b":null}]},"x":2,"accounts":[)" +
             feed_account(R"(,"extra":{"k":[[{}]]},"zzz":[true,1.5e9])") + R"(],"tail":"t"})",
         1},
        {"a balance with a thousands separator stays text", reply_of(feed_account("", "\"1,234.56\"")), 1},
        {"a negative posted time",
         reply_of(with_transaction(R"({"id":"T","posted":-1,"amount":"1","description":"d"})")), 1},
        {"optional keys null", reply_of(with_transaction(kTxn + R"(,"payee":null,"memo":null,"transacted_at":null,
            "pending":null})")),
         1},
        {"no org at all", R"({"accounts":[{"id":"A","name":"N","currency":"USD","balance":"1","balance-date":0}]})", 1},
        {"an org of nothing",
         R"({"accounts":[{"org":{},"id":"A","name":"N","currency":"USD","balance":"1","balance-date":0}]})", 1},
        {"a null org",
         R"({"accounts":[{"org":null,"id":"A","name":"N","currency":"USD","balance":"1","balance-date":0}]})", 1},
        {"the service's errors", R"({"errors":["Connection to First Bank may need attention"],"accounts":[]})", 0},
    };
    for (const auto& c : cases) {
        auto r = banking::simplefin_account_set_from_json(c.body);
        // Stops at the first refused body, because the next line needs a parsed result.
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        EXPECT_EQ(r->accounts.size(), c.accounts) << c.name;
    }
}

// Three accounts cover the range of optional members: the first has nearly all of them, the second
// an empty org and an empty list, the third neither. The second's balance "x" is no amount, yet
// the reply is accepted, since reading text as money happens later.
TEST(SimplefinReader, ReadsTheFieldsAsGiven) {
    auto r = banking::simplefin_account_set_from_json(
        R"({"errors":["e1"],"accounts":[)" +
        feed_account(R"(,"available-balance":"90","transactions":[)" + kTxn +
                         R"(,"payee":"Cafe","memo":"m","transacted_at":1699990000,"pending":true}])",
                     "\"1,234.56\"") +
        "," + R"({"org":{},"id":"B","name":"N","currency":"EUR","balance":"x","balance-date":0,"transactions":[]})" +
        "," + R"({"id":"C","name":"N","currency":"USD","balance":"1","balance-date":0})" + "]}");
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->errors, std::vector<std::string>{"e1"});
    // Must hold before the accounts are indexed below.
    ASSERT_EQ(r->accounts.size(), 3u);
    const auto& a = r->accounts[0];
    EXPECT_EQ(a.org->name, "First Bank");
    EXPECT_EQ(a.balance, "1,234.56");
    EXPECT_EQ(a.available_balance, "90");
    ASSERT_TRUE(a.transactions);
    const auto& t = a.transactions->at(0);
    EXPECT_EQ(t.id, "T1");
    EXPECT_EQ(t.amount, "-12.50");
    EXPECT_EQ(t.payee, "Cafe");
    // Comparing an optional with a value fails when it is empty, so these checks also prove that
    // the member was read.
    EXPECT_EQ(t.transacted_at, 1699990000);
    EXPECT_EQ(t.pending, true);
    // An empty list and no list are told apart: the import skips the latter.
    ASSERT_TRUE(r->accounts[1].transactions);
    EXPECT_TRUE(r->accounts[1].transactions->empty());
    // An empty org is present but nameless, while an account without the key has no org at all;
    // this check and the last one keep the two apart.
    EXPECT_FALSE(r->accounts[1].org->name);
    EXPECT_FALSE(r->accounts[2].transactions);
    EXPECT_FALSE(r->accounts[2].org);
}

// One fault anywhere refuses the whole reply, so a caller never gets part of the accounts. Each
// case is meant to break a single rule: 9223372036854775808, for instance, is one above the
// largest signed 64-bit number, and the repeated account id follows the "ACT-1" that the helper
// already wrote.
TEST(SimplefinReader, RefusesTheWholeReplyOnAnyBrokenRule) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"an empty body", ""},
        {"white space alone", " \n "},
        {"no accounts", R"({"errors":[]})"},
        {"null accounts", R"({"accounts":null})"},
        {"text after the document", R"({"accounts":[]} x)"},
        {"a second document", R"({"accounts":[]}{})"},
        {"the document an array", R"([[]])"},
        {"an account as an array", R"({"accounts":[["o","A","N","USD","1",0]]})"},
        {"a null account", R"({"accounts":[null]})"},
        {"a balance as a JSON number", reply_of(feed_account("", "100.5"))},
        {"a posted time with a fraction",
         reply_of(with_transaction(R"({"id":"T","posted":1.5,"amount":"1","description":"d"})"))},
        {"a posted time in exponent form",
         reply_of(with_transaction(R"({"id":"T","posted":1e3,"amount":"1","description":"d"})"))},
        {"a quoted posted time",
         reply_of(with_transaction(R"({"id":"T","posted":"1","amount":"1","description":"d"})"))},
        {"a posted time beyond 64 bits",
         reply_of(with_transaction(R"({"id":"T","posted":9223372036854775808,"amount":"1","description":"d"})"))},
        {"pending not a boolean", reply_of(with_transaction(kTxn + R"(,"pending":"yes"})"))},
        {"an amount as a number",
         reply_of(with_transaction(R"({"id":"T","posted":1,"amount":-1.5,"description":"d"})"))},
        {"a transaction without an id", reply_of(with_transaction(R"({"posted":1,"amount":"1","description":"d"})"))},
        {"a transaction as text", reply_of(feed_account(R"(,"transactions":["T1"])"))},
        {"an account id twice", reply_of(feed_account(R"(,"id":"ACT-2")"))},
        {"accounts twice", R"({"accounts":[],"accounts":[]})"},
        {"an org name twice",
         R"({"accounts":[{"org":{"name":"a","name":"b"},"id":"A","name":"N","currency":"USD","balance":"1","balance-date":0}]})"},
        {"an org that is text",
         R"({"accounts":[{"org":"bank","id":"A","name":"N","currency":"USD","balance":"1","balance-date":0}]})"},
        {"no balance date", R"({"accounts":[{"id":"A","name":"N","currency":"USD","balance":"1"}]})"},
        {"errors holding a number", R"({"errors":[1],"accounts":[]})"},
        {"a key matched only by case", R"({"Accounts":[]})"},
        {"cut short", R"({"accounts":[{"id":"A")"},
    };
    for (const auto& [name, body] : cases) {
        auto r = banking::simplefin_account_set_from_json(body);
        // Goes on after a failure, so one run names every body that was wrongly accepted.
        EXPECT_FALSE(r) << name;
    }
}

TEST(SimplefinValues, AmountsAreFiniteWholeCentsInRange) {
    // A sign and an exponent are fine: "1e2" is 100.00, so 10000 cents. "12.345" would be 1234.5
    // cents and is refused rather than rounded. The limit lies between 999999999999.99 and
    // 1000000000000.00, and "1e400" is too large for a double. Spaces, currency signs and
    // thousands separators are refused, not stripped.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"-12.50", -1250},
        {"0.00", 0},
        {"+3", 300},
        {"1e2", 10000},
        {"999999999999.99", 99999999999999},
        {"-0.01", -1},
        {"12.345", std::nullopt},
        {"1000000000000.00", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"inf", std::nullopt},
        {"NaN", std::nullopt},
        {"1,000.00", std::nullopt},
        {" 5", std::nullopt},
        {"$5", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const auto& [text, cents] : cases) {
        auto m = banking::read_feed_amount(text);
        // Both sides must agree on whether there is a value before either is read; refused texts
        // end here.
        ASSERT_EQ(m.has_value(), cents.has_value()) << text;
        if (m) {
            EXPECT_EQ(m->cents(), *cents) << text;
        }
    }
    // For display, text that can't be read as an amount becomes zero instead of an error, so a
    // shown 0.0 doesn't prove that the feed sent zero.
    EXPECT_EQ(banking::feed_balance_for_display("1,234.56"), 0.0);
    EXPECT_EQ(banking::feed_balance_for_display("-5.25"), -5.25);
}

TEST(SimplefinValues, TimesBecomeUtcCalendarDates) {
    // Times before 1970 must round down to their day: -1 belongs to 1969-12-31, though plain
    // division by 86400 would give day 0. -86400 is the first second of that day, and -86401 falls
    // on the day before. Years 0000 to 9999 are accepted, with the first and last second tested on
    // both sides; the 64-bit extremes must give no date either.
    const std::vector<std::pair<std::int64_t, std::optional<std::string>>> cases = {
        {0, "1970-01-01"},
        {86399, "1970-01-01"},
        {-1, "1969-12-31"},
        {-86400, "1969-12-31"},
        {-86401, "1969-12-30"},
        {951782400, "2000-02-29"},
        {1700000000, "2023-11-14"},
        {253402300799, "9999-12-31"},
        {253402300800, std::nullopt},
        {-62167219200, "0000-01-01"},
        {-62167219201, std::nullopt},
        {INT64_MAX, std::nullopt},
        {INT64_MIN, std::nullopt},
    };
    for (const auto& [seconds, date] : cases) EXPECT_EQ(banking::utc_date_of_seconds(seconds), date) << seconds;
}

TEST(SimplefinValues, SummariesShowEachFeedAccountWithItsMapping) {
    // The second account has an unreadable balance and a time one second past the year 9999, so
    // both fallbacks are tested on one account that also has no org and no mapping.
    auto r = banking::simplefin_account_set_from_json(
        R"({"accounts":[{"org":{"name":"First Bank"},"id":"A","name":"Checking","currency":"USD","balance":"-5.25","balance-date":0},
                        {"id":"B","name":"Savings","currency":"EUR","balance":"lots","balance-date":253402300800},
                        {"id":"C","name":"Card","currency":"USD","balance":"1","balance-date":86400}]})");
    ASSERT_TRUE(r) << r.error();
    SimplefinAccountMapping a;
    a.id = 1;
    a.simplefin_account_id = "A";
    a.bank_account_id = 7;
    a.bank_account_name = "Operating";
    SimplefinAccountMapping c_inactive;
    c_inactive.id = 2;
    c_inactive.simplefin_account_id = "C";
    c_inactive.bank_account_id = 8;
    c_inactive.is_active = false;  // still shown as mapped; its bank account row is gone
    // Mappings are matched by feed account id, and the result keeps the order of the accounts,
    // which the indexes below rely on.
    auto s = banking::simplefin_account_summaries(r->accounts, {a, c_inactive});
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].org_name, "First Bank");
    EXPECT_EQ(s[0].balance, -5.25);
    EXPECT_EQ(s[0].balance_date, "1970-01-01");
    EXPECT_TRUE(s[0].is_mapped);
    EXPECT_EQ(s[0].mapped_bank_account_id, 7);
    EXPECT_EQ(s[0].mapped_bank_account_name, "Operating");
    EXPECT_FALSE(s[1].org_name);
    EXPECT_EQ(s[1].balance, 0.0);
    // A time without a calendar date gives an empty text and doesn't drop the account from the
    // list.
    EXPECT_EQ(s[1].balance_date, "");
    EXPECT_FALSE(s[1].is_mapped);
    EXPECT_FALSE(s[1].mapped_bank_account_id);
    EXPECT_TRUE(s[2].is_mapped);
    EXPECT_EQ(s[2].mapped_bank_account_id, 8);
    // The bank account id is still reported when the mapping has no name, so callers must treat
    // the name as optional even for a mapped account.
    EXPECT_FALSE(s[2].mapped_bank_account_name);
}

}  // namespace
