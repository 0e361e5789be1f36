// Currencies and exchange rates through their commands: the seeded list,
// upper-cased codes, the in-use refusal, the rate lookup with its identity
// and inverse cases, replacement, conversion, and the audit rows.
#include "core/unicode_case.hpp"
#include "unit/tracking/tracking_test_support.hpp"

#include <gmock/gmock.h>

#include <map>
#include <random>
#include <tuple>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

// Sends the currency commands as JSON through the inherited call helpers and checks both the
// replies and the rows behind them. Tests that expect a refusal use the raw Reply from create,
// while codes goes through call_ok.
class CurrencyTest : public test::TrackingTest {
protected:
    // The filter is pasted in as raw JSON, so it can be an object of named fields or a positional
    // array. The reply's order is kept, which lets ElementsAre check the sorting too.
    std::vector<std::string> codes(const std::string& filter = "{}") {
        std::vector<std::string> out;
        for (const auto& c : call_ok("get_currencies", "{\"filter\": " + filter + "}"))
            out.push_back(c["code"].get<std::string>());
        return out;
    }
    // Hands back the Reply unchecked so a test can expect a refusal. The three decimal places are
    // fixed here, and the kwd test reads them back.
    Reply create(const std::string& code, const std::string& name = "Name", bool active = true) {
        json::Value c = {{"code", code}, {"name", name}, {"symbol", "¤"}, {"decimal_places", 3}, {"is_active", active}};
        return call("create_currency", json::to_text({{"currency", c}}));
    }
    // Compares with the stored code, so callers pass the upper-case form.
    std::int64_t id_of(const std::string& code) {
        return value<std::int64_t>("SELECT id FROM currencies WHERE code = ?1", code);
    }
};

// The full mapping can change the number of characters: ß becomes two letters and the ﬁ ligature
// splits into F and I, so the work cannot be done in place one character at a time.
TEST(UpperCase, FullUnicodeMapping) {
    const std::pair<const char*, const char*> cases[] = {
        {"eur", "EUR"}, {"Kwd", "KWD"}, {"straße", "STRASSE"}, {"ﬁx", "FIX"}, {"ǆ", "Ǆ"}, {"ö1-x", "Ö1-X"},
        {"", ""},       {"i", "I"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(unicode::to_upper_full(in), out) << in;
    // The byte 0xFF cannot occur in UTF-8. It comes out as U+FFFD, whose three bytes are EF BF BD,
    // and the valid letter before it is still mapped.
    EXPECT_EQ(unicode::to_upper_full("a\xff"), "A\xEF\xBF\xBD");
}

TEST_F(CurrencyTest, SeededListInCodeOrderAndItsFilters) {
    EXPECT_THAT(codes(), ElementsAre("AUD", "BRL", "CAD", "CHF", "CNY", "EUR", "GBP", "HKD", "INR", "JPY", "KRW", "MXN",
                                     "NZD", "SGD", "USD"));
    // None of these codes contains "dol", so the match comes from another field. The JPY search
    // further down shows that the code is searched as well, since "Japanese Yen" does not contain
    // it.
    EXPECT_THAT(codes(R"({"search": "dol"})"), ElementsAre("AUD", "CAD", "HKD", "NZD", "SGD", "USD"));
    // An empty search narrows nothing: all 15 seeded rows come back.
    EXPECT_EQ(codes(R"({"search": ""})").size(), 15u);
    EXPECT_TRUE(codes(R"({"is_active": false})").empty());
    // SQL is used because the commands take is_active as a boolean, and BRL needs a stored number
    // that is neither 0 nor 1.
    exec(
        "UPDATE currencies SET is_active = 0 WHERE code = 'CHF'; UPDATE currencies SET is_active = 2 WHERE code = 'BRL'");
    // BRL, now holding 2, is not listed here although its record reads as inactive: the filter
    // wants a stored 0, while the flag in a record is true just for 1.
    EXPECT_THAT(codes(R"({"is_active": false})"), ElementsAre("CHF"));
    // Only a stored 1 reads as active.
    EXPECT_FALSE(call_ok("get_currency_by_code", R"({"code": "BRL"})")["is_active"].get<bool>());
    // The positional form is (is_active, search).
    EXPECT_THAT(codes(R"([true, "franc"])"), ElementsAre());
    // CHF was switched off above, so the same search finds nothing among active rows and finds it
    // among inactive ones.
    EXPECT_THAT(codes(R"([false, "franc"])"), ElementsAre("CHF"));
    // List rows have no created_at; the record has.
    EXPECT_EQ(call("get_currencies", R"({"filter": {"search": "JPY"}})").text,
              R"([{"id":7,"code":"JPY","name":"Japanese Yen","symbol":"¥","decimal_places":0,"is_active":true}])");
    EXPECT_TRUE(call_ok("get_currency", R"({"id": 7})").contains("created_at"));
    // USD has id 1 although AUD sorts first, so the order of the list comes from the codes and not
    // from the ids.
    EXPECT_EQ(call_ok("get_currency_by_code", R"({"code": "USD"})")["id"], 1);
    // This lookup takes the code as typed, unlike create and update, and the message quotes it
    // back unchanged.
    EXPECT_EQ(call("get_currency_by_code", R"({"code": "usd"})").text, "Not found: Currency usd not found");
    EXPECT_EQ(call("get_currency", R"({"id": 999})").text, "Not found: Currency 999 not found");
}

TEST_F(CurrencyTest, CodesUpperCasedTheAuditKeepingWhatWasTyped) {
    // Upper-casing comes before the duplicate check, so "eur" meets the seeded EUR and the message
    // names the upper-case form.
    EXPECT_EQ(create("eur").text, "Validation error: Currency EUR already exists");
    Reply r = create("kwd", "Kuwaiti Dinar");
    ASSERT_TRUE(r.ok) << r.text;
    json::Value kwd = json::Value::parse(r.text);
    EXPECT_EQ(kwd["code"], "KWD");
    EXPECT_EQ(kwd["decimal_places"], 3);
    const std::int64_t id = kwd["id"].get<std::int64_t>();
    // The code is again typed in lower case and is the row's own, so this edit also shows that a
    // currency is not a duplicate of itself.
    json::Value edit = {{"id", id},       {"code", "kwd"},       {"name", "Dinar"},
                        {"symbol", "KD"}, {"decimal_places", 3}, {"is_active", false}};
    json::Value saved = call_ok("update_currency", json::to_text({{"currency", edit}}));
    EXPECT_EQ(saved["code"], "KWD");
    EXPECT_FALSE(saved["is_active"].get<bool>());
    // The same edit with another row's code is refused, again after upper-casing.
    json::Value onto_usd = edit;
    onto_usd["code"] = "usd";
    EXPECT_EQ(call("update_currency", json::to_text({{"currency", onto_usd}})).text,
              "Validation error: Currency USD already exists");
    edit.erase("id");
    EXPECT_EQ(call("update_currency", json::to_text({{"currency", edit}})).text, "Currency ID required");
    // An update of an unknown id fails but still leaves an audit row, with NULL for the old
    // values, as the list below expects.
    edit["id"] = 500;
    EXPECT_EQ(call("update_currency", json::to_text({{"currency", edit}})).text, "Not found: Currency 500 not found");
    // Deleting an unknown id is answered as a success, and its audit row has NULL on both sides.
    call_ok("delete_currency", R"({"id": 501})");
    // Each row reads table, id, action, old values, new values. The old side comes from the stored
    // record (KWD) and the new side from the request (kwd). The two duplicate refusals and the
    // update without an id leave no row. Doubled braces are fmt's escape for a single one.
    EXPECT_THAT(audit_rows(),
                ElementsAre(fmt::format(R"(currencies|{}|INSERT|NULL|{{"code":"kwd","name":"Kuwaiti Dinar"}})", id),
                            fmt::format(R"(currencies|{}|UPDATE|{{"code":"KWD","name":"Kuwaiti Dinar"}}|)"
                                        R"({{"code":"kwd","name":"Dinar"}})",
                                        id),
                            R"(currencies|500|UPDATE|NULL|{"code":"kwd","name":"Dinar"})",
                            R"(currencies|501|DELETE|NULL|NULL)"));
}

TEST_F(CurrencyTest, DeleteRefusedWhileTheCodeIsNamed) {
    const std::int64_t usd = id_of("USD");
    const std::int64_t gbp = id_of("GBP");
    // One rate names both currencies, so the two deletes below differ in whether anything besides
    // a rate holds the code.
    call_ok("create_exchange_rate", R"({"rate": {"from_currency_code": "GBP", "to_currency_code": "USD", "rate": 1.3,)"
                                    R"( "effective_date": "2024-01-01", "source": "manual"}})");
    // With no party or document yet, even USD may go; here it stays.
    exec("INSERT INTO customers (company_name) VALUES ('Acme')");
    EXPECT_EQ(call("delete_currency", fmt::format(R"({{"id": {}}})", usd)).text,
              "Business rule violation: Cannot delete currency that is in use. Deactivate it instead.");
    // The refusal leaves no audit row for the currency.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM audit_log WHERE table_name = 'currencies'"), 0);
    // A currency that only a rate names goes, and its rates stay.
    call_ok("delete_currency", fmt::format(R"({{"id": {}}})", gbp));
    // Fifteen seeded currencies less GBP.
    EXPECT_EQ(count("currencies"), 14);
    EXPECT_EQ(count("exchange_rates"), 1);
    // The rate's own insert was audited earlier, so only the last row is compared. A delete
    // records the old code and name and has no new values.
    EXPECT_EQ(audit_rows().back(),
              fmt::format(R"(currencies|{}|DELETE|{{"code":"GBP","name":"British Pound"}}|NULL)", gbp));
}

// Saves rates and looks them up by date through the commands. The save and lookup helpers return
// the raw Reply for tests of refusals, while add is for rates that must be accepted.
class ExchangeRateTest : public test::TrackingTest {
protected:
    // Passing an id turns the same payload into an update; without one it is a create.
    Reply save(const std::string& from, const std::string& to, double rate, const std::string& date,
               std::optional<std::int64_t> id = std::nullopt, const std::string& source = "manual") {
        json::Value r = {{"from_currency_code", from},
                         {"to_currency_code", to},
                         {"rate", rate},
                         {"effective_date", date},
                         {"source", source}};
        if (id) r["id"] = *id;
        return call(id ? "update_exchange_rate" : "create_exchange_rate", json::to_text({{"rate", r}}));
    }
    // A refusal is reported with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The test then goes on with id 0, and the error text is never parsed as JSON.
    std::int64_t add(const std::string& from, const std::string& to, double rate, const std::string& date) {
        Reply r = save(from, to, rate, date);
        EXPECT_TRUE(r.ok) << r.text;
        return r.ok ? json::Value::parse(r.text)["id"].get<std::int64_t>() : 0;
    }
    // The lookup's arguments are in camel case, unlike the snake-case fields of a rate record.
    Reply lookup(const std::string& from, const std::string& to, const std::string& date) {
        json::Value a = {{"fromCode", from}, {"toCode", to}, {"date", date}};
        return call("get_exchange_rate_for_date", json::to_text(a));
    }
};

TEST_F(ExchangeRateTest, IdentityDirectAndInverse) {
    exec("DROP TABLE exchange_rates");  // the identity never reads the table
    // No stored row stands behind an identity rate, so id and created_at are null and the
    // effective date is simply the date asked for.
    EXPECT_EQ(lookup("USD", "USD", "1900-01-01").text,
              R"({"id":null,"from_currency_code":"USD","to_currency_code":"USD","rate":1.0,)"
              R"("effective_date":"1900-01-01","source":"identity","created_at":null})");
    // The codes are compared as typed, so "usd" and "USD" are not the same currency here. The
    // lookup goes on to the dropped table and fails.
    EXPECT_FALSE(lookup("usd", "USD", "2024-01-01").ok);
}

TEST_F(ExchangeRateTest, DirectBeatsNewerReverseAndTheInverseNamesItsRow) {
    // With 0.5 the inverse is exactly 2.0 in binary, so plain equality is enough below.
    std::int64_t usd_eur = add("USD", "EUR", 0.5, "2024-01-01");
    // Only the reverse row exists, so the rate is 1 / 0.5. The codes are those asked for, while
    // the id and the effective date are those of the stored USD to EUR row.
    json::Value inv = json::Value::parse(lookup("EUR", "USD", "2024-06-01").text);
    EXPECT_EQ(inv["rate"], 2.0);
    EXPECT_EQ(inv["source"], "inverse:manual");
    EXPECT_EQ(inv["id"], usd_eur);
    EXPECT_EQ(inv["effective_date"], "2024-01-01");
    EXPECT_EQ(inv["from_currency_code"], "EUR");
    EXPECT_EQ(inv["to_currency_code"], "USD");

    // This direct rate is older than both reverse rows once the next one is added, and it must
    // still win.
    add("EUR", "USD", 1.05, "2023-06-01");
    add("USD", "EUR", 0.9, "2024-05-01");
    // Had the newest row of either direction been taken, the answer would be 1 / 0.9, about 1.11.
    EXPECT_EQ(json::Value::parse(lookup("EUR", "USD", "2024-06-01").text)["rate"], 1.05);
    // The day itself counts; before every rate of both directions nothing does.
    EXPECT_EQ(json::Value::parse(lookup("USD", "EUR", "2024-05-01").text)["rate"], 0.9);
    // One day before 2023-06-01, the earliest date stored for this pair in either direction.
    EXPECT_EQ(lookup("USD", "EUR", "2023-05-31").text,
              "Not found: No exchange rate found for USD to EUR on or before 2023-05-31");
    // Lower-case codes find nothing stored, and no third currency is used.
    EXPECT_FALSE(lookup("usd", "eur", "2024-06-01").ok);
    // USD to EUR and EUR to GBP now both exist, so a chain would give 0.9 * 0.8 = 0.72. The lookup
    // refuses instead.
    add("EUR", "GBP", 0.8, "2024-01-01");
    EXPECT_FALSE(lookup("USD", "GBP", "2024-06-01").ok);
}

TEST_F(ExchangeRateTest, ReplacementConversionAndTheList) {
    std::int64_t first = add("eur", "usd", 1.08, "2024-01-01");
    // The first rate was stored in upper case, so this one has the same pair and date and takes
    // its place.
    std::int64_t second = add("EUR", "USD", 1.1, "2024-01-01");
    // The replacement gets a new id rather than changing the old row in place, so an id kept from
    // before no longer names a row.
    EXPECT_NE(first, second);
    EXPECT_EQ(count("exchange_rates"), 1);
    Reply conv =
        call("convert_currency", R"({"fromCode": "EUR", "toCode": "USD", "amount": 100, "date": "2024-02-01"})");
    // In doubles 100 * 1.1 is 110.00000000000001, so the amount is not rounded to the currency's
    // decimal places. The effective date is that of the rate used, not the date asked for.
    EXPECT_EQ(conv.text, R"({"from_currency":"EUR","to_currency":"USD","original_amount":100.0,)"
                         R"("converted_amount":110.00000000000001,"rate":1.1,"effective_date":"2024-01-01"})");
    // No rate joins EUR and JPY in either direction, and the conversion passes on the lookup's own
    // message.
    EXPECT_EQ(
        call("convert_currency", R"({"fromCode": "EUR", "toCode": "JPY", "amount": 1, "date": "2024-02-01"})").text,
        "Not found: No exchange rate found for EUR to JPY on or before 2024-02-01");

    add("GBP", "USD", 1.3, "2024-03-01");
    add("CAD", "USD", 0.7, "2024-03-01");
    // Despite its name this returns the from code joined to the date, such as "CAD2024-03-01",
    // which makes the order easy to read.
    auto list_ids = [&](const std::string& filter) {
        std::vector<std::string> out;
        for (const auto& r : call_ok("get_exchange_rates", "{\"filter\": " + filter + "}"))
            out.push_back(r["from_currency_code"].get<std::string>() + r["effective_date"].get<std::string>());
        return out;
    };
    // The newest date comes first, and within a date the from code ascends: CAD before GBP.
    EXPECT_THAT(list_ids("{}"), ElementsAre("CAD2024-03-01", "GBP2024-03-01", "EUR2024-01-01"));
    EXPECT_THAT(list_ids(R"({"from_currency_code": "GBP"})"), ElementsAre("GBP2024-03-01"));
    // Filters match the stored code exactly; they are not upper-cased as saved codes are.
    EXPECT_THAT(list_ids(R"({"from_currency_code": "gbp"})"), ElementsAre());
    // Both ends of the range are included, so a range of one day still finds that day's rate.
    EXPECT_THAT(list_ids(R"({"date_from": "2024-01-01", "date_to": "2024-01-01"})"), ElementsAre("EUR2024-01-01"));
    EXPECT_FALSE(call_ok("get_exchange_rates", R"({"filter": {}})")[0].contains("created_at"));
    // The id from the second add is used because the first row was replaced.
    EXPECT_TRUE(call_ok("get_exchange_rate", fmt::format(R"({{"id": {}}})", second)).contains("created_at"));
}

TEST_F(ExchangeRateTest, RatesNotAboveZeroAreRefusedAndPassedOver) {
    // Zero itself is refused, not just negative rates.
    for (double bad : {0.0, -1.5}) {
        EXPECT_EQ(save("EUR", "USD", bad, "2024-01-01").text,
                  "Validation error: Exchange rate must be greater than zero");
    }
    std::int64_t id = add("EUR", "USD", 1.1, "2024-01-01");
    // The id makes this an update, which has to pass the same check as a create.
    EXPECT_EQ(save("EUR", "USD", 0, "2024-01-01", id).text,
              "Validation error: Exchange rate must be greater than zero");
    // Only the accepted insert is audited; the three refusals leave nothing.
    EXPECT_EQ(count("audit_log"), 1);
    // A file written by other means may hold one: the lookup steps past it.
    exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) "
         "VALUES ('USD', 'EUR', 0, '2024-02-01'), ('EUR', 'USD', -2, '2024-03-01')");
    // The newest direct row holds -2 and the only reverse row holds 0. Both are skipped, and the
    // older direct 1.1 from January is found.
    EXPECT_EQ(json::Value::parse(lookup("EUR", "USD", "2024-06-01").text)["rate"], 1.1);
    // With no row for the pair the lookup fails; the zero rate added next must not change that by
    // being inverted into infinity.
    EXPECT_EQ(lookup("USD", "JPY", "2024-06-01").ok, false);
    exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) "
         "VALUES ('JPY', 'USD', 0, '2024-02-01')");
    EXPECT_EQ(lookup("USD", "JPY", "2024-06-01").text,
              "Not found: No exchange rate found for USD to JPY on or before 2024-06-01");
}

// A conversion past what a double holds is refused, not answered with a
// null amount: a huge amount, or the inverse of a rate too small to turn round.
TEST_F(ExchangeRateTest, AConversionThatIsNotFiniteIsRefused) {
    // Multiplied by 1e10 this gives 1e310, above the largest double of about 1.8e308.
    add("EUR", "USD", 1e300, "2024-01-01");
    // This is above zero, so saving accepts it, but its inverse would be 1e310 and overflows. The
    // USD to JPY case below relies on that.
    add("JPY", "USD", 1e-310, "2024-01-01");
    struct Case {
        const char* args;
        const char* answer;
    };
    // The last two cases guard the other side of the limit: 1.7e308 at the identity rate still
    // fits, and 2 * 1e300 shows that a huge rate is not refused in itself.
    const Case cases[] = {
        {R"({"fromCode": "EUR", "toCode": "USD", "amount": 1e10, "date": "2024-02-01"})",
         "Validation error: Converted amount is out of range"},
        {R"({"fromCode": "EUR", "toCode": "USD", "amount": -1e10, "date": "2024-02-01"})",
         "Validation error: Converted amount is out of range"},
        {R"({"fromCode": "USD", "toCode": "JPY", "amount": 1, "date": "2024-02-01"})",
         "Validation error: Converted amount is out of range"},
        {R"({"fromCode": "USD", "toCode": "USD", "amount": 1.7e308, "date": "2024-02-01"})",
         R"({"from_currency":"USD","to_currency":"USD","original_amount":1.7e+308,"converted_amount":1.7e+308,)"
         R"("rate":1.0,"effective_date":"2024-02-01"})"},
        {R"({"fromCode": "EUR", "toCode": "USD", "amount": 2, "date": "2024-02-01"})",
         R"({"from_currency":"EUR","to_currency":"USD","original_amount":2.0,"converted_amount":2e+300,)"
         R"("rate":1e+300,"effective_date":"2024-01-01"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(call("convert_currency", c.args).text, c.answer) << c.args;
}

TEST_F(ExchangeRateTest, UpdateAndDeleteWithTheirAuditRows) {
    std::int64_t id = add("eur", "usd", 1.08, "2024-01-01");
    // An update may change the pair, the date and the source at once, and the new code is
    // upper-cased as on create.
    Reply r = save("EUR", "gbp", 0.85, "2024-02-01", id, "bank");
    ASSERT_TRUE(r.ok) << r.text;
    json::Value saved = json::Value::parse(r.text);
    EXPECT_EQ(saved["id"], id);
    EXPECT_EQ(saved["to_currency_code"], "GBP");
    EXPECT_EQ(saved["source"], "bank");
    // Onto the pair and date of another row: its unique key refuses.
    std::int64_t other = add("CAD", "USD", 0.7, "2024-01-01");
    // Unlike a create, an update does not replace the row already holding that pair and date. The
    // failed attempt leaves no audit row in the list below.
    EXPECT_EQ(save("EUR", "GBP", 0.9, "2024-02-01", other).text,
              "Database error: UNIQUE constraint failed: exchange_rates.from_currency_code, "
              "exchange_rates.to_currency_code, exchange_rates.effective_date");
    EXPECT_EQ(call("update_exchange_rate", R"({"rate": {"from_currency_code": "A", "to_currency_code": "B",)"
                                           R"( "rate": 1, "effective_date": "2024-01-01", "source": "manual"}})")
                  .text,
              "Exchange rate ID required");
    // The reply is about the missing id although no currency A or B was set up, and the attempt is
    // still audited.
    EXPECT_EQ(save("A", "B", 2, "2024-01-01", 900).text, "Not found: Exchange rate 900 not found");
    call_ok("delete_exchange_rate", fmt::format(R"({{"id": {}}})", id));
    call_ok("delete_exchange_rate", R"({"id": 901})");
    // As with currencies, the old side shows stored codes and the new side the typed ones, so
    // "gbp" appears there in lower case. For an id with no row the old side is empty here rather
    // than NULL, and a delete leaves the rate out of its old values.
    EXPECT_THAT(
        audit_rows(),
        ElementsAre(
            fmt::format(
                R"(exchange_rates|{}|INSERT|NULL|{{"from_currency_code":"eur","rate":1.08,"to_currency_code":"usd"}})",
                id),
            fmt::format(
                R"(exchange_rates|{0}|UPDATE|{{"from_currency_code":"EUR","rate":1.08,"to_currency_code":"USD"}}|)"
                R"({{"from_currency_code":"EUR","rate":0.85,"to_currency_code":"gbp"}})",
                id),
            fmt::format(
                R"(exchange_rates|{}|INSERT|NULL|{{"from_currency_code":"CAD","rate":0.7,"to_currency_code":"USD"}})",
                other),
            R"(exchange_rates|900|UPDATE||{"from_currency_code":"A","rate":2.0,"to_currency_code":"B"})",
            fmt::format(R"(exchange_rates|{}|DELETE|{{"from_currency_code":"EUR","to_currency_code":"GBP"}}|NULL)", id),
            R"(exchange_rates|901|DELETE||NULL)"));
    // A missing field is caught while the arguments are read, so the message names the argument
    // and the command.
    EXPECT_EQ(call("create_exchange_rate", R"({"rate": {"from_currency_code": "A", "to_currency_code": "B",)"
                                           R"( "rate": 1, "effective_date": "2024-01-01"}})")
                  .text,
              "invalid args `rate` for command `create_exchange_rate`: missing field `source`");
}

// Random writes on three pairs: the lookup equals the newest direct row on
// or before the date, else one over the newest reverse row, else nothing.
TEST_F(ExchangeRateTest, RandomWritesMatchAModelOfTheLookup) {
    // The fixed seed lets a failing run be repeated.
    std::mt19937 rng(4242);
    const std::vector<std::string> codes = {"USD", "EUR", "GBP"};
    using Key = std::tuple<std::string, std::string, std::string>;  // from, to, date
    // The key is the table's own unique key, so assigning to an existing entry mirrors a
    // replacement. The id is kept next to the rate because a replacement changes it.
    std::map<Key, std::pair<double, std::int64_t>> model;
    // Zero padding makes text order equal date order, which the comparisons in newest rely on.
    // Stopping at day 28 keeps each date valid in every month.
    auto date = [&]() { return fmt::format("2024-{:02}-{:02}", 1 + rng() % 6, 1 + rng() % 28); };
    // Scans the whole model for one direction. The empty best_date sorts before every real date,
    // so the first match is always taken and later dates then displace it.
    auto newest = [&](const std::string& from, const std::string& to,
                      const std::string& on) -> std::optional<std::pair<double, std::int64_t>> {
        std::optional<std::pair<double, std::int64_t>> best;
        std::string best_date;
        for (const auto& [k, v] : model)
            if (std::get<0>(k) == from && std::get<1>(k) == to && std::get<2>(k) <= on && std::get<2>(k) >= best_date) {
                best = v;
                best_date = std::get<2>(k);
            }
        return best;
    };
    for (int step = 0; step < 150; ++step) {
        std::string from = codes[rng() % 3], to = codes[rng() % 3];
        if (from == to) continue;
        // The rate runs from 0.25 to 4.24, so it is never refused and its inverse is always
        // finite.
        const double rate = 0.25 + static_cast<double>(rng() % 400) / 100.0;
        const std::string d = date();
        // About one step in five deletes a row. While the model is empty the step writes instead,
        // which also keeps the modulo by its size away from zero.
        if (rng() % 5 == 0 && !model.empty()) {
            auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
            call_ok("delete_exchange_rate", fmt::format(R"({{"id": {}}})", it->second.second));
            model.erase(it);
        } else {
            // The id stored is the one the command just returned, so a later delete of this entry
            // names the row now in the table.
            model[{from, to, d}] = {rate, add(from, to, rate, d)};
        }
        for (int probe = 0; probe < 4; ++probe) {
            std::string f = codes[rng() % 3], t = codes[rng() % 3];
            // Equal codes would get the identity rate, which the model does not hold.
            if (f == t) continue;
            const std::string on = date();
            Reply r = lookup(f, t, on);
            // The order of these branches is the rule under test: the reverse is tried only when
            // no direct row qualifies.
            if (auto direct = newest(f, t, on)) {
                ASSERT_TRUE(r.ok) << r.text;
                EXPECT_EQ(json::Value::parse(r.text)["rate"].get<double>(), direct->first);
            } else if (auto reverse = newest(t, f, on)) {
                ASSERT_TRUE(r.ok) << r.text;
                json::Value v = json::Value::parse(r.text);
                // The expected value is the same single division, so the doubles are compared
                // exactly. The id check shows which reverse row was used.
                EXPECT_EQ(v["rate"].get<double>(), 1.0 / reverse->first);
                EXPECT_EQ(v["id"], reverse->second);
            } else {
                EXPECT_EQ(r.text,
                          fmt::format("Not found: No exchange rate found for {} to {} on or before {}", f, t, on));
            }
        }
    }
}

}  // namespace
