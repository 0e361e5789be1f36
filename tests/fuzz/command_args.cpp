// A command's arguments as the dispatcher reads them from the parsed JSON a
// transport hands over (json::parse_arguments, with its byte arrays and its
// marks of repeated keys), through a small table of commands shaped like the
// real ones. The first byte picks the command, the rest is its arguments.
// Checks, beyond "no crash, no sanitizer report, no exception":
// - every call is answered exactly once;
// - a refusal names one of the command's keys in the dispatcher's wording;
// - what a body got writes as JSON text that reads back the same.
#include "core/dispatch.hpp"
#include "core/json_args.hpp"
#include "core/json_text.hpp"
#include "fuzz_support.hpp"
#include "models/ledger.hpp"
#include "models/settings.hpp"

#include <cstdint>

using namespace corvanta;
using fuzz::expect;

namespace {

struct Session {};

template <typename T>
void expect_reads_back(std::string_view answer) {
    auto r = json::read_text<T>(answer);
    expect(r.has_value(), "an answer that does not read back", answer);
    expect(json::to_json_text(*r) == answer, "an answer that changes on its way back", answer);
}

struct Case {
    CommandEntry entry;
    std::vector<std::string_view> keys;
    void (*reads_back)(std::string_view);
};

// A body that answers with what it was given.
template <typename T>
Case echo(std::string name, std::string_view key) {
    return {command(
                std::move(name), Mode::Async, [](T v) -> Result<T> { return v; }, arg<T>(key)),
            {key},
            &expect_reads_back<T>};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> c = [] {
        std::vector<Case> v;
        v.push_back(echo<Account>("create_account", "account"));
        v.push_back(echo<JournalEntry>("create_journal_entry", "entry"));
        v.push_back(echo<JournalEntryFilter>("get_journal_entries", "filter"));
        v.push_back(echo<CompanySettings>("update_company_settings", "settings"));
        v.push_back(echo<TaxRate>("create_tax_rate", "rate"));
        v.push_back(echo<fuzz::Preset>("save_import_preset", "preset"));
        v.push_back(echo<std::int64_t>("get_account", "id"));
        v.push_back(echo<std::string>("get_trial_balance", "asOfDate"));
        v.push_back(echo<std::uint64_t>("prune_backups", "keepCount"));
        v.push_back(
            {command(
                 "get_1099_report", Mode::Async,
                 [](Session&, std::int32_t year, std::optional<double> threshold) -> Result<std::vector<double>> {
                     return std::vector<double>{double(year), threshold.value_or(-1)};
                 },
                 state<Session>("db"), arg<std::int32_t>("year"), opt_arg<double>("threshold")),
             {"year", "threshold"},
             &expect_reads_back<std::vector<double>>});
        v.push_back({command(
                         "save_file_parented", Mode::Async,
                         [](std::optional<std::string> name,
                            std::vector<DialogFilter> filters) -> Result<std::vector<DialogFilter>> {
                             if (name) filters.push_back({*name, {}});
                             return filters;
                         },
                         opt_arg<std::string>("defaultFilename"), arg<std::vector<DialogFilter>>("filters")),
                     {"defaultFilename", "filters"},
                     &expect_reads_back<std::vector<DialogFilter>>});
        return v;
    }();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Case& c = cases()[data[0] % cases().size()];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    // As the transports hand arguments over: parsed JSON, or raw bytes.
    static const auto states = [] {
        auto s = std::make_shared<States>();
        s->manage(std::make_shared<Session>());
        return s;
    }();
    CallRequest req;
    req.command = c.entry.name;
    json::Value v = json::parse_arguments(text);
    if (v.is_discarded()) req.args = Bytes{{text.begin(), text.end()}};
    else req.args = std::move(v);
    req.states = states;
    int answers = 0;
    Reply reply{};
    req.reply = [&](Reply r) {
        ++answers;
        reply = std::move(r);
    };
    c.entry.handler(req);

    expect(answers == 1, "a call not answered exactly once", c.entry.name);
    if (reply.ok) {
        c.reads_back(reply.text);
        return 0;
    }
    bool worded = false;
    for (auto key : c.keys)
        worded =
            worded || reply.text.starts_with(fmt::format("invalid args `{}` for command `{}`: ", key, c.entry.name));
    expect(worded, "a refusal in other words", reply.text);
    return 0;
}
