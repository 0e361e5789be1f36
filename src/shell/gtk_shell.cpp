/*
 * Runs the desktop window: it restores and saves the window's size and place, serves the embedded
 * page over its own URI scheme, and carries the page's calls to the dispatcher and their replies
 * back. create_shell builds the window, start_serving hands it the services and loads the page,
 * and run_main_loop turns until the window is gone and then waits for the calls under way. The
 * Shell object is the state all callbacks share. GTK and WebKit are touched on the main loop's
 * thread, so work from other threads is posted there with on_main_thread.
 */
#include "shell/gtk_shell.hpp"

#include "shell/gtk_shell_internal.hpp"
#include "shell/long_work.hpp"

#include "core/json_args.hpp"
#include "services/company/data_folder.hpp"
#include "shell/assets.hpp"
#include "shell/permissions.hpp"

#include <gio/gunixsocketaddress.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

namespace corvanta::shell {

// The application icon (ui/src/assets/app-icon.svg), compiled in by CMake.
extern const unsigned char kAppIconSvg[];
extern const std::size_t kAppIconSvgSize;

namespace {
constexpr const char* kScheme = "corvanta";
constexpr const char* kStartUri = "corvanta://localhost/";
constexpr const char* kOrigin = "corvanta://localhost";
// The name the page posts its messages to. The signal connected in create_shell repeats it after
// "::", so the two must change together.
constexpr const char* kHandler = "corvanta";
// How long the window's thread waits for a reply before it goes back to
// its loop: a quick command's answer then leaves at once, and the window
// is never held longer than this.
constexpr std::chrono::microseconds kBridgeWait{30};

// A copy with invalid bytes replaced, since link text, file names and GLib messages need not be
// UTF-8 while JSON and GTK labels expect it. The pointer must not be null. GLib's own copy is
// freed here.
std::string valid_utf8(const char* s) {
    gchar* v = g_utf8_make_valid(s, -1);
    std::string out = v;
    g_free(v);
    return out;
}

// Hands the link to the desktop's handler for it: the text to show when
// none could open it (also written to standard error), nothing when one did.
// Asked of GIO itself: GTK's own call answers before it knows, and only
// logs a failure.
std::optional<std::string> open_link(GtkWidget* window, const char* uri) {
    GError* err = nullptr;
    GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gtk_widget_get_display(window));
    gdk_app_launch_context_set_timestamp(launch, GDK_CURRENT_TIME);
    bool opened = g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(launch), &err);
    g_object_unref(launch);
    if (opened) return std::nullopt;
    // The text is built before the error is freed, as it copies the message out of it.
    std::string text = fmt::format("The link {} cannot be opened: {}", valid_utf8(uri),
                                   valid_utf8(err ? err->message : "no program opens it"));
    if (err) g_error_free(err);
    std::fprintf(stderr, "%s\n", text.c_str());
    return text;
}

// The smallest window: with a desktop's title bar (up to 40 px) above it,
// it still fits an 800x600 screen. Its width stays the 800 the screens are
// laid out for, as most desktops draw no side borders.
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 560;
// Comes to 600 - 560 = 40 pixels, the title bar's share that fit_to_screen takes off the work
// area.
constexpr int kFrameAllowanceHeight = 600 - kMinHeight;

}  // namespace

// ---- window state -----------------------------------------------------------

void Shell::load_state() {
    // Restores the saved state in three steps: read, check the shape, take the fields. A missing
    // file, broken JSON (parsed without exceptions) or a missing "main" object leaves the
    // defaults, so a damaged file never keeps the window from opening.
    std::ifstream in(state_file());
    if (!in) return;
    auto v = json::Value::parse(in, nullptr, false);
    if (!v.is_object() || !v.contains("main") || !v["main"].is_object()) return;
    const auto& m = v["main"];
    // A field that is missing or of another type keeps the value already in the state, so files
    // with fewer fields still load.
    auto get_int = [&](const char* k, int& out) {
        if (m.contains(k) && m[k].is_number_integer()) out = m[k].get<int>();
    };
    auto get_bool = [&](const char* k, bool& out) {
        if (m.contains(k) && m[k].is_boolean()) out = m[k].get<bool>();
    };
    get_int("width", state.width);
    get_int("height", state.height);
    // A place counts only when both coordinates are there; otherwise create_shell centres the
    // window.
    if (m.contains("x") && m.contains("y")) {
        get_int("x", state.x);
        get_int("y", state.y);
        state.has_position = true;
    }
    get_bool("maximized", state.maximized);
    get_bool("visible", state.visible);
    get_bool("decorated", state.decorated);
    get_bool("fullscreen", state.fullscreen);
    // The file may hold a smaller size than the window allows. The upper limit depends on the
    // screen and is applied later by fit_to_screen.
    state.width = std::max(state.width, kMinWidth);
    state.height = std::max(state.height, kMinHeight);
}

void Shell::save_state() {
    // The window's destroy handler sets this to null, so a save asked for after that leaves the
    // file as it was.
    if (!window) return;
    GtkWindow* w = GTK_WINDOW(window);
    state.maximized = gtk_window_is_maximized(w);
    // While maximized or fullscreen the window's size is the screen's. Keeping the earlier size
    // and place lets the window return to them when it is restored, also after a restart.
    if (!state.maximized && !state.fullscreen) {
        gtk_window_get_size(w, &state.width, &state.height);
        gtk_window_get_position(w, &state.x, &state.y);
        state.has_position = true;
    }
    state.visible = gtk_widget_get_visible(window);
    state.decorated = gtk_window_get_decorated(w);
    json::Value m = {{"width", state.width},
                     {"height", state.height},
                     {"x", state.x},
                     {"y", state.y},
                     {"maximized", state.maximized},
                     {"visible", state.visible},
                     {"decorated", state.decorated},
                     {"fullscreen", state.fullscreen}};
    std::error_code ec;
    std::filesystem::create_directories(options.window_state_dir, ec);
    // Written beside and renamed over the old file, the folder synced:
    // ended halfway, the program leaves the last whole state, never half of one.
    std::string text = json::to_text(json::Value{{"main", m}}) + "\n";
    auto out = company::StagedFile::in_own_folder(options.window_state_dir, state_file().filename().string(),
                                                  "Failed to save the window's size and place");
    Status saved = out ? out->write(text) : Status(fail(out.error()));
    // The file is finished only after a whole write. A failure at any of the three steps is
    // printed and otherwise ignored, so that it cannot stop the window from closing.
    if (saved) saved = out->finish();
    if (!saved) std::fprintf(stderr, "%s\n", saved.error().message.c_str());
}

// ---- the bridge ---------------------------------------------------------------

namespace {

// A good result reaches the page as a JavaScript string, even when its text is JSON, and the page
// has to parse it; a failed one rejects the page's promise with the text as its message.
void reply_value(WebKitScriptMessageReply* reply, JSCContext* ctx, const Reply& r) {
    if (r.ok) {
        JSCValue* s = jsc_value_new_string(ctx, r.text.c_str());
        webkit_script_message_reply_return_value(reply, s);
        g_object_unref(s);
    } else {
        webkit_script_message_reply_return_error_message(reply, r.text.c_str());
    }
}

// Called from the catch blocks in create_shell, where the command name already read is lost. It is
// therefore read again from the message, with "(unnamed)" when the message carries no string for
// it.
void reply_internal_error(WebKitScriptMessageReply* reply, JSCValue* value, const char* what) {
    std::string name = "(unnamed)";
    JSCValue* cmdv = jsc_value_is_object(value) ? jsc_value_object_get_property(value, "cmd") : nullptr;
    if (cmdv && jsc_value_is_string(cmdv)) {
        char* c = jsc_value_to_string(cmdv);
        name = c;
        g_free(c);
    }
    if (cmdv) g_object_unref(cmdv);
    std::string text = internal_error_text(name, what);
    webkit_script_message_reply_return_error_message(reply, text.c_str());
}

// The call's arguments, and the length of the JSON text they came as.
json::Value args_of(JSCValue* value, std::size_t* text_bytes = nullptr) {
    JSCValue* args = jsc_value_object_get_property(value, "args");
    json::Value out = json::Value::object();
    // Missing, undefined, null or unparsable arguments all end as an empty object, so a command
    // sees a missing field rather than a broken call. The length is written only when there was
    // text, so the caller has to start it at a value that suits no arguments.
    if (args && !jsc_value_is_undefined(args) && !jsc_value_is_null(args)) {
        char* text = jsc_value_to_json(args, 0);
        if (text) {
            std::string_view json_text(text);
            if (text_bytes) *text_bytes = json_text.size();
            out = json::parse_arguments(json_text);
            if (out.is_discarded()) out = json::Value::object();
            g_free(text);
        }
    }
    if (args) g_object_unref(args);
    return out;
}

}  // namespace

// Takes one message from the page, checks it, and either answers it at once or passes it to the
// dispatcher. Each early return must reply first, or the page's promise would stay open.
void Shell::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    // run_main_loop sets this before it destroys the dispatcher on another thread. Messages still
    // arrive while the loop turns for the last replies, and must not reach the dispatcher by then.
    if (ending) {
        webkit_script_message_reply_return_error_message(reply, "Corvanta is closing");
        return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    // Answer only the app's own pages.
    if (!uri || !g_str_has_prefix(uri, "corvanta://localhost/")) {
        webkit_script_message_reply_return_error_message(reply,
                                                         "Calls are accepted only from the application's own pages");
        return;
    }
    JSCValue* cmdv = jsc_value_is_object(value) ? jsc_value_object_get_property(value, "cmd") : nullptr;
    if (!cmdv || !jsc_value_is_string(cmdv)) {
        if (cmdv) g_object_unref(cmdv);
        webkit_script_message_reply_return_error_message(reply, "A call needs a command name");
        return;
    }
    char* cmd_c = jsc_value_to_string(cmdv);
    std::string cmd = cmd_c;
    g_free(cmd_c);
    g_object_unref(cmdv);
    // Counts the well-formed calls from the app's own pages, plugin calls included. The smoke
    // check and the smoke script wait for it to leave zero as the sign that the page is alive.
    ++bridge_calls;

    if (is_plugin_call(cmd)) {
        answer_plugin(cmd, value, reply);
        return;
    }
    CallRequest req;
    req.command = cmd;
    req.args = args_of(value, &req.argument_bytes);
    req.window = handle;
    req.states = states;
    // From here on the dispatcher answers, whatever happens.
    JSCContext* ctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // The reply is used after this handler returns, so it and the context are held here. The two
    // releases in send match these two references.
    webkit_script_message_reply_ref(reply);
    // Long work counts as under way until its reply leaves (on this thread).
    std::string work;
    // Counted before dispatch, on the GTK thread, so a close asked for right afterwards already
    // sees the work through calls_at_work.
    if (auto kind = long_work_of(cmd)) {
        work = *kind;
        ++work_calls[work];
    }
    // Must run exactly once for each call and on the GTK thread: it gives up both references and
    // takes the long work off the count, which has no lock. It captures the kind by value, as the
    // local is gone when a late reply comes.
    auto send = [this, reply, ctx, work](const Reply& r) {
        reply_value(reply, ctx, r);
        webkit_script_message_reply_unref(reply);
        g_object_unref(ctx);
        if (!work.empty()) --work_calls[work];
    };
    // Replies always leave from the GTK thread. This thread waits a moment
    // for the reply and sends it itself when it comes that soon, without
    // the wake of the main loop that a reply handed to it costs.
    auto handoff = std::make_shared<ReplyHandoff>();
    // Runs on whichever thread finishes the command. The handoff decides who sends: a reply ready
    // within the 30 microseconds is taken by the wait below, while for one that takes 5
    // milliseconds the wait has given up, offer refuses it, and it goes through the main loop.
    req.reply = [handoff, send](Reply r) {
        if (!handoff->offer(r)) on_main_thread([send, r = std::move(r)] { send(r); });
    };
    dispatcher->dispatch(std::move(req));
    // An empty result means the reply is still to come and will be sent by the callback above.
    // Sending here as well as there would release the references twice.
    if (auto r = handoff->wait(kBridgeWait, false)) send(*r);
}

// Answers the page's calls to the shell itself without the dispatcher. The permission is checked
// before the arguments are read. Each branch replies before it returns, so no extra reference to
// the reply is taken here.
void Shell::answer_plugin(const std::string& cmd, JSCValue* value, WebKitScriptMessageReply* reply) {
    JSCContext* ctx = jsc_value_get_context(value);
    if (!plugin_allowed(cmd)) {
        reply_value(reply, ctx, {false, not_allowed_text(cmd)});
        return;
    }
    json::Value args = args_of(value);
    auto text_arg = [&](const char* k) {
        // A missing field or one that is not a string becomes an empty text, which the branches
        // below then treat like any other value.
        return args.contains(k) && args[k].is_string() ? args[k].get<std::string>() : std::string();
    };
    if (cmd == "plugin:app|version") {
        reply_value(reply, ctx, {true, json::to_text(options.version)});
    } else if (cmd == "plugin:shell|open") {
        std::string target = text_arg("path");
        // Checked before the desktop is asked, so that what the page passes cannot start a handler
        // for any other kind of address or for a local path.
        if (!is_external_link(target)) {
            reply_value(reply, ctx, {false, fmt::format("The link {} cannot be opened", target)});
            return;
        }
        if (auto failed = open_link(window, target.c_str())) {
            reply_value(reply, ctx, {false, *failed});
            return;
        }
        reply_value(reply, ctx, {true, "null"});
    } else if (cmd == "plugin:dialog|message" || cmd == "plugin:dialog|confirm") {
        bool confirm = cmd == "plugin:dialog|confirm";
        GtkWidget* d = gtk_message_dialog_new(
            GTK_WINDOW(window), GTK_DIALOG_MODAL, confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
            confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text_arg("message").c_str());
        // Turns a nested main loop until the dialog is answered, so other events and calls are
        // handled in the meantime. Closing the dialog by any way but OK gives "false" for a
        // confirmation.
        int r = gtk_dialog_run(GTK_DIALOG(d));
        gtk_widget_destroy(d);
        reply_value(reply, ctx, {true, confirm ? (r == GTK_RESPONSE_OK ? "true" : "false") : "null"});
    } else {
        // Kept by the shell itself; the page's own calls have nothing to do.
        reply_value(reply, ctx, {true, "null"});
    }
}

// ---- dialogs and printing --------------------------------------------------------

std::optional<std::vector<std::string>> GtkWindowHandle::run_dialog(const std::string& title,
                                                                    GtkFileChooserAction action, bool multiple,
                                                                    const std::optional<std::string>& name,
                                                                    const std::vector<DialogFilter>& filters) {
    using Answer = std::optional<std::vector<std::string>>;
    // Copied to a local so that the work posted below captures the shell itself and not this
    // handle.
    Shell* shell = shell_;
    // The calling thread waits while the dialog is built and answered on the GTK thread, and the
    // promise carries the answer back. The GTK thread has to stay free to turn its loop, so
    // callers come from threads of their own.
    return on_main_thread_wait<Answer>([=](std::shared_ptr<std::promise<Answer>> promise) {
        bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
        GtkFileChooserNative* d = gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(shell->window), action,
                                                              save ? "_Save" : "_Open", "_Cancel");
        GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
        gtk_file_chooser_set_select_multiple(fc, multiple);
        // The dialog itself asks before an existing file is chosen, so the path that comes back
        // already has the user's consent to be replaced.
        if (save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
        if (save && name) gtk_file_chooser_set_current_name(fc, name->c_str());
        for (const auto& f : filters) {
            GtkFileFilter* ff = gtk_file_filter_new();
            gtk_file_filter_set_name(ff, f.name.c_str());
            // The extensions come without a dot: "csv" becomes the pattern "*.csv".
            for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(ff, ("*." + ext).c_str());
            gtk_file_chooser_add_filter(fc, ff);
        }
        // A signal passes one plain pointer, so the shared pointer is put on the heap. The
        // response handler deletes it after setting the value, which must happen once only, as a
        // promise accepts a single value.
        auto* p = new std::shared_ptr<std::promise<Answer>>(std::move(promise));
        g_signal_connect(d, "response", G_CALLBACK(+[](GtkNativeDialog* dlg, int response, gpointer data) {
                             auto* pr = static_cast<std::shared_ptr<std::promise<Answer>>*>(data);
                             Answer a;
                             // Any other response leaves the answer empty, and so does an accepted
                             // dialog without files. A list that is present thus holds at least
                             // one path, which is what lets save_file and pick_file take its
                             // front.
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 std::vector<std::string> paths;
                                 GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dlg));
                                 for (GSList* l = files; l; l = l->next) {
                                     paths.push_back(valid_utf8(static_cast<char*>(l->data)));
                                     g_free(l->data);
                                 }
                                 g_slist_free(files);
                                 if (!paths.empty()) a = std::move(paths);
                             }
                             (*pr)->set_value(std::move(a));
                             delete pr;
                             // A native dialog is no widget and belongs to no parent, so the
                             // reference from its creation is released here, once it has answered.
                             g_object_unref(dlg);
                         }),
                         p);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
    });
}

Result<std::optional<std::string>> GtkWindowHandle::save_file(const std::string& title,
                                                              const std::optional<std::string>& default_name,
                                                              const std::vector<DialogFilter>& filters) {
    auto a = run_dialog(title, GTK_FILE_CHOOSER_ACTION_SAVE, false, default_name, filters);
    // A cancelled dialog is a success without a path, not an error.
    if (!a) return std::nullopt;
    return a->front();
}

Result<std::optional<std::string>> GtkWindowHandle::pick_file(const std::string& title,
                                                              const std::vector<DialogFilter>& filters) {
    auto a = run_dialog(title, GTK_FILE_CHOOSER_ACTION_OPEN, false, std::nullopt, filters);
    if (!a) return std::nullopt;
    return a->front();
}

Result<std::optional<std::vector<std::string>>> GtkWindowHandle::pick_files(const std::string& title,
                                                                            const std::vector<DialogFilter>& filters) {
    return run_dialog(title, GTK_FILE_CHOOSER_ACTION_OPEN, true, std::nullopt, filters);
}

Status GtkWindowHandle::print() {
    // Posted without waiting: the good status returned says that printing was asked for, not that
    // the user went through with it.
    Shell* shell = shell_;
    on_main_thread([shell] {
        // The print dialog lays the page out by its print styles; WebKit
        // keeps the operation alive until it has finished.
        WebKitPrintOperation* op = webkit_print_operation_new(shell->view);
        webkit_print_operation_run_dialog(op, GTK_WINDOW(shell->window));
        g_object_unref(op);
    });
    return {};
}

// ---- the asset host -------------------------------------------------------------

namespace {

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view rest = uri ? uri : "";
    // Everything after "corvanta://localhost" is the request path.
    std::string_view host_prefix = "corvanta://localhost";
    std::string path = rest.starts_with(host_prefix) ? std::string(rest.substr(host_prefix.size())) : "/";
    if (path.empty()) path = "/";
    auto asset = serve_asset(path);
    if (!asset) {
        // WebKit copies the error when the request is finished with it, so it is freed here.
        GError* err = g_error_new_literal(g_quark_from_static_string("corvanta"), 404, asset.error().display().c_str());
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    // The memory stream does not copy its bytes, and WebKit reads it after this function has
    // returned. The body therefore lives on the heap and hangs on the stream as object data, to be
    // deleted with it; the stream's own free function does nothing, or the bytes would be released
    // twice.
    auto* body = new std::string(std::move(asset->body));
    GInputStream* stream =
        g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()), [](gpointer) {});
    g_object_set_data_full(G_OBJECT(stream), "body", body, [](gpointer p) { delete static_cast<std::string*>(p); });
    WebKitURISchemeResponse* res = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_content_type(res, asset->content_type.c_str());
    webkit_uri_scheme_response_set_status(res, 200, nullptr);
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", asset->content_type.c_str());
    soup_message_headers_append(h, "Access-Control-Allow-Origin", kOrigin);
    if (asset->content_security_policy)
        soup_message_headers_append(h, "Content-Security-Policy", asset->content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(res, h);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, res);
    // The request holds the response, and the response the stream, for as long as they are needed.
    // These calls give up just the references made here.
    g_object_unref(res);
    g_object_unref(stream);
}

// A link the page followed out of the app: the page is told when nothing
// could open it, or a click would seem to do nothing.
void open_externally(Shell* shell, const char* uri) {
    if (!uri || !is_external_link(uri)) return;
    auto failed = open_link(shell->window, uri);
    if (!failed) return;
    json::Value detail = *failed;
    // The message goes into the script as JSON text, which brings its own quotes and escapes.
    // Pasted in raw, a quote in the link would end the string and the rest would run as code.
    std::string js =
        "window.dispatchEvent(new CustomEvent('corvanta:link-failed', {detail: " + json::to_text(detail) + "}))";
    webkit_web_view_evaluate_javascript(shell->view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    // Other decisions, such as those about a response, are left to WebKit's default by returning
    // FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The bare origin is accepted beside the form with a slash. Without the slash in the prefix, a
    // longer host name that merely starts with "localhost" would count as the app's own.
    bool own = uri && (g_str_has_prefix(uri, "corvanta://localhost/") || g_str_equal(uri, "corvanta://localhost"));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Other origins never load in the window: links go to the system's handler.
    webkit_policy_decision_ignore(decision);
    // Reached as well when the app's own page asks for a new window: that is dropped without being
    // handed to the desktop.
    if (!own) open_externally(shell, uri);
    return TRUE;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    // TRUE tells WebKit that the dialog is handled here. The kinds not covered, such as a prompt,
    // fall through to FALSE and get WebKit's own dialog.
    if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
        // The page does not wait for an alert to be closed.
        GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW(shell->window), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                              GTK_BUTTONS_OK, "%s", webkit_script_dialog_get_message(dialog));
        gtk_window_set_title(GTK_WINDOW(d), "Corvanta");
        g_signal_connect(d, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_widget_show(d);
        return TRUE;
    }
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        // The page waits for the answer; the window keeps painting meanwhile.
        webkit_script_dialog_ref(dialog);
        GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW(shell->window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                              GTK_BUTTONS_OK_CANCEL, "%s", webkit_script_dialog_get_message(dialog));
        gtk_window_set_title(GTK_WINDOW(d), "Corvanta");
        // The reference taken above keeps the script dialog alive after on_script_dialog has
        // returned. The answer must be set before the dialog is closed, because closing it lets
        // the page's script go on.
        g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dd, int response, gpointer p) {
                             auto* sd = static_cast<WebKitScriptDialog*>(p);
                             webkit_script_dialog_confirm_set_confirmed(sd, response == GTK_RESPONSE_OK);
                             webkit_script_dialog_close(sd);
                             webkit_script_dialog_unref(sd);
                             gtk_widget_destroy(GTK_WIDGET(dd));
                         }),
                         dialog);
        gtk_widget_show(d);
        return TRUE;
    }
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        // Answered later, as a confirmation; "Stay" lets a later close ask again.
        struct Asked {
            Shell* shell;
            WebKitScriptDialog* dialog;
        };
        GtkWidget* d =
            gtk_message_dialog_new(GTK_WINDOW(shell->window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                   "%s", "You have unsaved changes. Leave this page and discard them?");
        gtk_dialog_add_buttons(GTK_DIALOG(d), "Stay", GTK_RESPONSE_CANCEL, "Leave", GTK_RESPONSE_OK, nullptr);
        gtk_window_set_title(GTK_WINDOW(d), "Corvanta");
        g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dd, int response, gpointer p) {
                             auto* asked = static_cast<Asked*>(p);
                             const bool leave = response == GTK_RESPONSE_OK;
                             // close_page set this flag before it asked the page. Left set after
                             // "Stay", the next try would count as the second one in
                             // close_requested, and the window would close without asking.
                             if (!leave) asked->shell->close_pending = false;
                             webkit_script_dialog_confirm_set_confirmed(asked->dialog, leave);
                             webkit_script_dialog_close(asked->dialog);
                             webkit_script_dialog_unref(asked->dialog);
                             gtk_widget_destroy(GTK_WIDGET(dd));
                             delete asked;
                         }),
                         (new Asked{shell, webkit_script_dialog_ref(dialog)}));
        gtk_widget_show(d);
        return TRUE;
    }
    return FALSE;
}

// The web view's own menu is a browser's (open a link in a new window,
// download the linked file, reload); a desktop program's offers cutting,
// copying and pasting in text, copying a selection, and nothing elsewhere.
bool menu_keeps(WebKitContextMenuAction action, bool editable, bool selection, bool developer) {
    // Works from what to keep, so an action not named here, including any a newer WebKit adds, is
    // left out of the menu.
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
            return editable;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
            return editable || selection;
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return developer;
        default:
            return false;
    }
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
    const bool editable = webkit_hit_test_result_context_is_editable(hit);
    const bool selection = webkit_hit_test_result_context_is_selection(hit);
    const bool developer = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
    // Collected first and removed afterwards, since removing an item would change the list being
    // walked.
    std::vector<WebKitContextMenuItem*> dropped;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        // The separators go with what they kept apart.
        if (!menu_keeps(webkit_context_menu_item_get_stock_action(item), editable, selection, developer) ||
            webkit_context_menu_item_is_separator(item))
            dropped.push_back(item);
    }
    for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
    // Nothing left: no menu at all.
    return webkit_context_menu_get_n_items(menu) == 0;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* ev, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    // GTK 3 has no call that tells whether a window is fullscreen, so it is noted from the event
    // for save_state to use.
    shell->state.fullscreen = (ev->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

// The window closes once the page lets it (its beforeunload), through the
// view's "close"; a page that never answers is closed at the second try.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) { return close_requested(static_cast<Shell*>(data)); }

void on_view_close(WebKitWebView*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    // Destroying the window runs the handler set in create_shell, which clears the pointer and
    // ends the main loop. The test keeps a second "close" from destroying it again.
    if (shell->window) gtk_widget_destroy(shell->window);
}
// SIGINT or SIGTERM: the program ends as on a close, its state saved,
// through the loop rather than from inside a signal handler.
gboolean on_end_signal(gpointer data) {
    end_requested(static_cast<Shell*>(data));
    // The source stays installed so that a second signal arrives too, on which end_requested ends
    // the program at once.
    return G_SOURCE_CONTINUE;
}

// The title the page gives itself ("Invoices — Corvanta"), or the product's
// name while it has none.
void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    const char* title = webkit_web_view_get_title(view);
    gtk_window_set_title(GTK_WINDOW(shell->window), title && *title ? title : shell->options.product_name.c_str());
}

}  // namespace

// The application icon at the sizes a desktop asks for, for the window and
// its dialogs.
void use_app_icon() {
    GList* icons = nullptr;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        // A new stream for every size, as drawing one icon reads the stream to its end.
        GInputStream* in =
            g_memory_input_stream_new_from_data(kAppIconSvg, static_cast<gssize>(kAppIconSvgSize), nullptr);
        GError* err = nullptr;
        GdkPixbuf* icon = gdk_pixbuf_new_from_stream_at_scale(in, size, size, TRUE, nullptr, &err);
        g_object_unref(in);
        if (!icon) {
            std::fprintf(stderr, "The window's icon cannot be drawn: %s\n", err ? err->message : "no image");
            if (err) g_error_free(err);
            // The sizes drawn so far are still used; with none, the function returns without
            // setting a default icon.
            break;
        }
        icons = g_list_append(icons, icon);
    }
    if (!icons) return;
    gtk_window_set_default_icon_list(icons);
    // GTK keeps its own references to the icons, so the list and the references made here are
    // released.
    g_list_free_full(icons, g_object_unref);
}

namespace {

// A second start on the same company file connects and says "raise"; the
// window comes to the front and answers "raised".
gboolean on_raise_request(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    char buf[16] = {};
    gssize n = g_input_stream_read(in, buf, sizeof buf - 1, nullptr, nullptr);
    // Anything else, or an empty read, gets no answer, and the other side takes that as no running
    // window.
    if (n > 0 && std::string_view(buf, static_cast<std::size_t>(n)).starts_with("raise")) {
        // Once the window is gone the last calls are still finishing: the
        // second start is told so, not that a window is up.
        const bool gone = !shell->window || shell->ending;
        if (!gone) gtk_window_present_with_time(GTK_WINDOW(shell->window), GDK_CURRENT_TIME);
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        // Both answers are seven bytes long, the count raise_running_window reads. Another answer
        // must keep that length, or both ends must change.
        g_output_stream_write_all(out, gone ? "ending\n" : "raised\n", 7, nullptr, nullptr, nullptr);
    }
    return TRUE;
}

// Listens on the socket, left by a program that ended without removing it.
void listen_for_raise(Shell* shell) {
    const auto& path = shell->options.raise_socket;
    if (path.empty()) return;
    std::error_code ec;
    // Binding to a path that still exists fails even when nobody listens on it any more. A failed
    // removal is not reported here, as it shows in the error from the listener below.
    std::filesystem::remove(path, ec);
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    shell->raise_service = g_socket_service_new();
    GError* err = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(shell->raise_service), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &err)) {
        // A second start then opens no window but is still stopped by the lock.
        std::fprintf(stderr, "A second start cannot raise this window: %s\n", err->message);
        g_error_free(err);
        // Cleared so that run_main_loop does not stop a service that never started or remove the
        // socket's file.
        g_clear_object(&shell->raise_service);
    } else {
        g_signal_connect(shell->raise_service, "incoming", G_CALLBACK(on_raise_request), shell);
        g_socket_service_start(shell->raise_service);
    }
    g_object_unref(address);
}

}  // namespace

// Called every 100 milliseconds by the timer from start_serving, so 600 polls make 60 seconds.
// Each poll asks the page whether the condition holds; the answer comes later, in the callback.
void Shell::poll_smoke() {
    if (smoke_done) return;
    if (++smoke_polls > 600) {  // 60 s
        std::fprintf(stderr, "smoke check timed out (bridge calls: %d)\n", bridge_calls);
        std::_Exit(1);
    }
    // The double negation turns whatever the expression gives into a true boolean.
    std::string js = "!!(" + options.smoke_until_js + ")";
    webkit_web_view_evaluate_javascript(
        view, js.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* obj, GAsyncResult* res, gpointer data) {
            auto* shell = static_cast<Shell*>(data);
            JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(obj), res, nullptr);
            // A script that threw gives no value and counts as not yet. At least one call over the
            // bridge is required too, so a page that merely looks right does not pass.
            bool ok = v && jsc_value_to_boolean(v) && shell->bridge_calls > 0;
            if (v) g_object_unref(v);
            // Several evaluations can be under way at once. The first to succeed sets the flag,
            // and later ones stop here instead of taking another snapshot.
            if (!ok || shell->smoke_done) return;
            shell->smoke_done = true;
            if (shell->options.smoke_screenshot.empty()) std::_Exit(0);
            webkit_web_view_get_snapshot(
                shell->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                [](GObject* o, GAsyncResult* r, gpointer d) {
                    auto* sh = static_cast<Shell*>(d);
                    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(o), r, nullptr);
                    // Stays 1 when there is no snapshot; a picture that was written turns it into
                    // 0.
                    int code = 1;
                    if (surface) {
                        code = cairo_surface_write_to_png(surface, sh->options.smoke_screenshot.c_str()) ==
                                       CAIRO_STATUS_SUCCESS
                                   ? 0
                                   : 1;
                        cairo_surface_destroy(surface);
                    }
                    std::printf("smoke check passed after %d bridge calls\n", sh->bridge_calls);
                    std::fflush(stdout);
                    std::_Exit(code);
                },
                shell);
        },
        this);
}

// ---- downloads -------------------------------------------------------------------

// A download the page starts asks for its place with the save dialog. The
// dialog waits on a thread of its own, as the commands' dialogs do; the
// download holds until its destination is set or it is cancelled.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* dl, gchar* suggested, gpointer shell_ptr) -> gboolean {
                         auto* shell = static_cast<Shell*>(shell_ptr);
                         std::string name = suggested ? valid_utf8(suggested) : std::string();
                         // Keeps the download alive while the thread waits for the user. The
                         // matching release is in the work posted back to the GTK thread, after
                         // the destination is set or the download cancelled.
                         g_object_ref(dl);
                         // A thread is needed because the chooser waits for the GTK thread to show
                         // and answer the dialog; waiting on that thread itself would block both.
                         std::thread([shell, dl, name] {
                             auto chosen = shell->options.download_destination
                                               ? shell->options.download_destination(*shell->handle, name)
                                               : Result<std::optional<std::string>>(std::nullopt);
                             std::optional<std::string> path = chosen ? *chosen : std::nullopt;
                             on_main_thread([dl, path] {
                                 // No path, from a cancelled dialog, an error or a missing chooser
                                 // function, gives no URI, and neither does a path that cannot be
                                 // turned into one. Both cancel the download, as it would
                                 // otherwise hold forever.
                                 gchar* uri = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
                                 if (uri) {
                                     // Without this WebKit fails the download when the file
                                     // exists.
                                     webkit_download_set_allow_overwrite(dl, TRUE);
                                     webkit_download_set_destination(dl, uri);
                                 } else {
                                     webkit_download_cancel(dl);
                                 }
                                 g_free(uri);
                                 g_object_unref(dl);
                             });
                         }).detach();
                         // Tells WebKit that the destination is being dealt with and will be set
                         // later.
                         return TRUE;
                     }),
                     data);
}

namespace {

// A size saved on a larger screen, or the first start's, shrinks to the
// screen's work area with room for the frame, down to the smallest window.
void fit_to_screen(WindowState& state) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Some desktops name no primary monitor; the first one then stands in. With no monitor at all
    // the size is left alone.
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // The smallest size wins over the screen. A saved 1920x1080 on a work area of 1366x728 becomes
    // 1366 wide and 728 - 40 = 688 high; on 800x600 the height comes to 560, exactly the minimum.
    state.width = std::max(kMinWidth, std::min(state.width, area.width));
    state.height = std::max(kMinHeight, std::min(state.height, area.height - kFrameAllowanceHeight));
}

// The window's content: a note of what it waits for before it closes
// (hidden until then) above the page, or the opening's steps before it.
GtkWidget* window_content(Shell* s) {
    s->note_label = gtk_label_new("");
    s->note_bar = gtk_info_bar_new();
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(s->note_bar))), s->note_label);
    gtk_widget_set_no_show_all(s->note_bar, TRUE);

    s->opening_label = gtk_label_new("");
    s->opening_bar = gtk_progress_bar_new();
    gtk_widget_set_size_request(s->opening_bar, 360, -1);
    s->opening_page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_halign(s->opening_page, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(s->opening_page, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(s->opening_page), s->opening_label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(s->opening_page), s->opening_bar, FALSE, FALSE, 0);

    // The page is added first and is what the stack shows at the start. open_before_serving
    // switches to the steps when the first one is reported, so an opening without steps never
    // shows them.
    s->stack = gtk_stack_new();
    gtk_stack_add_named(GTK_STACK(s->stack), GTK_WIDGET(s->view), "page");
    gtk_stack_add_named(GTK_STACK(s->stack), s->opening_page, "opening");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), s->note_bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), s->stack, TRUE, TRUE, 0);
    return box;
}

}  // namespace

// Builds the window around an empty web view; no page is loaded until start_serving. The saved
// state is read before the window exists, and the scheme is registered on the context before the
// view is made from it. GTK must have been initialised by then. The result is a plain pointer the
// caller holds, and the callbacks connected here keep using it.
Shell* create_shell(const ShellOptions& options) {
    auto* s = new Shell();
    s->options = options;
    s->handle = std::make_shared<GtkWindowHandle>(s);
    s->load_state();

    std::string data_dir = options.web_data_dir.string();
    std::string cache_dir = (options.web_data_dir / "cache").string();
    WebKitWebsiteDataManager* dm = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(dm);
    g_object_unref(dm);
    webkit_web_context_register_uri_scheme(ctx, kScheme, serve_scheme_request, nullptr, nullptr);
    g_signal_connect(ctx, "download-started", G_CALLBACK(on_download_started), s);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
    // Lets the page count as a secure origin, which some web features require, although its scheme
    // is not https. The next call lets requests to the scheme take part in cross-origin checks.
    webkit_security_manager_register_uri_scheme_as_secure(sm, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kScheme);

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandler, nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::corvanta",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) -> gboolean {
                         // Nothing may unwind into WebKit: a call whose handling threw
                         // is answered with an internal error (no path throws after
                         // it has replied).
                         try {
                             static_cast<Shell*>(data)->handle_message(value, reply);
                         } catch (const std::exception& e) {
                             reply_internal_error(reply, value, e.what());
                         } catch (...) {
                             reply_internal_error(reply, value, kUnknownExceptionText);
                         }
                         return TRUE;
                     }),
                     s);

    s->view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm, nullptr));
    // The view holds its own reference to the manager.
    g_object_unref(ucm);
    WebKitSettings* settings = webkit_web_view_get_settings(s->view);
    // The variable's presence is what counts, even with an empty value. The same setting decides
    // whether on_context_menu keeps the inspector's entry.
    webkit_settings_set_enable_developer_extras(settings, g_getenv("CORVANTA_DEVTOOLS") != nullptr);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(s->view, "decide-policy", G_CALLBACK(on_decide_policy), s);
    g_signal_connect(s->view, "script-dialog", G_CALLBACK(on_script_dialog), s);
    g_signal_connect(s->view, "close", G_CALLBACK(on_view_close), s);
    g_signal_connect(s->view, "context-menu", G_CALLBACK(on_context_menu), s);

    s->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!s->window) {
        delete s;
        return nullptr;
    }
    GtkWindow* w = GTK_WINDOW(s->window);
    gtk_window_set_title(w, options.product_name.c_str());
    g_signal_connect(s->view, "notify::title", G_CALLBACK(on_title), s);
    GdkGeometry hints{};
    hints.min_width = kMinWidth;
    hints.min_height = kMinHeight;
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
    // After load_state has applied the lower limits and before the size is used, so the window
    // never opens larger than the screen allows.
    fit_to_screen(s->state);
    gtk_window_set_default_size(w, s->state.width, s->state.height);
    if (s->state.has_position) gtk_window_move(w, s->state.x, s->state.y);
    else gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(w, s->state.decorated);
    gtk_container_add(GTK_CONTAINER(s->window), window_content(s));
    g_signal_connect(s->window, "window-state-event", G_CALLBACK(on_window_state), s);
    g_signal_connect(s->window, "delete-event", G_CALLBACK(on_delete), s);
    g_signal_connect(s->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                         // Cleared before the loop ends because callbacks go on running while
                         // run_main_loop waits for the last calls; save_state, on_view_close and
                         // on_raise_request test it.
                         static_cast<Shell*>(d)->window = nullptr;
                         gtk_main_quit();
                     }),
                     s);
    // Asked for after the normal size is set, so that leaving the maximized or fullscreen state
    // returns the window to that size.
    if (s->state.maximized) gtk_window_maximize(w);
    if (s->state.fullscreen) gtk_window_fullscreen(w);
    gtk_widget_show_all(s->window);
    // GLib delivers these from the main loop, so the handler may use GTK and take locks, which a
    // plain signal handler may not.
    g_unix_signal_add(SIGINT, on_end_signal, s);
    g_unix_signal_add(SIGTERM, on_end_signal, s);
    listen_for_raise(s);
    return s;
}

// The services must be in place before the address is loaded, because the page's first calls
// already go to the dispatcher. The shell must outlive the timers set here, as they hold its
// address.
void start_serving(Shell& shell, std::shared_ptr<const States> states, std::unique_ptr<Dispatcher> dispatcher) {
    shell.states = std::move(states);
    shell.dispatcher = std::move(dispatcher);
    webkit_web_view_load_uri(shell.view, kStartUri);
    if (!shell.options.smoke_run_js.empty())
        g_timeout_add(
            100,
            [](gpointer d) -> gboolean {
                auto* s = static_cast<Shell*>(d);
                // The script waits for the first call over the bridge, a sign that the page has
                // started, and then runs once.
                if (s->bridge_calls == 0) return G_SOURCE_CONTINUE;
                webkit_web_view_evaluate_javascript(s->view, s->options.smoke_run_js.c_str(), -1, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr);
                return G_SOURCE_REMOVE;
            },
            &shell);
    if (!shell.options.smoke_until_js.empty())
        g_timeout_add(
            100,
            [](gpointer d) -> gboolean {
                static_cast<Shell*>(d)->poll_smoke();
                return G_SOURCE_CONTINUE;
            },
            &shell);
}

void run_main_loop(Shell& shell) {
    gtk_main();
    // From here handle_message refuses new calls and on_raise_request answers "ending". It is set
    // before the dispatcher goes, so no message can reach one half destroyed.
    shell.ending = true;
    // The calls under way finish; a reply or a dialog they wait for needs
    // the window's thread, so it goes on turning while their threads end.
    // Left running, they would still be at work while the process's own
    // objects are destroyed around them.
    std::atomic<bool> ended = false;
    // Destroying the dispatcher waits for its calls, which in turn may wait for this thread to
    // send a reply or show a dialog. Doing it here directly could therefore wait forever.
    std::thread stopper([&] {
        shell.dispatcher.reset();
        ended = true;
        // The loop below may be asleep in a blocking turn with no event to come, and would then
        // never look at the flag again.
        g_main_context_wakeup(nullptr);
    });
    while (!ended) g_main_context_iteration(nullptr, TRUE);
    stopper.join();
    // A second start meanwhile was told this program is ending.
    if (shell.raise_service) {
        // Stopped only now so that a second start during the wait still gets its answer. The
        // service is missing when no socket was asked for or listening failed, and then no file is
        // removed either.
        g_socket_service_stop(shell.raise_service);
        g_socket_listener_close(G_SOCKET_LISTENER(shell.raise_service));
        g_clear_object(&shell.raise_service);
        std::error_code ec;
        std::filesystem::remove(shell.options.raise_socket, ec);
    }
    // Released last, after the calls that worked with them have ended.
    shell.states.reset();
}

// The second start's side of on_raise_request. No socket, a refused connection, a failed write, a
// short answer and an unknown one all give None. The timeout of five seconds keeps a program that
// hangs from holding up this one.
RunningWindow raise_running_window(const std::filesystem::path& socket) {
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, 5);
    GSocketAddress* address = g_unix_socket_address_new(socket.c_str());
    GSocketConnection* connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    RunningWindow answer = RunningWindow::None;
    if (connection) {
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        char buf[16] = {};
        gsize got = 0;
        // Reads until all seven bytes have come or the other side closes, as a single read could
        // return only part of the answer.
        if (g_output_stream_write_all(out, "raise\n", 6, nullptr, nullptr, nullptr) &&
            g_input_stream_read_all(in, buf, 7, &got, nullptr, nullptr))
            answer = std::string_view(buf, got) == "raised\n"   ? RunningWindow::Raised
                     : std::string_view(buf, got) == "ending\n" ? RunningWindow::Ending
                                                                : RunningWindow::None;
        g_object_unref(connection);
    }
    g_object_unref(address);
    g_object_unref(client);
    return answer;
}

// Shows a message without a shell or a parent window, so it can also serve before the main window
// exists. It returns once the dialog is answered.
void show_message(std::string_view title, std::string_view text, bool error, const MessageSmoke& smoke) {
    GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_WARNING,
                                          GTK_BUTTONS_OK, "%s", std::string(text).c_str());
    gtk_window_set_title(GTK_WINDOW(d), std::string(title).c_str());
    gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
    struct Close {
        GtkWidget* dialog;
        std::string png;
    } close{d, smoke.screenshot};
    if (smoke.close_after_ms > 0)
        g_timeout_add(
            smoke.close_after_ms,
            [](gpointer p) -> gboolean {
                auto* c = static_cast<Close*>(p);
                GdkWindow* w = gtk_widget_get_window(c->dialog);
                // The picture is taken from the dialog's own window while it is still up, before
                // the response below ends it.
                if (!c->png.empty() && w) {
                    GdkPixbuf* shot =
                        gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
                    if (shot) {
                        gdk_pixbuf_save(shot, c->png.c_str(), "png", nullptr, nullptr);
                        g_object_unref(shot);
                    }
                }
                gtk_dialog_response(GTK_DIALOG(c->dialog), GTK_RESPONSE_OK);
                return G_SOURCE_REMOVE;
            },
            &close);
    // Turns its own loop, so this works without gtk_main running.
    gtk_dialog_run(GTK_DIALOG(d));
    // The dialog leaves the screen only when the events this causes are handled. They are worked
    // off below because the caller may not turn a loop afterwards.
    gtk_widget_destroy(d);
    while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace corvanta::shell
