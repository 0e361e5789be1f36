#pragma once
// What the command-line tools share: a data folder for one run, the real
// start-up setup and the real dispatcher.
#include "core/dispatch.hpp"
#include "services/company/data_folder.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

// One option a program takes: "--data-dir" with a value, "--batch" without.
struct CommandOption {
    std::string_view name;
    bool takes_value;
};
struct CommandArguments {
    // Each option given, in order, with its value ("" for one without).
    std::vector<std::pair<std::string_view, std::string>> options;
    // The arguments that are not options ("--" ends the options).
    std::vector<std::string> operands;
};
// Reads the arguments after the program's name. An option not among
// `known`, or one without its value, is a mistake: it is named on standard
// error with the usage after it, and nothing is returned (the program then
// ends with status 2). Operands beyond `max_operands` are a mistake too.
std::optional<CommandArguments> read_arguments(int argc, char** argv, std::string_view program,
                                               std::span<const CommandOption> known, std::size_t max_operands,
                                               std::string_view usage);

// Answers --help (the usage) and --version on standard output, each
// programme's way of saying what it is: the exit status when one of them
// is among the arguments, nothing otherwise.
std::optional<int> answer_help_or_version(int argc, char** argv, std::string_view program, std::string_view usage);

}  // namespace corvanta::app
