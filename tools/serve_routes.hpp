#pragma once
// What corvanta-serve answers once a request has passed the server's
// checks: the commands, the test hook for dialog answers, and the embedded
// pages with this run's token written into them for the page's `invoke`.
#include "app/command_line.hpp"
#include "loopback_server.hpp"

#include <string>

namespace corvanta::serve {

inline constexpr std::string_view kInvokePrefix = "/__corvanta/invoke/";
inline constexpr std::string_view kDialogAnswers = "/__corvanta/dialog-answers";

// The page with `<meta name="corvanta-token" content="TOKEN">` at the start
// of its head.
std::string with_token_meta(std::string html, std::string_view token);

RequestHandler corvanta_routes(app::Backend& backend, std::string token);

}  // namespace corvanta::serve
