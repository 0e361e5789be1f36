// The desktop program: data folder, shell, setup step, event loop.
#include "app/command_line.hpp"
#include "app/downloads.hpp"
#include "app/memory.hpp"
#include "app/startup.hpp"
#include "commands/registry.hpp"
#include "services/company/company_file.hpp"
#include "shell/gtk_shell.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace corvanta;

namespace {

constexpr std::string_view kUsage = "usage: corvanta [--help | --version]\n"
                                    "Opens the Corvanta window on the company file (accounting.db) in the data\n"
                                    "folder: $APPDATA/Corvanta when APPDATA is set, else $XDG_DATA_HOME/Corvanta,\n"
                                    "else ~/.local/share/Corvanta.\n";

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
    // The usage ends with the folder this start would use (scripts/run.sh shows it).
    const std::string usage = std::string(kUsage) + "Data folder: " + app::data_folder_from_env().string() + "\n";
    if (auto done = app::answer_help_or_version(argc, argv, "corvanta", usage)) return *done;
    // The desktop knows the window by the application's identifier, the
    // name of its desktop entry (its StartupWMClass too).
    g_set_prgname(std::string(app::kIdentifier).c_str());
    g_set_application_name(std::string(app::kProductName).c_str());
    // GTK's own options (--display and the like) are taken out first; the
    // program itself takes no other.
    if (!gtk_parse_args(&argc, &argv) || !app::read_arguments(argc, argv, "corvanta", {}, 0, usage)) return 2;
    app::configure_allocator();
    // The display first: every failure after it is shown in a window as
    // well, since a program started from a menu has no console.
    const bool display = gtk_init_check(&argc, &argv);
    if (display) {
        gdk_set_program_class(std::string(app::kIdentifier).c_str());
        // Every window of the program carries the icon, the messages of
        // start-up too.
        shell::use_app_icon();
    }
    // A smoke run never waits on a person.
    const shell::MessageSmoke smoke{*env_or_empty("CORVANTA_SMOKE_UNTIL") ? 1500u : 0u,
                                    env_or_empty("CORVANTA_SMOKE_MESSAGE_SCREENSHOT")};
    const std::string title = std::string(app::kProductName);
    if (display)
        app::set_fatal_notice([&](std::string_view message) { shell::show_message(title, message, true, smoke); });
    auto data_dir = app::data_folder_from_env();
    if (auto s = app::create_data_folder(data_dir); !s) app::fatal(s.error().display());
    // A window already open on this company file comes to the front, and
    // this start ends there. Nothing else is asked: the lock below still
    // decides who may open the file.
    const auto raise_socket = data_dir / ".window.sock";
    switch (shell::raise_running_window(raise_socket)) {
        case shell::RunningWindow::Raised:
            std::printf("Corvanta is already running on this company file: its window is brought to the front\n");
            return 0;
        case shell::RunningWindow::Ending: {
        // Its window is gone, its last work not yet done: the lock below
        // would only say "already running", with nothing on the screen.
            const std::string ending =
                fmt::format("{} is finishing its work on this company file and ends in a moment: start it again then.",
                            app::kProductName);
            std::fprintf(stderr, "%s\n", ending.c_str());
            if (display) shell::show_message(title, ending, false, smoke);
            return 1;
        }
        case shell::RunningWindow::None:
            break;
    }
    auto folder_lock = app::hold_data_folder(data_dir);
    if (!display) app::fatal("Failed to setup app: the display cannot be opened");

    CommandTable table = build_table_on_big_stack();

    shell::ShellOptions opts;
    opts.window_state_dir = app::config_folder_from_env();
    opts.web_data_dir = data_dir / ".webview";
    opts.smoke_until_js = env_or_empty("CORVANTA_SMOKE_UNTIL");
    opts.smoke_screenshot = env_or_empty("CORVANTA_SMOKE_SCREENSHOT");
    opts.smoke_close_answer = env_or_empty("CORVANTA_SMOKE_CLOSE_ANSWER");
    opts.smoke_run_js = env_or_empty("CORVANTA_SMOKE_RUN");
    opts.product_name = app::kProductName;
    opts.version = app::kVersion;
    opts.download_destination = app::download_destination;
    opts.raise_socket = raise_socket;

    shell::Shell* shell = shell::create_shell(opts);
    if (!shell) app::fatal("Failed to setup app: the main window cannot be created");

    // The setup step: no command is served before it has ended. The window
    // shows meanwhile, with the steps of a file that is brought up to date.
    Result<std::shared_ptr<States>> states = fail(AppError::internal("the company file was not opened"));
    shell::open_before_serving(*shell, "Updating the company file",
                               [&](const shell::StepReport& report) { states = app::setup_app(data_dir, report); });
    if (!states) app::fatal(app::database_failure_text(states.error(), data_dir, app::disk_is_full(data_dir)));
    const bool read_only = company::is_read_only(*(*states)->get<db::Database>());

    auto dispatcher = std::make_unique<Dispatcher>(std::move(table));
    commands::install_lock_gate(*dispatcher);
    app::release_memory_after_large_calls(*dispatcher, *states);
    // Said before the page is served: the user reads it before any work.
    if (read_only)
        shell::show_message(title,
                            fmt::format("The company file {} is read-only: you can look through the books, but "
                                        "nothing can be saved until the file can be written again.",
                                        (data_dir / "accounting.db").string()),
                            false, smoke);
    shell::start_serving(*shell, std::move(*states), std::move(dispatcher));
    shell::run_main_loop(*shell);
    return 0;
}
