// The SimpleFIN feed's reply: the account-set reader and the readings of
// the values inside it. Checks, beyond "no crash, no sanitizer report":
// - a refusal names its place in the text;
// - an accepted reply is one JSON object whose "accounts" has as many
//   elements as were read;
// - every amount is either refused or whole cents within the books' range,
//   and every date is either none or a "YYYY-MM-DD" text;
// - the setup screen's summaries come out one per account.
#include "core/json_text.hpp"
#include "fuzz_support.hpp"
#include "services/banking/simplefin_format.hpp"
#include "services/banking/simplefin_sync.hpp"

#include <cstdint>
#include <string_view>

using namespace corvanta;
using fuzz::expect;

namespace {

void check_amount(std::string_view text) {
    auto m = banking::read_feed_amount(text);
    if (!m) return;
    expect(m->ok(), "an amount read with a fault", text);
    expect(m->cents() <= Money::kMaxCents && m->cents() >= -Money::kMaxCents, "an amount beyond the range", text);
}

void check_date(std::int64_t seconds) {
    auto d = banking::utc_date_of_seconds(seconds);
    if (!d) return;
    expect(d->size() == 10 && (*d)[4] == '-' && (*d)[7] == '-', "a date not in YYYY-MM-DD form", *d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto set = banking::simplefin_account_set_from_json(body);
    if (!set) {
        expect(set.error().find(" at line ") != std::string::npos, "a refusal without its place", set.error());
        return 0;
    }
    auto value = json::parse_text(body);
    expect(value.has_value() && value->is_object(), "an accepted reply that is not one object", body);
    auto accounts = value->find("accounts");
    expect(accounts != value->end() && accounts->is_array() && accounts->size() == set->accounts.size(),
           "the accounts read differ from the text's", body);
    for (const auto& a : set->accounts) {
        check_amount(a.balance);
        check_date(a.balance_date);
        if (!a.transactions) continue;
        for (const auto& t : *a.transactions) {
            check_amount(t.amount);
            check_date(t.posted);
            if (t.transacted_at) check_date(*t.transacted_at);
        }
    }
    auto summaries = banking::simplefin_account_summaries(set->accounts, {});
    expect(summaries.size() == set->accounts.size(), "a summary per account");
    return 0;
}
