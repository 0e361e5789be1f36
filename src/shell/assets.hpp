#pragma once
// The embedded web UI: lookup by request path, unpacking and the policy
// header. No GTK here, so the desktop shell and the loopback server serve
// exactly the same answers.
#include "core/error.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvanta::shell {

struct EmbeddedFile {
    const char* path;  // with a leading slash
    const unsigned char* data;  // Brotli stream
    std::size_t size;
};

// Generated at build time from the built UI.
std::span<const EmbeddedFile> embedded_files();
std::span<const std::string_view> embedded_script_digests();
// False in a build without the UI, whose list holds one empty entry.
bool ui_embedded();

// The page talks to its own origin only: outside services are the back
// end's to call, so a script slipped into the page has nowhere to send data.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "connect-src 'self'; font-src 'self' data:";

struct Asset {
    std::string path;  // the embedded file served, with a leading slash
    std::string body;
    std::string content_type;
    std::optional<std::string> content_security_policy;  // HTML pages only
};

// The policy with the script digests added to script-src.
std::string page_policy(std::span<const std::string_view> digests);

// Serves a request path by the lookup rules: exact file, then ".html",
// then "/index.html", then the page itself, so every client-side route
// gets the page. Fails with "asset not found: {}" only without a page.
Result<Asset> serve_asset(std::string_view request_path);
Result<Asset> serve_asset(std::string_view request_path, std::span<const EmbeddedFile> files,
                          std::span<const std::string_view> digests);

std::string content_type_for(std::string_view path, std::string_view head);
std::string percent_decode(std::string_view s);

}  // namespace corvanta::shell
