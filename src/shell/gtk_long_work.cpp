// The window while long work runs: the opening of the company file before
// the page is served, and closing (or being told to end) while an import,
// an export, a backup or a restore is under way.
#include "shell/gtk_shell_internal.hpp"
#include "shell/long_work.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace corvanta::shell {

std::string Shell::calls_at_work() const {
    for (const auto& [kind, calls] : work_calls)
        if (calls > 0) return kind;
    return {};
}

namespace {

constexpr const char* kPageWork = "(window.corvantaWork && window.corvantaWork.running()) || ''";
constexpr const char* kStopPageWork = "window.corvantaWork && window.corvantaWork.stop()";
// How often the window looks whether the work it waits for is done.
constexpr guint kWorkPollMs = 200;

// Asks the page what long work it has under way and hands `then` its kind,
// else that of a long call under way, "" for none. A page that cannot
// answer (none loaded yet) has none.
void ask_work(Shell* shell, std::function<void(const std::string&)> then) {
    struct Asked {
        Shell* shell;
        std::function<void(const std::string&)> then;
    };
    webkit_web_view_evaluate_javascript(
        shell->view, kPageWork, -1, nullptr, nullptr, nullptr,
        [](GObject* obj, GAsyncResult* res, gpointer data) {
            std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
            JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(obj), res, nullptr);
            std::string kind;
            if (v && jsc_value_is_string(v)) {
                char* s = jsc_value_to_string(v);
                kind = s;
                g_free(s);
            }
            if (v) g_object_unref(v);
            if (!close_question(kind)) kind = asked->shell->calls_at_work();
            asked->then(kind);
        },
        new Asked{shell, std::move(then)});
}

// A question with two answers, modal to the window; `answer` hears true
// for the second. Under a smoke test it answers itself as told and says
// what it asked on standard output.
void ask(Shell* shell, const std::string& text, const std::string& keep, const std::string& go,
         std::function<void(bool)> answer) {
    shell->question_up = true;
    GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW(shell->window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(d), keep.c_str(), GTK_RESPONSE_CANCEL, go.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(d), shell->options.product_name.c_str());
    struct Asked {
        Shell* shell;
        std::function<void(bool)> answer;
    };
    g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dd, int response, gpointer p) {
                         std::unique_ptr<Asked> asked(static_cast<Asked*>(p));
                         gtk_widget_destroy(GTK_WIDGET(dd));
                         asked->shell->question_up = false;
                         asked->answer(response == GTK_RESPONSE_ACCEPT);
                     }),
                     (new Asked{shell, std::move(answer)}));
    gtk_widget_show(d);
    const std::string& smoke = shell->options.smoke_close_answer;
    if (smoke.empty()) return;
    std::printf("asked: %s [%s | %s]\n", text.c_str(), keep.c_str(), go.c_str());
    std::fflush(stdout);
    const int response = smoke == "close" ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL;
    g_timeout_add(
        300,
        [](gpointer p) -> gboolean {
            auto* pair = static_cast<std::pair<GtkWidget*, int>*>(p);
            gtk_dialog_response(GTK_DIALOG(pair->first), pair->second);
            delete pair;
            return G_SOURCE_REMOVE;
        },
        new std::pair<GtkWidget*, int>(d, response));
}

void show_note(Shell* shell, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(shell->note_label), text.c_str());
    gtk_widget_show_all(shell->note_bar);
}

// The page's close, which lets it ask about unsaved changes (beforeunload).
void close_page(Shell* shell) {
    shell->close_pending = true;
    webkit_web_view_try_close(shell->view);
}

void end_loop(Shell* shell) {
    if (shell->ending) return;
    shell->ending = true;
    gtk_main_quit();
}

void close_when_done(Shell* shell);

// Looks again after a moment; once no long work runs, the window closes
// (or, told to end by a signal, the program ends).
void wait_for_work(Shell* shell) {
    g_timeout_add(
        kWorkPollMs,
        [](gpointer p) -> gboolean {
            auto* s = static_cast<Shell*>(p);
            ask_work(s, [s](const std::string& kind) {
                if (!kind.empty()) {
                    wait_for_work(s);
                    return;
                }
                close_when_done(s);
            });
            return G_SOURCE_REMOVE;
        },
        shell);
}

void close_when_done(Shell* shell) {
    gtk_widget_hide(shell->note_bar);
    shell->closing_after_work = false;
    if (shell->closing_by_signal) end_loop(shell);
    else close_page(shell);
}

// The work of `kind` is asked to stop where it can (an import after its
// part); the window says what it waits for and closes once it is done.
void close_after_work(Shell* shell, const std::string& kind, bool by_signal) {
    shell->closing_by_signal = shell->closing_by_signal || by_signal;
    if (shell->closing_after_work) return;
    shell->closing_after_work = true;
    shell->closing_kind = kind;
    webkit_web_view_evaluate_javascript(shell->view, kStopPageWork, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (auto q = close_question(kind)) show_note(shell, q->waiting);
    wait_for_work(shell);
}

}  // namespace

gboolean close_requested(Shell* shell) {
    shell->save_state();
    if (shell->question_up || shell->closing_after_work) return TRUE;
    if (shell->opening) {
        // Each step is saved as it ends: a close loses only the one under way.
        if (shell->opening_step.empty()) std::_Exit(0);
        ask(shell,
            fmt::format("{}. Close {} now? The update goes on at the next start.", shell->opening_step,
                        shell->options.product_name),
            "Keep Updating", "Close Now", [](bool close) {
                if (close) std::_Exit(0);
            });
        return TRUE;
    }
    // A page that never answers is closed at the second try.
    if (shell->close_pending || shell->asking_work) return FALSE;
    shell->asking_work = true;
    ask_work(shell, [shell](const std::string& kind) {
        shell->asking_work = false;
        auto q = close_question(kind);
        if (!q) {
            close_page(shell);
            return;
        }
        ask(shell, q->question, q->keep, q->close, [shell, kind](bool close) {
            if (close) close_after_work(shell, kind, false);
        });
    });
    return TRUE;
}

void end_requested(Shell* shell) {
    if (shell->signalled) {
        // Told twice: the program ends now, whatever is under way.
        shell->save_state();
        std::string kind = shell->closing_kind.empty() ? shell->calls_at_work() : shell->closing_kind;
        std::fprintf(stderr, "%s\n", ended_before_done_text(kind).c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    shell->signalled = true;
    shell->save_state();
    // Nothing of the opening is lost but the step under way.
    if (shell->opening) std::_Exit(0);
    ask_work(shell, [shell](const std::string& kind) {
        if (close_question(kind)) close_after_work(shell, kind, true);
        else end_loop(shell);
    });
}

void open_before_serving(Shell& shell, std::string_view doing, const std::function<void(const StepReport&)>& work) {
    shell.opening = true;
    std::atomic<bool> done = false;
    const std::string what(doing);
    std::thread worker([&] {
        work([&shell, what](std::size_t step, std::size_t steps) {
            on_main_thread([&shell, what, step, steps] {
                if (!shell.opening) return;
                shell.opening_step = fmt::format("{}: {} of {}", what, step, steps);
                gtk_label_set_text(GTK_LABEL(shell.opening_label), shell.opening_step.c_str());
                gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(shell.opening_bar),
                                              double(step - 1) / double(std::max<std::size_t>(steps, 1)));
                gtk_window_set_title(GTK_WINDOW(shell.window),
                                     fmt::format("{} - {}", shell.opening_step, shell.options.product_name).c_str());
                gtk_stack_set_visible_child(GTK_STACK(shell.stack), shell.opening_page);
            });
        });
        done = true;
        g_main_context_wakeup(nullptr);
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    worker.join();
    shell.opening = false;
    if (!shell.opening_step.empty()) {
        gtk_stack_set_visible_child(GTK_STACK(shell.stack), GTK_WIDGET(shell.view));
        gtk_window_set_title(GTK_WINDOW(shell.window), shell.options.product_name.c_str());
    }
}

}  // namespace corvanta::shell
