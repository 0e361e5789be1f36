#pragma once
// The exchanges with the SimpleFIN service over HTTPS (libcurl): claiming an
// access URL with a setup token, and fetching the accounts an access URL may
// see. No database, no lock: the callers read and store around them.
//
// Credentials never travel in clear and never appear in a message: only
// https is spoken, redirects are not followed, the user name and password
// go in the Authorization header (never in the request URL) and no message
// carries the access URL or the claim URL.
#include "core/error.hpp"
#include "models/simplefin.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::banking {

// A hung service must not hold a worker forever: the connection (TLS
// included) must be made within `connect`, a reply that stops moving for
// `stall` is ended, and so is one not in whole within `total` (a reply that
// trickles in a byte at a time never stalls). The largest reply taken,
// 256 MiB, arrives within `total` at 2.2 MB/s; a usual one of 15 MB needs
// 130 kB/s. Tests shorten all three.
struct SimplefinTimeouts {
    std::chrono::milliseconds connect{30'000};
    std::chrono::seconds stall{60};
    std::chrono::seconds total{120};
};
void set_simplefin_timeouts(SimplefinTimeouts t);
SimplefinTimeouts simplefin_timeouts();

// The claim URL a setup token carries (white space around it ignored):
// strict standard Base64 of UTF-8 text, and an https URL.
Result<std::string> claim_url_of_setup_token(std::string_view setup_token);

// One POST to the token's claim URL; the access URL it answers, trimmed.
Result<std::string> claim_simplefin_access_url(std::string_view setup_token);

// The request an access URL makes: the URL without its credentials, every
// trailing "/" dropped, "/accounts" and the window; the Basic credentials.
struct SimplefinAccountsRequest {
    std::string url;
    std::string authorization;  // "Basic …": never logged or shown
};
Result<SimplefinAccountsRequest> simplefin_accounts_request(std::string_view access_url,
                                                            std::optional<std::int64_t> start,
                                                            std::optional<std::int64_t> end);

// The account set the access URL sees, with transactions from `start` (and
// up to `end`) when given.
Result<SimplefinAccountSet> fetch_simplefin_accounts(std::string_view access_url, std::optional<std::int64_t> start,
                                                     std::optional<std::int64_t> end);

// The sync window's start: now less 90 days, in whole seconds.
std::optional<std::int64_t> simplefin_sync_window_start();

}  // namespace corvanta::banking
