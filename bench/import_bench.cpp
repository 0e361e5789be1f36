// The data import through the real dispatcher, as the import screen calls
// it: 10,000 customer rows into a file that already holds 10,000 customers
// (every row checked for a duplicate name and e-mail), runs of 10,000 and
// 100,000 customers into an empty file side by side (the cost of a row
// must stay flat), 2,000 invoices of three lines each, and
// parse_import_file over a 100,000-line file.
//
// Goals: the customers under 5 s, the invoices under 6 s, the parse under
// 300 ms. Every row commits on its own, so the customer run is bound by the
// disk's commits (with the connection's synchronous=FULL each is a sync of
// the write-ahead log).
//
// Each import runs on a fresh company file of its own (a temporary folder),
// so what one iteration imports is not there for the next; the shared
// ledger book is not needed to hold 10,000 customers.
#include "commands/registry.hpp"
#include "core/json_write.hpp"
#include "services/company/company_file.hpp"
#include "temp_folder.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

using namespace corvanta;

namespace {

struct Company {
    bench::Folder folder;
    std::shared_ptr<db::Database> db;
    Dispatcher dispatcher{commands::build_command_table()};
    std::shared_ptr<States> states = std::make_shared<States>();

    Company() {
        auto d = company::open_company_file((folder.path / "accounting.db").string());
        if (!d) std::abort();
        db = *d;
        states->manage<db::Database>(db);
    }
    Reply call(const char* command, json::Value args) {
        return call_blocking(dispatcher, command, std::move(args), states);
    }
};

std::string customers_file(int from, int count) {
    std::string text = "Customer,Email,Phone,Billing City\n";
    for (int i = from; i < from + count; ++i)
        text += fmt::format("Customer {:06} Ltd,billing{:06}@example.com,555-{:04},Springfield\n", i, i, i % 10000);
    return text;
}

json::Value import_args(const char* entity, std::string content, const std::vector<std::string>& keys) {
    json::Value maps = json::Value::array();
    for (std::size_t i = 0; i < keys.size(); ++i)
        maps.push_back({{"source_index", i}, {"source_header", keys[i]}, {"target_field", keys[i]}});
    return {{"entityType", entity}, {"content", std::move(content)}, {"mappings", std::move(maps)}};
}

void fail_unless(benchmark::State& st, const Reply& r, const char* expect) {
    if (!r.ok) st.SkipWithError(r.text.c_str());
    else if (r.text.find(expect) == std::string::npos) st.SkipWithError(r.text.c_str());
}

const std::vector<std::string> kCustomerKeys = {"company_name", "email", "phone", "billing_city"};

void BM_ImportCustomersIntoTenThousand(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        auto company = std::make_unique<Company>();
        fail_unless(st,
                    company->call("execute_import", import_args("customers", customers_file(0, 10000), kCustomerKeys)),
                    "\"imported\":10000");
        json::Value args = import_args("customers", customers_file(10000, 10000), kCustomerKeys);
        st.ResumeTiming();
        fail_unless(st, company->call("execute_import", std::move(args)), "\"imported\":10000");
        st.PauseTiming();
        company.reset();
        st.ResumeTiming();
    }
    st.counters["rows"] = 10000;
}

// One run of n customers into an empty file, the sizes side by side: the
// cost of a row must not grow with the rows already imported.
void BM_ImportCustomers(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    const std::string imported = fmt::format("\"imported\":{}", n);
    for (auto _ : st) {
        st.PauseTiming();
        auto company = std::make_unique<Company>();
        json::Value args = import_args("customers", customers_file(0, n), kCustomerKeys);
        st.ResumeTiming();
        fail_unless(st, company->call("execute_import", std::move(args)), imported.c_str());
        st.PauseTiming();
        company.reset();
        st.ResumeTiming();
    }
    st.counters["rows"] = n;
    st.counters["per_row"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ImportInvoices(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        auto company = std::make_unique<Company>();
        std::string customers = "Customer\n";
        for (int c = 0; c < 200; ++c) customers += fmt::format("Client {:03}\n", c);
        fail_unless(st, company->call("execute_import", import_args("customers", customers, {"company_name"})),
                    "\"imported\":200");
        std::string invoices = "No,Customer,Date,Item,Qty,Price,Tax,Status\n";
        for (int i = 0; i < 2000; ++i)
            for (int n = 1; n <= 3; ++n)
                invoices +=
                    fmt::format("B-{:05},Client {:03},2024-{:02}-{:02},Item {},{},{}.{:02},{}.00,{}\n", i, i % 200,
                                1 + i % 12, 1 + i % 28, n, n, 10 + i % 90, i % 100, n, i % 3 == 0 ? "Paid" : "Sent");
        json::Value args = import_args("invoices", std::move(invoices),
                                       {"invoice_number", "customer_name", "invoice_date", "item_description",
                                        "quantity", "unit_price", "tax_amount", "status"});
        st.ResumeTiming();
        fail_unless(st, company->call("execute_import", std::move(args)), "\"imported\":2000");
        st.PauseTiming();
        company.reset();
        st.ResumeTiming();
    }
    st.counters["documents"] = 2000;
}

void BM_ParseHundredThousandLines(benchmark::State& st) {
    Company company;
    const json::Value args = {{"content", customers_file(0, 100000)}};
    for (auto _ : st) fail_unless(st, company.call("parse_import_file", args), "\"total_rows\":100000");
    st.counters["lines"] = 100000;
}

}  // namespace

BENCHMARK(BM_ImportCustomersIntoTenThousand)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportCustomers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportInvoices)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParseHundredThousandLines)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
