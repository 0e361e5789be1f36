// Giving a test its company file, as the test fixtures do: a new folder, the
// file, opened for use, closed and removed again. Made from nothing (every
// migration, the derived tables and, at start-up, the built-in tax tables)
// against a copy of the template made once (support/company_template.hpp),
// opened the same way. Goal: the copy under 20 ms.
#include "app/startup.hpp"
#include "services/company/company_file.hpp"
#include "support/company_template.hpp"

#include "temp_folder.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace corvanta::test {
extern const char* const kCompanyTemplateDir;
const char* const kCompanyTemplateDir = CORVANTA_BENCH_TEMPLATE_DIR;
}  // namespace corvanta::test

using namespace corvanta;

namespace {

using test::CompanyTemplate;

// Opens the folder's file as the fixture of the kind opens it.
bool open_as_fixture(CompanyTemplate kind, const std::filesystem::path& folder) {
    if (kind == CompanyTemplate::opened) return company::open_company_file(folder / "accounting.db").has_value();
    return app::setup_app(folder).has_value();
}

void BM_TestCompanyFileFromNothing(benchmark::State& st) {
    const auto kind = static_cast<CompanyTemplate>(st.range(0));
    for (auto _ : st) {
        bench::Folder dir;
        if (kind == CompanyTemplate::opened) {
            auto d = company::open_company_file(dir.path / "accounting.db");
            if (!d) st.SkipWithError(d.error().message.c_str());
        } else if (!app::setup_app(dir.path)) {
            st.SkipWithError("start-up failed");
        }
    }
}

void BM_TestCompanyFileFromTemplate(benchmark::State& st) {
    const auto kind = static_cast<CompanyTemplate>(st.range(0));
    {
        // The template is made by the first test of a build; not measured here.
        bench::Folder warm;
        test::copy_company_template(kind, warm.path / "accounting.db");
    }
    for (auto _ : st) {
        bench::Folder dir;
        test::copy_company_template(kind, dir.path / "accounting.db");
        if (!open_as_fixture(kind, dir.path)) st.SkipWithError("the copy did not open");
    }
}

// 0: as company::open_company_file makes it (the ledger fixtures); 1: as
// start-up makes it, seeded (the protection fixtures).
BENCHMARK(BM_TestCompanyFileFromNothing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestCompanyFileFromTemplate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
