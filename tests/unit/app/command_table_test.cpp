/*
 * Checks the registered command table against a text fixture that declares each command's mode and
 * parameters. The fixture becomes a map by name, and the comparison runs both ways, so a command
 * missing on either side is reported. Parameters are compared as text, so order and spelling
 * count.
 */
#include "commands/registry.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace corvanta::test {
extern const char* const kFixturesDir;
}

using namespace corvanta;

namespace {

struct DeclaredCommand {
    std::string mode;
    std::string params;
};

std::string trim_copy(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// name mode params [# marker]
std::map<std::string, DeclaredCommand> declared_commands() {
    std::ifstream in(std::string(test::kFixturesDir) + "/command_table.txt");
    EXPECT_TRUE(in) << "tests/fixtures/command_table.txt is missing";
    std::map<std::string, DeclaredCommand> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Only a # after two spaces starts a marker; after a single space it stays in the
        // parameters.
        if (auto mark = line.find("  #"); mark != std::string::npos) line.resize(mark);
        std::istringstream words(line);
        std::string name, mode, params;
        words >> name >> mode;
        // Takes the rest of the line, since parameters contain spaces.
        std::getline(words, params);
        EXPECT_TRUE(out.emplace(name, DeclaredCommand{mode, trim_copy(params)}).second) << name << " listed twice";
    }
    return out;
}

std::string params_text(const CommandEntry& e) {
    // The fixture writes "-" for a command without parameters.
    if (e.params.empty()) return "-";
    std::string out;
    for (const auto& p : e.params) out += (out.empty() ? "" : "; ") + p.text;
    return out;
}

TEST(CommandTable, EveryCommandHasItsDeclaredModeAndParameters) {
    auto declared = declared_commands();
    // Adding or removing a command means changing this number as well as the fixture.
    EXPECT_EQ(declared.size(), 358u);
    auto table = commands::build_command_table();
    for (const auto& name : table.names()) {
        auto it = declared.find(name);
        if (it == declared.end()) {
            ADD_FAILURE() << name << " is registered but not declared";
            // Skips the comparisons below, which would dereference the end iterator.
            continue;
        }
        const CommandEntry* e = table.find(name);
        EXPECT_EQ(e->mode == Mode::Sync ? "sync" : "async", it->second.mode) << name;
        EXPECT_EQ(params_text(*e), it->second.params) << name;
    }
    for (const auto& [name, decl] : declared) EXPECT_NE(table.find(name), nullptr) << name << " is not registered";
    EXPECT_EQ(table.size(), declared.size());
}

}  // namespace
