#include "shell/long_work.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace corvanta::shell {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kLongWork = {{
    {"execute_import", "import"},
    {"save_json_export", "export"},
    {"save_csv_export", "export"},
    {"export_data_json", "export"},
    {"create_database_backup", "backup"},
    {"create_verified_backup", "backup"},
    {"restore_database_backup", "restore"},
}};

// "an import", "a backup".
std::string with_article(std::string_view kind) {
    const bool vowel = !kind.empty() && std::string_view("aeiou").find(kind.front()) != std::string_view::npos;
    return fmt::format("{} {}", vowel ? "an" : "a", kind);
}

std::string capitalised(std::string text) {
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = char(text.front() - 'a' + 'A');
    return text;
}

}  // namespace

std::optional<std::string_view> long_work_of(std::string_view command) {
    for (const auto& [name, kind] : kLongWork)
        if (name == command) return kind;
    return std::nullopt;
}

std::optional<CloseQuestion> close_question(std::string_view kind) {
    if (kind == "import")
        // An import goes in parts, each saved on its own: it can stop
        // between two of them and lose nothing.
        return CloseQuestion{"An import is running: stop it and close?", "Keep Importing", "Stop and Close",
                             "Stopping the import after the rows being written; Corvanta then closes."};
    if (kind != "export" && kind != "backup" && kind != "restore") return std::nullopt;
    // A file half written is no export, backup or restore: these run to their end.
    return CloseQuestion{fmt::format("{} is running: close Corvanta when it is done?", capitalised(with_article(kind))),
                         "Keep Open", "Close When Done", fmt::format("Corvanta closes when the {} is done.", kind)};
}

std::string ended_before_done_text(std::string_view kind) {
    if (kind.empty()) return "Corvanta was ended before its work was done";
    return fmt::format("Corvanta was ended before the {} was done", kind);
}

}  // namespace corvanta::shell
