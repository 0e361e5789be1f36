#include "services/banking/simplefin_client.hpp"

#include "core/base64.hpp"
#include "core/dates.hpp"
#include "core/utf8.hpp"
#include "services/banking/simplefin_format.hpp"
#include "services/net/tls_trust.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>

namespace corvanta::banking {

namespace {

// Replies are held whole before they are read: 20 accounts of 2,500
// transactions are about 15 MB, so the bound leaves room without letting a
// runaway peer fill the memory.
constexpr std::size_t kAccountsReplyLimit = 256u << 20;
// An access URL is one line.
constexpr std::size_t kClaimReplyLimit = 64u << 10;

std::atomic<long long> g_connect_ms{30'000};
std::atomic<long long> g_stall_s{60};
std::atomic<long long> g_total_s{120};

// The service's failures, shown as their message alone.
AppError feed_error(std::string text) { return AppError::io(std::move(text)).as_bare(); }

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;
struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// A part of a URL as written (no decoding); none when the URL has none.
std::optional<std::string> url_part(CURLU* u, CURLUPart part) {
    char* out = nullptr;
    if (curl_url_get(u, part, &out, 0) != CURLUE_OK || !out) return std::nullopt;
    std::string s(out);
    curl_free(out);
    return s;
}

// The fault of a URL that cannot be read, in the words of the URL standard.
std::string url_fault(CURLUcode rc) {
    switch (rc) {
        case CURLUE_NO_SCHEME:
        case CURLUE_BAD_SCHEME:
        case CURLUE_MALFORMED_INPUT:
            return "relative URL without a base";
        case CURLUE_NO_HOST:
            return "empty host";
        case CURLUE_BAD_PORT_NUMBER:
            return "invalid port number";
        case CURLUE_BAD_IPV6:
            return "invalid IPv6 address";
        case CURLUE_BAD_HOSTNAME:
            return "invalid domain character";
        default:
            return curl_url_strerror(rc);
    }
}

struct ParsedUrl {
    Url url;
    bool https = false;
};

// The URL read, and whether it is https. A scheme that is not even a
// protocol reads as not https.
Result<ParsedUrl> parse_url(std::string_view text, std::string_view fault_prefix) {
    Url u(curl_url());
    if (!u) return fail(feed_error(fmt::format("{}out of memory", fault_prefix)));
    std::string s(text);
    CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, s.c_str(), 0);
    if (rc == CURLUE_UNSUPPORTED_SCHEME) return ParsedUrl{std::move(u), false};
    if (rc != CURLUE_OK) return fail(feed_error(fmt::format("{}{}", fault_prefix, url_fault(rc))));
    bool https = url_part(u.get(), CURLUPART_SCHEME) == "https";
    return ParsedUrl{std::move(u), https};
}

struct Exchange {
    CURLcode rc = CURLE_OK;
    long status = 0;
    std::string body;
    bool too_large = false;
    bool refused_status = false;  // not 200: the body was not read
    std::string error;            // what failed, as the messages name it
};

struct Sink {
    CURL* handle;
    std::size_t limit;
    Exchange* out;
};

std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * n;
    if (sink->out->status == 0) curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &sink->out->status);
    // A reply other than 200 ends the exchange unread.
    if (sink->out->status != 200) {
        sink->out->refused_status = true;
        return 0;
    }
    if (sink->out->body.size() + bytes > sink->limit) {
        sink->out->too_large = true;
        return 0;
    }
    sink->out->body.append(data, bytes);
    return bytes;
}

std::string seconds_text(long long n) { return fmt::format("{} second{}", n, n == 1 ? "" : "s"); }

// Whether the connection ended before the body reached its Content-Length
// (over TLS that can show as a read error rather than a short transfer).
bool ends_short(CURL* h, const Exchange& ex) {
    curl_off_t announced = -1;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK) return false;
    return ex.rc != CURLE_WRITE_ERROR && announced > static_cast<curl_off_t>(ex.body.size());
}

// One request on a new handle: https only, no redirects, the peer and its
// name checked, the two time limits. `prepare` adds the method and headers.
template <typename Prepare>
Exchange perform(const std::string& url, std::size_t limit, Prepare&& prepare) {
    Exchange ex;
    net::init_curl();
    Easy h(curl_easy_init());
    if (!h) {
        ex.rc = CURLE_FAILED_INIT;
        ex.error = "the HTTPS client could not start";
        return ex;
    }
    char errbuf[CURL_ERROR_SIZE] = {};
    Sink sink{h.get(), limit, &ex};
    const SimplefinTimeouts t = simplefin_timeouts();
    bool ok = curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connect.count())) == CURLE_OK &&
              curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(t.stall.count())) == CURLE_OK &&
              curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, static_cast<long>(t.total.count())) == CURLE_OK &&
              curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, errbuf) == CURLE_OK &&
              curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, collect) == CURLE_OK &&
              curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &sink) == CURLE_OK && net::apply_tls_trust(h.get()) &&
              prepare(h.get());
    if (!ok) {
        ex.rc = CURLE_FAILED_INIT;
        ex.error = "the HTTPS client refused a setting";
        return ex;
    }
    const auto began = std::chrono::steady_clock::now();
    ex.rc = curl_easy_perform(h.get());
    const auto took = std::chrono::steady_clock::now() - began;
    if (ex.status == 0) curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &ex.status);
    // Which limit ended it is curl's own word, not this clock's: curl judges
    // a stall over its speed samples, so a stall can end close to the whole
    // limit, and curl's timer can end the whole limit a little before this
    // clock reaches it. Its low-speed abort reads "Operation too slow. …".
    const bool stalled =
        ex.rc == CURLE_OPERATION_TIMEDOUT && std::string_view(errbuf).starts_with("Operation too slow");
    if (ex.rc == CURLE_OPERATION_TIMEDOUT && !stalled && (ex.status != 0 || took >= t.total))
        ex.error = fmt::format("the reply did not come in whole within {}", seconds_text(t.total.count()));
    else if (stalled && ex.status != 0)
        ex.error = fmt::format("the reply stopped coming for {}", seconds_text(t.stall.count()));
    else if (ex.rc == CURLE_PARTIAL_FILE || (ex.rc != CURLE_OK && ex.status != 0 && ends_short(h.get(), ex)))
        ex.error = "the reply ended before the length it announced";
    else if (ex.rc != CURLE_OK && ex.status != 0) ex.error = "the reply broke off";
    else if (ex.rc != CURLE_OK) ex.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(ex.rc));
    return ex;
}

// The exchange failed before a judgeable status arrived, or while a 200
// reply was coming in.
bool transport_failed(const Exchange& ex) { return ex.rc != CURLE_OK && !ex.refused_status && !ex.too_large; }

std::string limit_text(std::size_t bytes) {
    return bytes >= (1u << 20) ? fmt::format("{} MiB", bytes >> 20) : fmt::format("{} KiB", bytes >> 10);
}

}  // namespace

void set_simplefin_timeouts(SimplefinTimeouts t) {
    g_connect_ms = t.connect.count();
    g_stall_s = t.stall.count();
    g_total_s = t.total.count();
}

SimplefinTimeouts simplefin_timeouts() {
    return {std::chrono::milliseconds(g_connect_ms.load()), std::chrono::seconds(g_stall_s.load()),
            std::chrono::seconds(g_total_s.load())};
}

Result<std::string> claim_url_of_setup_token(std::string_view setup_token) {
    auto token = utf8::trim(setup_token);
    auto decoded = base64::decode(token);
    if (!decoded) return fail(AppError::validation(fmt::format("Invalid setup token: {}", decoded.error())));
    if (auto bad = utf8::first_invalid(*decoded))
        return fail(AppError::validation(
            fmt::format("Invalid setup token encoding: invalid utf-8 sequence of {} bytes from index {}", bad->length,
                        bad->index)));
    if (decoded->empty()) return fail(AppError::validation("Invalid setup token: the token is empty"));
    // Checked before anything is sent: the claim URL is itself a secret.
    Url u(curl_url());
    if (!u) return fail(feed_error("Failed to claim token: out of memory"));
    CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, decoded->c_str(), 0);
    const bool no_scheme = rc == CURLUE_UNSUPPORTED_SCHEME || rc == CURLUE_BAD_SCHEME || rc == CURLUE_NO_SCHEME ||
                           rc == CURLUE_MALFORMED_INPUT;
    if (no_scheme || (rc == CURLUE_OK && url_part(u.get(), CURLUPART_SCHEME) != "https"))
        return fail(AppError::validation("Invalid setup token: the claim URL must use https"));
    if (rc != CURLUE_OK)
        return fail(
            AppError::validation(fmt::format("Invalid setup token: the claim URL cannot be read: {}", url_fault(rc))));
    return std::move(*decoded);
}

Result<std::string> claim_simplefin_access_url(std::string_view setup_token) {
    const std::string claim_url = TRY(claim_url_of_setup_token(setup_token));
    HeaderList headers;
    Exchange ex = perform(claim_url, kClaimReplyLimit, [&](CURL* h) {
        // An empty POST with no headers of the program's own: curl's default
        // form content type is taken off again.
        headers.reset(curl_slist_append(nullptr, "Content-Type:"));
        return headers && curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_POSTFIELDS, "") == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    });
    if (transport_failed(ex) && ex.status == 0)
        return fail(feed_error(fmt::format("Failed to claim token: error sending request: {}", ex.error)));
    if (ex.status == 403)
        return fail(feed_error("Token has already been claimed or is invalid. The token may have been compromised. "
                               "Please generate a new token from SimpleFIN Bridge."));
    if (ex.status != 200)
        return fail(feed_error(fmt::format("Unexpected response from SimpleFIN (status {})", ex.status)));
    if (ex.too_large)
        return fail(feed_error(
            fmt::format("Failed to read response: the reply is larger than {}", limit_text(kClaimReplyLimit))));
    if (ex.rc != CURLE_OK) return fail(feed_error(fmt::format("Failed to read response: {}", ex.error)));
    std::string access_url(utf8::trim(utf8::to_valid(ex.body)));
    if (access_url.empty()) return fail(feed_error("Received empty access URL"));
    return access_url;
}

Result<SimplefinAccountsRequest> simplefin_accounts_request(std::string_view access_url,
                                                            std::optional<std::int64_t> start,
                                                            std::optional<std::int64_t> end) {
    ParsedUrl parsed = TRY(parse_url(access_url, "Invalid access URL: "));
    // Credentials go over TLS or not at all.
    if (!parsed.https) return fail(feed_error("Invalid access URL: the access URL must use https"));
    CURLU* u = parsed.url.get();
    const std::string user = url_part(u, CURLUPART_USER).value_or("");
    const std::string password = url_part(u, CURLUPART_PASSWORD).value_or("");
    bool removed = true;
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY, CURLUPART_FRAGMENT})
        removed = removed && curl_url_set(u, part, nullptr, 0) == CURLUE_OK;
    auto bare_url = removed ? url_part(u, CURLUPART_URL) : std::nullopt;
    if (!bare_url) return fail(feed_error("Failed to parse access URL"));

    SimplefinAccountsRequest r;
    r.url = std::move(*bare_url);
    while (!r.url.empty() && r.url.back() == '/') r.url.pop_back();
    r.url += "/accounts";
    char sep = '?';
    if (start) r.url += fmt::format("{}start-date={}", std::exchange(sep, '&'), *start);
    if (end) r.url += fmt::format("{}end-date={}", sep, *end);
    r.authorization = "Basic " + base64::encode(user + ":" + password);
    return r;
}

Result<SimplefinAccountSet> fetch_simplefin_accounts(std::string_view access_url, std::optional<std::int64_t> start,
                                                     std::optional<std::int64_t> end) {
    const SimplefinAccountsRequest req = TRY(simplefin_accounts_request(access_url, start, end));
    const std::string header = "Authorization: " + req.authorization;
    HeaderList headers;
    Exchange ex = perform(req.url, kAccountsReplyLimit, [&](CURL* h) {
        headers.reset(curl_slist_append(nullptr, header.c_str()));
        return headers && curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    });
    // No status yet: the request or the head failed. A 200 whose body
    // could not be read is answered below.
    if (transport_failed(ex) && ex.status == 0)
        return fail(feed_error(
            fmt::format("Failed to fetch accounts: error sending request for url ({}): {}", req.url, ex.error)));
    if (ex.status == 402)
        return fail(feed_error("SimpleFIN subscription payment required. Please check your SimpleFIN Bridge account."));
    if (ex.status == 403)
        return fail(feed_error("SimpleFIN access denied. Your access credentials may have expired. Please reconnect "
                               "your SimpleFIN account."));
    if (ex.status != 200) return fail(feed_error(fmt::format("SimpleFIN returned an error (status {})", ex.status)));
    if (ex.too_large)
        return fail(feed_error(
            fmt::format("Failed to parse response: the reply is larger than {}", limit_text(kAccountsReplyLimit))));
    if (ex.rc != CURLE_OK)
        return fail(feed_error(fmt::format("Failed to parse response: error reading response body: {}", ex.error)));
    auto set = simplefin_account_set_from_json(ex.body);
    if (!set)
        return fail(feed_error(fmt::format("Failed to parse response: error decoding response body: {}", set.error())));
    return std::move(*set);
}

std::optional<std::int64_t> simplefin_sync_window_start() {
    constexpr std::int64_t kWindow = 7'776'000;  // 90 days
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(dates::now().time_since_epoch()).count();
    if (now < std::numeric_limits<std::int64_t>::min() + kWindow) return std::nullopt;
    return now - kWindow;
}

}  // namespace corvanta::banking
