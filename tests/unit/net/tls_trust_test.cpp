/*
 * Sets a CA file path for tests, expects the same path back, and applies the trust settings to one
 * curl handle before and after; only the calls' success is checked, as no connection is made.
 */
#include "services/net/tls_trust.hpp"
#include "unit/db_test_support.hpp"
#include "unit/test_certificates.hpp"

#include <gtest/gtest.h>

using namespace corvanta;

namespace {

// The test CA file replaces the system's roots; the program sets none.
TEST(TlsTrust, TestCaFileIsKeptAndApplied) {
    test::TempDir dir;
    auto certs = test::make_test_certificates(dir.path() / "tls");
    EXPECT_TRUE(std::filesystem::exists(certs.ca));
    EXPECT_TRUE(std::filesystem::exists(certs.cert));
    EXPECT_TRUE(std::filesystem::exists(certs.key));

    net::init_curl();
    CURL* h = curl_easy_init();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(net::apply_tls_trust(h));
    net::set_test_ca_file(certs.ca);
    EXPECT_EQ(net::test_ca_file(), certs.ca);
    EXPECT_TRUE(net::apply_tls_trust(h));
    curl_easy_cleanup(h);
}

}  // namespace
