#pragma once
// What a command may ask of the window whose page called it. The desktop
// shell implements it with native dialogs; other transports have their own.
#include "core/error.hpp"

#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// One file type of a native file dialog (a record of the command table:
// its declaration is in models/dialog.hpp).
struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

class Window {
public:
    virtual ~Window() = default;
    // The dialog calls block the calling worker until the user answers;
    // null (nullopt) means the user cancelled. The title says what the
    // dialog is for ("Save Invoice PDF").
    virtual Result<std::optional<std::string>> save_file(const std::string& title,
                                                         const std::optional<std::string>& default_name,
                                                         const std::vector<DialogFilter>& filters) = 0;
    virtual Result<std::optional<std::string>> pick_file(const std::string& title,
                                                         const std::vector<DialogFilter>& filters) = 0;
    virtual Result<std::optional<std::vector<std::string>>> pick_files(const std::string& title,
                                                                       const std::vector<DialogFilter>& filters) = 0;
    // Posts the print request and returns without waiting for it.
    virtual Status print() = 0;
};

}  // namespace corvanta
