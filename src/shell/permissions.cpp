#include "shell/permissions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace corvanta::shell {

namespace {
constexpr std::array<std::string_view, 8> kAllowed = {
    "plugin:app|version",
    "plugin:dialog|open",
    "plugin:dialog|save",
    "plugin:dialog|message",
    "plugin:dialog|confirm",
    "plugin:shell|open",
    "plugin:window-state|restore_state",
    "plugin:window-state|save_window_state",
};

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
}  // namespace

bool is_plugin_call(std::string_view command) { return command.starts_with(kPluginPrefix); }

bool plugin_allowed(std::string_view command) {
    return std::find(kAllowed.begin(), kAllowed.end(), command) != kAllowed.end();
}

std::string not_allowed_text(std::string_view command) { return fmt::format("Command {} not allowed by ACL", command); }

bool is_external_link(std::string_view uri) {
    // A scheme, then at least one word character, then at least one more
    // character of any kind.
    for (std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
        if (!uri.starts_with(scheme)) continue;
        std::string_view rest = uri.substr(scheme.size());
        size_t words = 0;
        while (words < rest.size() && word_char(rest[words])) ++words;
        // The pattern's \w+ may give back characters to the trailing .+
        return words >= 1 && rest.size() >= 2;
    }
    return false;
}

}  // namespace corvanta::shell
