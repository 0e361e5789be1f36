// The company file a test is given (a copy of one made once a build) is the
// file the program itself makes on a new data folder: the same schema, the
// same seeded rows and the same version. A migration, derived table or seed
// added later changes the new file, and so fails this until the template
// follows it.
#include "support/company_template.hpp"
#include "app/startup.hpp"
#include "db/migrations.hpp"
#include "services/company/company_file.hpp"
#include "unit/db_test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

using namespace corvanta;
using namespace corvanta::test;

namespace {

struct Opened {
    FileSnapshot snapshot;
    std::int64_t user_version = -1;
    std::int64_t seeded_states = -1;
};

// Opens the data folder's file as the kind's own path opens it (start-up
// seeds when the tables are empty) and reads everything it holds.
Opened open_as_program(CompanyTemplate kind, const TempDir& folder) {
    std::shared_ptr<db::Database> d;
    if (kind == CompanyTemplate::opened) {
        auto r = company::open_company_file(folder.path() / "accounting.db");
        EXPECT_TRUE(r) << r.error().message;
        if (r) d = *r;
    } else {
        auto r = app::setup_app(folder.path());
        EXPECT_TRUE(r) << r.error().message;
        if (r) d = (*r)->get<db::Database>();
    }
    if (!d) return {};
    auto g = d->lock();
    Opened o;
    o.snapshot = file_snapshot(g.connection());
    o.user_version = g->query_value<std::int64_t>("PRAGMA user_version").value_or(-1);
    o.seeded_states =
        g->query_value<std::int64_t>("SELECT COUNT(DISTINCT state_code) FROM state_tax_tables").value_or(-1);
    return o;
}

class CompanyTemplateCopy : public ::testing::TestWithParam<CompanyTemplate> {};

TEST_P(CompanyTemplateCopy, IsTheFileStartUpMakes) {
    TempDir fresh, copied;
    make_fresh_company_file(GetParam(), fresh.path());
    copy_company_template(GetParam(), copied.path() / "accounting.db");

    struct stat st{};
    ASSERT_EQ(::stat((copied.path() / "accounting.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the copy is kept from other users as a new file is";

    const Opened want = open_as_program(GetParam(), fresh);
    const Opened got = open_as_program(GetParam(), copied);
    EXPECT_EQ(got.user_version, static_cast<std::int64_t>(db::migration_scripts().size()));
    EXPECT_EQ(got.user_version, want.user_version);
    EXPECT_EQ(got.seeded_states, want.seeded_states);
    if (GetParam() == CompanyTemplate::started) {
        EXPECT_GE(want.seeded_states, 51) << "start-up seeds every state's tax table";
    }
    expect_same_file(got.snapshot, want.snapshot);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompanyTemplateCopy,
                         ::testing::Values(CompanyTemplate::opened, CompanyTemplate::started), [](const auto& info) {
                             return std::string(info.param == CompanyTemplate::opened ? "Opened" : "Started");
                         });

// Copies side by side are files of their own: what one test writes, the
// next test's copy does not hold.
TEST(CompanyTemplateCopies, ShareNoRecords) {
    TempDir a, b;
    copy_company_template(CompanyTemplate::opened, a.path() / "accounting.db");
    {
        auto d = company::open_company_file(a.path() / "accounting.db");
        ASSERT_TRUE(d) << d.error().message;
        auto g = (*d)->lock();
        ASSERT_TRUE(g->execute("INSERT INTO vendors (company_name) VALUES ('Only in a')"));
    }
    copy_company_template(CompanyTemplate::opened, b.path() / "accounting.db");
    auto d = company::open_company_file(b.path() / "accounting.db");
    ASSERT_TRUE(d) << d.error().message;
    auto g = (*d)->lock();
    EXPECT_EQ(
        g->query_value<std::int64_t>("SELECT COUNT(*) FROM vendors WHERE company_name = 'Only in a'").value_or(-1), 0);
}

}  // namespace
