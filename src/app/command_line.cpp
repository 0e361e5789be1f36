#include "app/command_line.hpp"

#include "app/memory.hpp"
#include "app/startup.hpp"
#include "commands/registry.hpp"
#include "core/json_args.hpp"

#include <unistd.h>
#include <cstdlib>
#include <random>

namespace corvanta::app {

ToolDataDir::ToolDataDir(std::optional<std::filesystem::path> given) {
    if (given) {
        path_ = *given;
        return;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvanta-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) fatal("Failed to create app data dir: cannot create a temporary folder");
    path_ = tmpl;
    temporary_ = true;
}

ToolDataDir::~ToolDataDir() {
    if (temporary_) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

Backend start_backend(const std::filesystem::path& data_dir) {
    configure_allocator();
    if (auto s = create_data_folder(data_dir); !s) fatal(s.error().display());
    Backend b;
    b.folder_lock = hold_data_folder(data_dir);
    auto states = setup_app(data_dir);
    if (!states) fatal("Failed to initialize database: " + states.error().message);
    b.states = std::move(*states);
    b.dispatcher = std::make_unique<Dispatcher>(commands::build_command_table());
    commands::install_lock_gate(*b.dispatcher);
    release_memory_after_large_calls(*b.dispatcher, b.states);
    return b;
}

Payload payload_from_text(std::string_view text) {
    if (text.empty()) return json::Value::object();
    auto v = json::parse_arguments(text);
    if (v.is_discarded()) return Bytes{std::vector<std::uint8_t>(text.begin(), text.end())};
    return v;
}

}  // namespace corvanta::app
