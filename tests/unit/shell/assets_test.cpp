/*
 * Checks how the window's page gets its files and what it may reach: the path a request resolves
 * to, its content type and body, the script policy sent with HTML, and the plugin commands and
 * links that are let through. Routing is tested on a small set of Brotli-packed files held in
 * memory, passed explicitly to the lookup. A separate test reads the files built into the program
 * and is skipped when there are none.
 */
#include "shell/assets.hpp"
#include "shell/permissions.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <set>

using namespace corvanta;
using namespace corvanta::shell;

namespace {

std::string pack(const std::string& s) {
    size_t n = BrotliEncoderMaxCompressedSize(s.size()) + 16;
    std::string out(n, '\0');
    // `n` goes in as the buffer's capacity and comes back as the compressed length, which the
    // resize then cuts the string to.
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                          reinterpret_cast<const uint8_t*>(s.data()), &n, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    return out;
}

std::string sha256_digest(const std::string& data) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    unsigned char b64[64];
    // The 32 digest bytes become 44 base64 characters plus a terminating NUL, which fits in 64;
    // the returned count leaves the NUL out.
    int n = EVP_EncodeBlock(b64, d, SHA256_DIGEST_LENGTH);
    // The single quotes belong to a policy's hash source, so the result compares directly with the
    // embedded digests.
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n)) + "'";
}

// An in-memory set of packed files. `files` points into the strings of `blobs`, so `blobs` must
// stay unchanged while the files are in use, and a copy's entries would still point at the
// original's bytes.
struct FakeUi {
    std::vector<std::string> blobs;
    std::vector<EmbeddedFile> files;
    std::vector<std::string_view> digests{"'sha256-AAA='"};
    explicit FakeUi(std::vector<std::pair<const char*, std::string>> entries) {
        blobs.reserve(entries.size());
        for (auto& [path, body] : entries) blobs.push_back(pack(body));
        // Runs only after every blob is packed: had `blobs` grown in between, strings could have
        // moved and left earlier pointers dangling.
        for (size_t i = 0; i < entries.size(); ++i)
            files.push_back(
                {entries[i].first, reinterpret_cast<const unsigned char*>(blobs[i].data()), blobs[i].size()});
    }
};

}  // namespace

TEST(AssetLookup, RoutesFallBackToThePageAndNothingComesFromDisk) {
    FakeUi ui({{"/index.html", "<!doctype html><p>page</p>"},
               {"/assets/app-1.js", "console.log(1)"},
               {"/assets/app-1.css", "p{}"},
               {"/favicon.svg", "<svg/>"},
               {"/assets/icon.png", std::string("\x89PNG\r\n\x1a\n....", 12)},
               {"/docs.html", "<p>docs</p>"},
               {"/guide/index.html", "<p>guide</p>"}});
    struct Case {
        const char* request;
        const char* served;
        const char* type;
    };
    // A request that matches no file gets the page, so the page's own routes such as /invoices/new
    // survive a reload. Before that, the query and fragment are dropped, %2D is read as a hyphen,
    // "/docs" finds docs.html and "/guide/" finds its index.html.
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/invoices/new", "/index.html", "text/html"},
        {"/settings/about?tab=1#x", "/index.html", "text/html"},
        {"/../../../etc/passwd", "/index.html", "text/html"},
        {"/assets/app-1.js", "/assets/app-1.js", "text/javascript"},
        {"/assets/app%2D1.js", "/assets/app-1.js", "text/javascript"},
        {"/assets/app-1.css", "/assets/app-1.css", "text/css"},
        {"/favicon.svg", "/favicon.svg", "image/svg+xml"},
        {"/assets/icon.png", "/assets/icon.png", "image/png"},
        {"/docs", "/docs.html", "text/html"},
        {"/guide/", "/guide/index.html", "text/html"},
    };
    for (const auto& c : cases) {
        auto a = serve_asset(c.request, ui.files, ui.digests);
        ASSERT_TRUE(a) << c.request;
        EXPECT_EQ(a->path, c.served) << c.request;
        EXPECT_EQ(a->content_type, c.type) << c.request;
        // Only HTML answers carry a policy; scripts, styles and images go out without one.
        EXPECT_EQ(a->content_security_policy.has_value(), a->path.ends_with(".html")) << c.request;
    }
    // The stored bytes are compressed, so this equality shows that the body is unpacked before it
    // is served.
    EXPECT_EQ(serve_asset("/assets/app-1.js", ui.files, ui.digests)->body, "console.log(1)");

    // With no index.html to fall back to, an unknown path is an error, and its text names the path
    // without the leading slash.
    FakeUi no_page({{"/assets/app-1.js", std::string("x")}, {"/a.css", std::string("y")}});
    auto missing = serve_asset("/nothing", no_page.files, no_page.digests);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "asset not found: nothing");
}

TEST(AssetLookup, PolicyAddsTheDigestsToScriptSourcesOnly) {
    // Digests follow 'self' in script-src in the order given. The whole string is compared, so a
    // change to any other directive fails here too.
    std::string_view digests[] = {"'sha256-a'", "'sha256-b'"};
    EXPECT_EQ(page_policy(digests),
              "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob:; connect-src 'self'; font-src 'self' data:");
}

TEST(EmbeddedUi, OneMatchingDigestPerScript) {
    if (!ui_embedded()) GTEST_SKIP() << "built without the UI";
    auto files = embedded_files();
    std::set<std::string> expected;
    for (const auto& f : files) {
        std::string_view p = f.path;
        if (!p.ends_with(".js")) continue;
        auto a = serve_asset(p);
        ASSERT_TRUE(a);
        // Hashes the unpacked body, since the browser hashes the script text it receives and not
        // the stored form.
        expected.insert(sha256_digest(a->body));
    }
    std::set<std::string> have(embedded_script_digests().begin(), embedded_script_digests().end());
    // Equality of the sets catches a script without a digest and also a digest left over from a
    // script that is no longer embedded.
    EXPECT_EQ(have, expected);
    auto page = serve_asset("/");
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->content_security_policy);
    for (const auto& d : expected) EXPECT_NE(page->content_security_policy->find(d), std::string::npos);
    EXPECT_NE(page->body.find("<div id=\"app\""), std::string::npos);
}

TEST(Permissions, OnlyTheListedFacilitiesPass) {
    // Names are matched whole: "plugin:app|version" passes, while the same name with a trailing
    // space is refused below.
    for (auto ok : {"plugin:app|version", "plugin:dialog|message", "plugin:dialog|confirm", "plugin:shell|open"})
        EXPECT_TRUE(plugin_allowed(ok)) << ok;
    for (auto no : {"plugin:dialog|ask", "plugin:window|set_size", "plugin:shell|execute", "plugin:shell|spawn",
                    "plugin:window-state|filename", "plugin:app|version "})
        EXPECT_FALSE(plugin_allowed(no)) << no;
    EXPECT_EQ(not_allowed_text("plugin:dialog|ask"), "Command plugin:dialog|ask not allowed by ACL");
    for (auto ok : {"https://example.com", "http://a.b", "mailto:x@y.z", "tel:555"})
        EXPECT_TRUE(is_external_link(ok)) << ok;
    for (auto no : {"file:///etc/passwd", "javascript:alert(1)", "https://", "https:///x", "tel:5", "corvanta://x"})
        EXPECT_FALSE(is_external_link(no)) << no;
}
