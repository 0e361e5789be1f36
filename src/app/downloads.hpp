#pragma once
// What the desktop shell does with a file the page hands to the web view's
// download handling (an attachment the user downloads): it asks where to
// save it with the native save dialog, the page's name as the default.
#include "core/window.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace corvanta::app {

// The chosen path, or nothing when the user cancelled (the download is
// then dropped). A name WebKit could not suggest saves as "download".
Result<std::optional<std::string>> download_destination(Window& window, std::string_view suggested_name);

}  // namespace corvanta::app
