#pragma once
// The desktop shell: one GTK window holding a WebKitGTK view that shows the
// embedded UI through the app's own URI scheme and calls the dispatcher
// through a script-message bridge.
#include "core/dispatch.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::shell {

struct ShellOptions {
    std::filesystem::path window_state_dir;  // holds ".window-state.json"
    std::filesystem::path web_data_dir;      // the web view's storage
    // Smoke-test hooks (environment): a script polled until it answers
    // true, then a PNG of the page, then exit 0 (exit 1 on time-out).
    std::string smoke_until_js;
    std::string smoke_screenshot;
    // A script run once in the page after its first call (a smoke test
    // drives the page with it).
    std::string smoke_run_js;
    // A question the window asks when it is closed during long work is
    // answered by itself ("keep" or "close") and written to standard output.
    std::string smoke_close_answer;
    // What the program says of itself: the window title and the page's
    // version call.
    std::string product_name;
    std::string version;
    // Where a download the page starts is saved; nothing drops it. Called
    // on a thread of its own, so it may block on a dialog.
    std::function<Result<std::optional<std::string>>(Window&, std::string_view)> download_destination;
    // Where the window listens for a second start on the same company file
    // (raise_running_window); empty: it does not.
    std::filesystem::path raise_socket;
};

// What the window listening on the socket answered when asked to come to
// the front: it did, it is ending (its window gone, the last calls still
// finishing), or none listens there.
enum class RunningWindow { None, Raised, Ending };
RunningWindow raise_running_window(const std::filesystem::path& socket);

// Makes the application's icon every window's, the message windows of
// start-up among them (after the display is open).
void use_app_icon();

class Shell;

// Creates the main window "main" and starts loading the page; null when
// the window cannot be made. The shell lives until the process ends. The
// page's calls wait until `start_serving` has been called.
Shell* create_shell(const ShellOptions& options);
// Runs `work` on a thread of its own before the page is served, while the
// window goes on: it paints, a second start raises it, and each step that
// `work` reports shows in it as "{doing}: {step} of {steps}". Closing the
// window meanwhile asks, then ends the program: what the steps made so far
// is kept, and the next start goes on from there.
using StepReport = std::function<void(std::size_t step, std::size_t steps)>;
void open_before_serving(Shell& shell, std::string_view doing, const std::function<void(const StepReport&)>& work);
void start_serving(Shell& shell, std::shared_ptr<const States> states, std::unique_ptr<Dispatcher> dispatcher);
// Runs the event loop until the main window closes or the program is told
// to end (SIGINT, SIGTERM), the window's size and place saved either way;
// then lets the calls under way finish and ends their threads, so the
// process ends with nothing running behind it. While long work runs (an
// import, an export, a backup, a restore), a close asks first and a signal
// waits for it (an import stops after its part); a second signal ends the
// program at once.
void run_main_loop(Shell& shell);

// For smoke tests: a message window closes itself after `close_after_ms`
// (when not 0), first written as a PNG to `screenshot` (when not empty).
struct MessageSmoke {
    unsigned close_after_ms = 0;
    std::string screenshot;
};

// A message window of its own, waited on until the user closes it: how
// start-up says what is wrong, since the program has no console a user sees.
void show_message(std::string_view title, std::string_view text, bool error, const MessageSmoke& smoke = {});

}  // namespace corvanta::shell
