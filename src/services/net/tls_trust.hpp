#pragma once
// Whom the outgoing TLS connections (the bank feed, the mail server) trust.
// The program trusts the system's roots; the test tools (corvanta-call,
// corvanta-serve) take --test-ca-file, after which only that file's
// certificates are trusted, so a test can run a real peer on 127.0.0.1 with
// a certificate of its own. Host names are checked either way.
#include <curl/curl.h>

#include <filesystem>
#include <optional>

namespace corvanta::net {

// Set once at start, before any request.
void set_test_ca_file(std::filesystem::path file);
std::optional<std::filesystem::path> test_ca_file();

// libcurl's global setup, once per process, before the first handle.
void init_curl();

// Peer and host verification on, and the test CA file in place of the
// system's roots when one is set. Returns false when curl refused a setting.
bool apply_tls_trust(CURL* handle);

}  // namespace corvanta::net
