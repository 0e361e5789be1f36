#pragma once
// The long work a window may have under way (an import, an export, a
// backup, a restore) and what closing the window says while it runs. No GTK
// here: the shell asks, these decide the words.
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::shell {

// The kind of long work a command does, as the page names it too
// ("import", "export", "backup", "restore"); nothing for the others.
std::optional<std::string_view> long_work_of(std::string_view command);

// What a close of the window asks while such work runs: the question, its
// two answers, and what the window says while it waits to close.
struct CloseQuestion {
    std::string question;
    std::string keep;   // the work goes on, the window stays
    std::string close;  // the window closes once the work is done (an import stops after its part first)
    std::string waiting;
};
// Nothing for a kind that is not long work.
std::optional<CloseQuestion> close_question(std::string_view kind);

// Said on standard error when a second SIGTERM or SIGINT ends the program
// before the work is done.
std::string ended_before_done_text(std::string_view kind);

}  // namespace corvanta::shell
