/*
 * Sets up libcurl once per process and makes each handle passed in check the server's certificate
 * and host name, against a test authority if one is set.
 */
#include "services/net/tls_trust.hpp"

#include <mutex>

namespace corvanta::net {

namespace {

std::optional<std::filesystem::path>& ca_file() {
    static std::optional<std::filesystem::path> file;
    return file;
}

}  // namespace

// Affects handles prepared afterwards; set it before other threads start, as the shared path has
// no lock.
void set_test_ca_file(std::filesystem::path file) { ca_file() = std::move(file); }

std::optional<std::filesystem::path> test_ca_file() { return ca_file(); }

void init_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// False means some option was refused, so the handle must not be used.
bool apply_tls_trust(CURL* handle) {
    bool ok = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (auto file = test_ca_file()) {
        // Only the test's own authority: the system's roots are left out.
        ok = ok && curl_easy_setopt(handle, CURLOPT_CAINFO, file->c_str()) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    return ok;
}

}  // namespace corvanta::net
