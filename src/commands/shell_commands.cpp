// The native file dialogs and printing of the calling window.
#include "commands/registry.hpp"
#include "models/dialog.hpp"

namespace corvanta::commands {

void register_shell_commands(CommandTable& t) {
    using Filters = std::vector<DialogFilter>;
    // The page names what a dialog is for; one it does not name is titled
    // by its kind.
    const auto title = opt_arg<std::string>("title");
    t.add(command(
        "pick_file_parented", Mode::Async,
        [](const std::shared_ptr<Window>& w, Filters filters, std::optional<std::string> title) {
            return w->pick_file(title.value_or("Open File"), filters);
        },
        calling_window(), arg<Filters>("filters"), title));
    t.add(command(
        "pick_files_parented", Mode::Async,
        [](const std::shared_ptr<Window>& w, Filters filters, std::optional<std::string> title) {
            return w->pick_files(title.value_or("Open Files"), filters);
        },
        calling_window(), arg<Filters>("filters"), title));
    t.add(command(
        "save_file_parented", Mode::Async,
        [](const std::shared_ptr<Window>& w, std::optional<std::string> name, Filters filters,
           std::optional<std::string> title) { return w->save_file(title.value_or("Save File"), name, filters); },
        calling_window(), opt_arg<std::string>("defaultFilename"), arg<Filters>("filters"), title));
    t.add(command(
        "print_view", Mode::Async, [](const std::shared_ptr<Window>& w) { return w->print(); }, calling_window()));
}

}  // namespace corvanta::commands
