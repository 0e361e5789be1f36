#pragma once
// Start-up: the data folder, the setup step and the shared states.
#include "core/error.hpp"
#include "core/states.hpp"
#include "db/derived_schema.hpp"
#include "services/company/data_folder.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::app {

inline constexpr std::string_view kProductName = "Corvanta";
inline constexpr std::string_view kIdentifier = "com.velmoragroup.corvanta";
inline constexpr std::string_view kVersion = "1.0.4";

// $APPDATA/Corvanta when APPDATA is set, not empty, and valid UTF-8; else
// $XDG_DATA_HOME/Corvanta; else ~/.local/share/Corvanta.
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
// that start-up prints after "Failed to initialize database: ". A file
// that must be brought up to date first tells each step to `progress`.
Result<std::shared_ptr<States>> setup_app(const std::filesystem::path& data_dir, const db::StepProgress& progress = {});

// Whether the folder's file system has no room left to write in.
bool disk_is_full(const std::filesystem::path& folder);

// What start-up says when the company file cannot be opened: "Failed to
// initialize database: {}", a full disk said as such (the engine words it
// as the write it failed).
std::string database_failure_text(const AppError& error, const std::filesystem::path& data_dir, bool disk_full);

// Writes the message to standard error, shows it where the user looks (the
// notice set, a message window of the desktop program) and ends the process
// at once.
[[noreturn]] void fatal(std::string_view message);
void set_fatal_notice(std::function<void(std::string_view)> notice);

}  // namespace corvanta::app
