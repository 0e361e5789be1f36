#pragma once
// The shell's own facilities that the page of the main window may call.
// Calls are named "plugin:<facility>|<command>"; everything else of the
// facilities is refused.
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::shell {

inline constexpr std::string_view kPluginPrefix = "plugin:";

bool is_plugin_call(std::string_view command);
bool plugin_allowed(std::string_view command);
std::string not_allowed_text(std::string_view command);  // "Command {} not allowed by ACL"

// The link-opening facility accepts only these targets.
bool is_external_link(std::string_view uri);

}  // namespace corvanta::shell
