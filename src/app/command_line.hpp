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

// A call's arguments typed on a command line: JSON text, none meaning `{}`.
// Text that does not parse is a mistake there, not a file's bytes: the
// error names the command.
Result<json::Value> typed_arguments(std::string_view command, std::string_view text);

// Answers --help (the usage) and --version on standard output, each
// programme's way of saying what it is: the exit status when one of them
// is among the arguments, nothing otherwise.
std::optional<int> answer_help_or_version(int argc, char** argv, std::string_view program, std::string_view usage);

}  // namespace corvanta::app
