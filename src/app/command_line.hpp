#pragma once
// What the command-line tools share: a data folder for one run, the real
// start-up setup and the real dispatcher.
#include "core/dispatch.hpp"
#include "services/company/data_folder.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace corvanta::app {

// The data folder the tool was given, or a fresh temporary one that is
// removed when the object goes.
class ToolDataDir {
public:
    explicit ToolDataDir(std::optional<std::filesystem::path> given);
    ~ToolDataDir();
    ToolDataDir(const ToolDataDir&) = delete;
    ToolDataDir& operator=(const ToolDataDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool temporary_ = false;
};

struct Backend {
    company::DataFolderLock folder_lock;  // released last
    std::shared_ptr<States> states;
    std::unique_ptr<Dispatcher> dispatcher;
};

// Runs the start-up setup on the folder (the allocator's settings first);
// ends the process as the desktop program would when the database cannot
// be opened.
Backend start_backend(const std::filesystem::path& data_dir);

// A call's arguments from text: JSON, or a bytes payload when the text is
// not JSON (as the desktop bridge hands it over).
Payload payload_from_text(std::string_view text);

}  // namespace corvanta::app
