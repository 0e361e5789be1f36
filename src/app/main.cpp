// The desktop program: data folder, shell, setup step, event loop.
#include "app/downloads.hpp"
#include "app/memory.hpp"
#include "app/startup.hpp"
#include "commands/registry.hpp"
#include "shell/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>

using namespace corvanta;

namespace {

const char* env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The command table is built once, on a thread with a large stack, before
// the window exists.
CommandTable build_table_on_big_stack() {
    struct Job {
        CommandTable table;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t{8} * 1024 * 1024);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            static_cast<Job*>(p)->table = commands::build_command_table();
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) app::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_join(thread, nullptr);
    return std::move(job.table);
}

}  // namespace

int main(int argc, char** argv) {
    app::configure_allocator();
    auto data_dir = app::data_folder_from_env();
    if (auto s = app::create_data_folder(data_dir); !s) app::fatal(s.error().display());
    auto folder_lock = app::hold_data_folder(data_dir);

    gtk_init(&argc, &argv);
    CommandTable table = build_table_on_big_stack();

    shell::ShellOptions opts;
    opts.window_state_dir = app::config_folder_from_env();
    opts.web_data_dir = data_dir / ".webview";
    opts.smoke_until_js = env_or_empty("CORVANTA_SMOKE_UNTIL");
    opts.smoke_screenshot = env_or_empty("CORVANTA_SMOKE_SCREENSHOT");
    opts.product_name = app::kProductName;
    opts.version = app::kVersion;
    opts.download_destination = app::download_destination;

    shell::Shell* shell = shell::create_shell(opts);
    if (!shell) app::fatal("Failed to setup app: the main window cannot be created");

    // The setup step: no command is served before it has ended.
    auto states = app::setup_app(data_dir);
    if (!states) app::fatal("Failed to initialize database: " + states.error().message);

    auto dispatcher = std::make_unique<Dispatcher>(std::move(table));
    commands::install_lock_gate(*dispatcher);
    app::release_memory_after_large_calls(*dispatcher, *states);
    shell::start_serving(*shell, std::move(*states), std::move(dispatcher));
    shell::run_main_loop(*shell);
    return 0;
}
