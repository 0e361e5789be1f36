/*
 * Runs the file dialog and print commands through the real command table against a fake window,
 * and checks both directions: what a command asks of the window, and how the window's answer
 * becomes JSON. A test sets the fake's answer, makes the call, then reads the reply and what the
 * fake recorded. The destination prompt for downloads is also tested, by calling it directly with
 * the same fake.
 */
#include "app/downloads.hpp"
#include "commands/registry.hpp"

#include <gtest/gtest.h>

using namespace corvanta;
using json::Value;

namespace {

// Records what the commands asked of the window and answers as told.
class FakeWindow : public Window {
public:
    // Given back by both single-file dialogs; left empty, it stands for a user who cancelled.
    std::optional<std::string> answer;
    std::optional<std::vector<std::string>> answers;
    // Starts with a value so that an empty optional seen later proves a save dialog was asked with
    // no name. The pick dialogs leave it alone.
    std::optional<std::string> asked_name = "unset";
    std::string asked_title;
    std::vector<DialogFilter> asked_filters;
    // `dialogs` counts the three file dialogs together, so 0 means that none was opened.
    int dialogs = 0, prints = 0;

    Result<std::optional<std::string>> save_file(const std::string& title, const std::optional<std::string>& name,
                                                 const std::vector<DialogFilter>& f) override {
        ++dialogs;
        asked_title = title;
        asked_name = name;
        asked_filters = f;
        return answer;
    }
    Result<std::optional<std::string>> pick_file(const std::string& title,
                                                 const std::vector<DialogFilter>& f) override {
        ++dialogs;
        asked_title = title;
        asked_filters = f;
        return answer;
    }
    Result<std::optional<std::vector<std::string>>> pick_files(const std::string& title,
                                                               const std::vector<DialogFilter>& f) override {
        ++dialogs;
        asked_title = title;
        asked_filters = f;
        return answers;
    }
    Status print() override {
        ++prints;
        return {};
    }
};

struct ShellCommands : ::testing::Test {
    Dispatcher d{commands::build_command_table()};
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    Reply call(const std::string& cmd, const char* args) {
        // States are made anew for each call with nothing registered in them, so these commands
        // must work without an open company file. Only the dispatcher and the window last through
        // a test.
        return call_blocking(d, cmd, Value::parse(args), std::make_shared<States>(), window);
    }
};

}  // namespace

TEST_F(ShellCommands, DialogsPassTheirFiltersAndAnswerPathsOrNull) {
    window->answer = "/home/u/INV-1001.pdf";
    // A filter may come as a [name, extensions] pair or as an object with those keys, and both
    // forms may be mixed in one list. An empty extension list is accepted.
    Reply r = call(
        "save_file_parented",
        R"({"defaultFilename": "INV-1001.pdf", "filters": [["PDF", ["pdf"]], {"name": "Any", "extensions": []}]})");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, R"("/home/u/INV-1001.pdf")");
    EXPECT_EQ(window->asked_name, "INV-1001.pdf");
    ASSERT_EQ(window->asked_filters.size(), 2u);
    EXPECT_EQ(window->asked_filters[0].name, "PDF");
    EXPECT_EQ(window->asked_filters[0].extensions, std::vector<std::string>{"pdf"});

    window->answer.reset();  // cancelled
    // A JSON null for the name reaches the window as no name, not as an empty string, and a
    // cancelled dialog answers null with the call still succeeding.
    r = call("save_file_parented", R"({"defaultFilename": null, "filters": []})");
    EXPECT_EQ(r.text, "null");
    EXPECT_EQ(window->asked_name, std::nullopt);

    r = call("pick_file_parented", R"({"filters": []})");
    EXPECT_EQ(r.text, "null");
    // Several chosen paths come from `answers` and become a JSON array, where a single one is a
    // plain string.
    window->answers = std::vector<std::string>{"/a.png", "/b.pdf"};
    r = call("pick_files_parented", R"({"filters": [{"name": "Receipts", "extensions": ["png", "pdf"]}]})");
    EXPECT_EQ(r.text, R"(["/a.png","/b.pdf"])");
    // Two save dialogs, one single pick and one multiple pick.
    EXPECT_EQ(window->dialogs, 4);
}

// A dialog is titled by what it does: as the page names it, else by its kind.
TEST_F(ShellCommands, DialogsAreTitledByWhatTheyDo) {
    struct Case {
        const char* command;
        const char* args;
        const char* title;
    };
    // A title of null counts the same as a missing one, and each command then falls back to its
    // own default.
    for (const Case& c : {
             Case{"save_file_parented", R"({"filters": [], "title": "Save Invoice PDF"})", "Save Invoice PDF"},
             Case{"save_file_parented", R"({"filters": []})", "Save File"},
             Case{"pick_file_parented", R"({"filters": [], "title": "Choose a Backup to Restore"})",
                  "Choose a Backup to Restore"},
             Case{"pick_file_parented", R"({"filters": [], "title": null})", "Open File"},
             Case{"pick_files_parented", R"({"filters": []})", "Open Files"},
         }) {
        EXPECT_TRUE(call(c.command, c.args).ok) << c.args;
        EXPECT_EQ(window->asked_title, c.title) << c.command << " " << c.args;
    }
    ASSERT_TRUE(app::download_destination(*window, "scan.pdf"));
    EXPECT_EQ(window->asked_title, "Save Attachment");
}

TEST_F(ShellCommands, BadFiltersFailBeforeAnyDialogOpens) {
    // In order: no filters at all, an object instead of a list, an object filter without
    // extensions, and a pair with only its name.
    const char* bad[] = {R"({})", R"({"filters": {"name": "PDF"}})", R"({"filters": [{"name": "PDF"}]})",
                         R"({"filters": [["PDF"]]})"};
    for (const char* args : bad) {
        for (const char* cmd : {"pick_file_parented", "pick_files_parented", "save_file_parented"}) {
            Reply r = call(cmd, args);
            EXPECT_FALSE(r.ok) << cmd << " " << args;
            // Only the start of the text is compared, because what follows the prefix depends on
            // which fault was found.
            EXPECT_TRUE(r.text.starts_with(fmt::format("invalid args `filters` for command `{}`: ", cmd))) << r.text;
        }
    }
    EXPECT_EQ(call("save_file_parented", R"({"defaultFilename": 5, "filters": []})").text,
              "invalid args `defaultFilename` for command `save_file_parented`: invalid type: integer `5`, expected a "
              "string");
    // Twelve calls with bad filters and one with a bad name have been made by now; arguments are
    // read in full before the window is asked anything.
    EXPECT_EQ(window->dialogs, 0);
}

TEST_F(ShellCommands, PrintAnswersNullWhateverItIsSent) {
    EXPECT_EQ(call("print_view", R"({"anything": [1]})").text, "null");
    EXPECT_EQ(window->prints, 1);
}

TEST_F(ShellCommands, DownloadsAskWhereWithTheSaveDialog) {
    window->answer = "/home/u/Downloads/scan.pdf";
    // The answer has two layers: the outer result says whether asking worked, the inner optional
    // whether a path was chosen.
    auto chosen = app::download_destination(*window, "scan.pdf");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, "/home/u/Downloads/scan.pdf");
    EXPECT_EQ(window->asked_name, "scan.pdf");
    EXPECT_TRUE(window->asked_filters.empty());

    window->answer = std::nullopt;
    // A cancelled dialog is a success holding no path. The empty name is replaced, so the dialog
    // still proposes "download".
    auto cancelled = app::download_destination(*window, "");
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);
    EXPECT_EQ(window->asked_name, "download");
    EXPECT_EQ(window->dialogs, 2);
}
