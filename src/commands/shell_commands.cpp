// The native file dialogs and printing of the calling window.
#include "commands/registry.hpp"
#include "models/dialog.hpp"

namespace corvanta::commands {

void register_shell_commands(CommandTable& t) {
    using Filters = std::vector<DialogFilter>;
    t.add(command(
        "pick_file_parented", Mode::Async,
        [](const std::shared_ptr<Window>& w, Filters filters) { return w->pick_file(filters); }, calling_window(),
        arg<Filters>("filters")));
    t.add(command(
        "pick_files_parented", Mode::Async,
        [](const std::shared_ptr<Window>& w, Filters filters) { return w->pick_files(filters); }, calling_window(),
        arg<Filters>("filters")));
    t.add(command(
        "save_file_parented", Mode::Async,
        [](const std::shared_ptr<Window>& w, std::optional<std::string> name, Filters filters) {
            return w->save_file(name, filters);
        },
        calling_window(), opt_arg<std::string>("defaultFilename"), arg<Filters>("filters")));
    t.add(command(
        "print_view", Mode::Async, [](const std::shared_ptr<Window>& w) { return w->print(); }, calling_window()));
}

}  // namespace corvanta::commands
