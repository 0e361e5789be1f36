#pragma once
// The checked-in table of every command, tests/fixtures/command_table.txt:
// per line its name, its mode and its parameters in the order the handler
// reads them ("db", "window", "productId: integer", ...), the marks after
// "  #" dropped and "-" (none) left out.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvanta::test {

struct ListedCommand {
    std::string name;
    std::string mode;
    std::vector<std::string> params;
};

inline std::vector<ListedCommand> listed_commands(const std::string& fixtures_dir) {
    std::ifstream in(fixtures_dir + "/command_table.txt");
    std::vector<ListedCommand> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (auto mark = line.find("  #"); mark != std::string::npos) line.resize(mark);
        std::istringstream words(line);
        ListedCommand c;
        std::string rest;
        words >> c.name >> c.mode;
        std::getline(words, rest);
        std::istringstream parts(rest);
        for (std::string p; std::getline(parts, p, ';');) {
            auto b = p.find_first_not_of(' ');
            if (b != std::string::npos && p.substr(b) != "-") c.params.push_back(p.substr(b));
        }
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace corvanta::test
