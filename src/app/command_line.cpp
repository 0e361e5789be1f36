/*
 * Prepares what a command-line program needs around the dispatcher: a data folder, a running
 * backend, and arguments turned into values. The path held by ToolDataDir is what start_backend
 * takes; the folder object must outlive the backend, because a temporary folder is deleted in its
 * destructor. Start-up failures end the process through fatal, while mistakes in typed arguments
 * come back to the caller as an empty or failed result.
 */
#include "app/command_line.hpp"

#include "app/memory.hpp"
#include "app/startup.hpp"
#include "commands/registry.hpp"
#include "core/json_args.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace corvanta::app {

ToolDataDir::ToolDataDir(std::optional<std::filesystem::path> given) {
    if (given) {
        path_ = *given;
        return;
    }
    // mkdtemp replaces the six X's in this buffer, so the string must be writable and holds the
    // real path afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvanta-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) fatal("Failed to create app data dir: cannot create a temporary folder");
    path_ = tmpl;
    temporary_ = true;
}

ToolDataDir::~ToolDataDir() {
    if (temporary_) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

Backend start_backend(const std::filesystem::path& data_dir) {
    configure_allocator();
    if (auto s = create_data_folder(data_dir); !s) fatal(s.error().display());
    Backend b;
    // Held before setup_app opens the database, so two processes don't set up the same folder at
    // once.
    b.folder_lock = hold_data_folder(data_dir);
    auto states = setup_app(data_dir);
    if (!states) fatal(database_failure_text(states.error(), data_dir, disk_is_full(data_dir)));
    b.states = std::move(*states);
    b.dispatcher = std::make_unique<Dispatcher>(commands::build_command_table());
    commands::install_lock_gate(*b.dispatcher);
    release_memory_after_large_calls(*b.dispatcher, b.states);
    return b;
}

Payload payload_from_text(std::string_view text) {
    if (text.empty()) return json::Value::object();
    auto v = json::parse_arguments(text);
    // Text such as `abc` becomes a payload of three bytes, not an error.
    if (v.is_discarded()) return Bytes{std::vector<std::uint8_t>(text.begin(), text.end())};
    return v;
}

Result<json::Value> typed_arguments(std::string_view command, std::string_view text) {
    if (text.empty()) return json::Value::object();
    auto v = json::parse_arguments(text);
    if (v.is_discarded())
        return fail(
            AppError::validation(fmt::format("invalid args for command `{}`: the arguments are not JSON", command))
                .as_bare());
    return v;
}

std::optional<CommandArguments> read_arguments(int argc, char** argv, std::string_view program,
                                               std::span<const CommandOption> known, std::size_t max_operands,
                                               std::string_view usage) {
    auto mistake = [&](const std::string& what) -> std::optional<CommandArguments> {
        std::string text = fmt::format("{}: {}\n{}", program, what, usage);
        std::fwrite(text.data(), 1, text.size(), stderr);
        return std::nullopt;
    };
    CommandArguments out;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // A lone "-" counts as an operand, but "-5" is looked up as an option unless "--" came
        // before it.
        if (options_end || a.size() < 2 || a.front() != '-') {
            out.operands.emplace_back(a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        const CommandOption* option = nullptr;
        for (const CommandOption& o : known)
            if (o.name == a) option = &o;
        if (!option) return mistake(fmt::format("unknown option {}", a));
        std::string value;
        if (option->takes_value) {
            if (i + 1 >= argc) return mistake(fmt::format("{} needs a value", a));
            // The next argument is taken whatever it looks like, so even "--" can be a value here.
            value = argv[++i];
        }
        // The stored name is a view into the caller's `known` table, whose strings must outlive
        // the result.
        out.options.emplace_back(option->name, std::move(value));
    }
    if (out.operands.size() > max_operands) {
        if (max_operands == 0) return mistake(fmt::format("{} takes no file or other argument", program));
        return mistake(fmt::format("too many arguments: {}", out.operands.size()));
    }
    return out;
}

std::optional<int> answer_help_or_version(int argc, char** argv, std::string_view program, std::string_view usage) {
    // Looks at every argument, also those after "--" or standing as an option's value; the first
    // match wins.
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            return 0;
        }
        if (a == "--version") {
            // The views need not end in a null, so each is printed with its length, which printf
            // wants as an int.
            std::printf("%.*s (%.*s) %.*s\n", int(program.size()), program.data(), int(kProductName.size()),
                        kProductName.data(), int(kVersion.size()), kVersion.data());
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace corvanta::app
