#include "app/startup.hpp"
#include "services/company/company_file.hpp"
#include "unit/db_test_support.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace corvanta;

namespace {

unsigned mode_of(const std::filesystem::path& p) {
    struct stat st{};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

// The books and, until encryption is on, the bank feed's access URL are
// kept from the computer's other users, also in a folder made before.
TEST(CompanyFilePrivacy, TheDataFolderAndTheFilesAreTheOwnersAlone) {
    test::TempDir tmp;
    const auto data = tmp.path() / "Corvanta";
    std::filesystem::create_directories(data);
    chmod(data.c_str(), 0755);
    ASSERT_TRUE(app::create_data_folder(data));
    {
        auto states = app::setup_app(data);
        ASSERT_TRUE(states) << states.error().display();
        EXPECT_EQ(mode_of(data), 0700u);
        for (const char* f : {"accounting.db", "accounting.db-wal", "accounting.db-shm"})
            EXPECT_EQ(mode_of(data / f), 0600u) << f;
    }

    // A file left readable by others is narrowed at the next open.
    const auto old = tmp.path() / "old.db";
    {
        auto d = company::open_company_file(old);
        ASSERT_TRUE(d);
    }
    chmod(old.c_str(), 0644);
    auto reopened = company::open_company_file(old);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(mode_of(old), 0600u);
}

}  // namespace
