#pragma once
// What the parts of the desktop shell share inside it: the window's own
// state, and running code on the window's (GTK) thread.
#include "shell/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::shell {

// Runs `f` later on the GTK thread (from any thread).
template <typename F>
inline void on_main_thread(F&& f) {
    auto* fn = new std::function<void()>(std::forward<F>(f));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            // Nothing may unwind into the GLib main loop.
            try {
                (*static_cast<std::function<void()>*>(p))();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "corvanta: a task on the window's thread failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "corvanta: a task on the window's thread failed\n");
            }
            return G_SOURCE_REMOVE;
        },
        fn, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Runs `f` on the GTK thread and waits for its value (worker threads only).
template <typename T, typename F>
T on_main_thread_wait(F&& f) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    on_main_thread([promise, f = std::forward<F>(f)]() mutable { f(promise); });
    return future.get();
}

// The main window's size, place and states, kept between runs.
struct WindowState {
    int width = 1280, height = 800, x = -1, y = -1;
    bool has_position = false, maximized = false, visible = true, decorated = true, fullscreen = false;
};

class Shell;

class GtkWindowHandle : public Window {
public:
    explicit GtkWindowHandle(Shell* s) : shell_(s) {}
    Result<std::optional<std::string>> save_file(const std::string& title,
                                                 const std::optional<std::string>& default_name,
                                                 const std::vector<DialogFilter>& filters) override;
    Result<std::optional<std::string>> pick_file(const std::string& title,
                                                 const std::vector<DialogFilter>& filters) override;
    Result<std::optional<std::vector<std::string>>> pick_files(const std::string& title,
                                                               const std::vector<DialogFilter>& filters) override;
    Status print() override;

private:
    std::optional<std::vector<std::string>> run_dialog(const std::string& title, GtkFileChooserAction action,
                                                       bool multiple, const std::optional<std::string>& name,
                                                       const std::vector<DialogFilter>& filters);
    Shell* shell_;
};

class Shell {
public:
    ShellOptions options;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WindowState state;
    std::shared_ptr<const States> states;
    std::unique_ptr<Dispatcher> dispatcher;
    std::shared_ptr<GtkWindowHandle> handle;
    int bridge_calls = 0;
    bool smoke_done = false;
    int smoke_polls = 0;
    // A close of the window waits on the page's beforeunload (a form with
    // unsaved changes asks); a second close while it still waits closes.
    bool close_pending = false;
    // Set once the loop has ended: a call that still arrives is refused,
    // as the dispatcher is going.
    bool ending = false;
    GSocketService* raise_service = nullptr;

    // The long work of the calls under way, by kind ("export": 1).
    std::map<std::string, int, std::less<>> work_calls;
    // The page in the window, the opening's steps before it, and the note
    // above both of what the window waits for before it closes.
    GtkWidget* stack = nullptr;
    GtkWidget* opening_page = nullptr;
    GtkWidget* opening_label = nullptr;
    GtkWidget* opening_bar = nullptr;
    GtkWidget* note_bar = nullptr;
    GtkWidget* note_label = nullptr;
    // Until the page is served: the company file is opened (and brought up
    // to date, each step shown as `opening_step`).
    bool opening = false;
    std::string opening_step;
    // The page is asked what it has under way; a second close meanwhile closes.
    bool asking_work = false;
    bool question_up = false;
    // A close answered "close when done", or a signal that came while long
    // work ran: the window closes itself once none runs.
    bool closing_after_work = false;
    bool closing_by_signal = false;
    std::string closing_kind;
    // A SIGTERM or SIGINT came: a second one ends the program at once.
    bool signalled = false;

    // The kind of a long call under way, or "".
    std::string calls_at_work() const;

    std::filesystem::path state_file() const { return options.window_state_dir / ".window-state.json"; }
    void load_state();
    void save_state();
    void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
    void answer_plugin(const std::string& cmd, JSCValue* args, WebKitScriptMessageReply* reply);
    void poll_smoke();
};

// The window's close (its delete-event): asks first while long work runs;
// TRUE keeps the window for now.
gboolean close_requested(Shell* shell);
// SIGTERM or SIGINT: ends the program once long work is done (an import
// stopped after its part); a second one ends it at once.
void end_requested(Shell* shell);

}  // namespace corvanta::shell
