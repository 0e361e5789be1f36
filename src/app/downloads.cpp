/*
 * Asks the window for a save path, putting in a default name when the suggestion is empty.
 */
#include "app/downloads.hpp"

namespace corvanta::app {

Result<std::optional<std::string>> download_destination(Window& window, std::string_view suggested_name) {
    std::string name(suggested_name.empty() ? std::string_view("download") : suggested_name);
    return window.save_file("Save Attachment", name, {});
}

}  // namespace corvanta::app
