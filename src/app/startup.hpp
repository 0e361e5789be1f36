#pragma once
// Start-up: the data folder, the setup step and the shared states.
#include "core/error.hpp"
#include "core/states.hpp"
#include "services/company/data_folder.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::app {

inline constexpr std::string_view kProductName = "Corvanta";
inline constexpr std::string_view kIdentifier = "com.velmoragroup.corvanta";
inline constexpr std::string_view kVersion = "1.0.4";

// $APPDATA/Corvanta when APPDATA is set and valid UTF-8 (an empty value
// gives the relative folder "Corvanta"); else $XDG_DATA_HOME/Corvanta;
// else ~/.local/share/Corvanta.
std::filesystem::path data_folder(const char* appdata, const char* xdg_data_home, const char* home);
std::filesystem::path data_folder_from_env();

// The folder of the window-state file: $XDG_CONFIG_HOME (or ~/.config)
// joined with the application identifier.
std::filesystem::path config_folder_from_env();

// Creates the folder and its parents; "Failed to create app data dir: {}".
Status create_data_folder(const std::filesystem::path& dir);

// The program's own lock on the folder, taken before anything in it is
// opened; a second program on the same company file ends here with
// "Corvanta is already running on this company file".
company::DataFolderLock hold_data_folder(const std::filesystem::path& dir);

// Opens and migrates "accounting.db" in the folder, runs the first-start
// seed and registers the four shared states. Errors: the display text
// that start-up prints after "Failed to initialize database: ".
Result<std::shared_ptr<States>> setup_app(const std::filesystem::path& data_dir);

// Writes the message to standard error and ends the process at once.
[[noreturn]] void fatal(std::string_view message);

}  // namespace corvanta::app
