// README.md and docs/architecture.md state facts of the code: how many
// commands there are, the rooms of the services, the fuzz targets, the
// schema version and its newest step, the error kinds and the paths they
// name. Each is read here from the source and compared, so a change that
// leaves the docs behind fails.
#include "commands/registry.hpp"
#include "db/migrations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace corvanta::test {
extern const char* const kSourceDir;
}

namespace corvanta::docs_agree_test {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

std::string read_source(const std::string& relative) {
    std::ifstream in(fs::path(test::kSourceDir) / relative, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << relative;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bare names (lower case and underscores: commands, folders, targets)
// written in backticks in `text`, each with `strip` taken off its front;
// paths, settings and code the same text quotes are not names.
Names backticked(const std::string& text, const std::string& strip = "") {
    Names out;
    static const std::regex quoted("`([^`]+)`");
    static const std::regex bare("[a-z_0-9]+");
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
        std::string n = (*it)[1];
        if (!strip.empty() && n.starts_with(strip)) n.erase(0, strip.size());
        if (std::regex_match(n, bare)) out.insert(n);
    }
    return out;
}

// What follows the first match of `lead` (a pattern, so a wrapped line
// still matches) up to the next blank line, or "" when the text has none.
std::string paragraph_after(const std::string& text, const std::string& lead) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(lead))) return "";
    auto at = static_cast<std::size_t>(m.position(0) + m.length(0));
    auto end = text.find("\n\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Every number that `pattern`'s first group catches in `text`.
std::vector<long long> numbers(const std::string& text, const std::string& pattern) {
    std::vector<long long> out;
    std::regex re(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        out.push_back(std::stoll((*it)[1]));
    return out;
}

class DocsAgree : public ::testing::Test {
protected:
    std::string readme = read_source("README.md");
    std::string architecture = read_source("docs/architecture.md");
};

TEST_F(DocsAgree, TheCommandCountIsTheTables) {
    CommandTable table = commands::build_command_table();
    auto stated = numbers(
        readme,
        R"((\d+)\s+commands\s+of\s+its\s+design\s+plus\s+`get_bill_totals`\s+and\s+`get_notification_summary`)");
    ASSERT_EQ(stated.size(), 1u) << "README.md states the command count once";
    EXPECT_EQ(static_cast<std::size_t>(stated[0]) + 2, table.size());
    EXPECT_NE(table.find("get_bill_totals"), nullptr);
    EXPECT_NE(table.find("get_notification_summary"), nullptr);
}

TEST_F(DocsAgree, TheServiceFoldersAreTheTrees) {
    Names folders;
    for (const auto& e : fs::directory_iterator(fs::path(test::kSourceDir) / "src/services"))
        if (e.is_directory()) folders.insert(e.path().filename().string());

    // The rooms table: one row "| `room` | what lives there |" a folder.
    Names in_architecture;
    auto rooms = architecture.substr(architecture.find("\n## Rooms\n"));
    rooms = rooms.substr(0, rooms.find("\n## ", 1));
    static const std::regex row(R"(\n\| `([a-z_]+)` \|)");
    for (std::sregex_iterator it(rooms.begin(), rooms.end(), row), end; it != end; ++it)
        in_architecture.insert((*it)[1]);
    EXPECT_EQ(in_architecture, folders) << "docs/architecture.md, the rooms table";

    // README's layout: "services/     one folder per domain: a, b, …" up to the next folder.
    auto line = readme.find("services/     one folder per domain:");
    ASSERT_NE(line, std::string::npos);
    auto list = readme.substr(line, readme.find("commands/", line) - line);
    list = list.substr(list.find(':') + 1);
    Names in_readme;
    static const std::regex word("[a-z_]+");
    for (std::sregex_iterator it(list.begin(), list.end(), word), end; it != end; ++it) in_readme.insert(it->str());
    EXPECT_EQ(in_readme, folders) << "README.md, the layout's services line";
}

TEST_F(DocsAgree, TheFuzzTargetsAreTheBuilds) {
    auto cmake = read_source("tests/fuzz/CMakeLists.txt");
    Names targets;
    static const std::regex target(R"((?:^|\n)corvanta_fuzz_target\((\w+))");
    for (std::sregex_iterator it(cmake.begin(), cmake.end(), target), end; it != end; ++it) targets.insert((*it)[1]);
    ASSERT_FALSE(targets.empty());
    auto named = paragraph_after(architecture, R"(The\s+fuzz\s+targets\s+\(`tests/fuzz/`\):)");
    EXPECT_EQ(backticked(named.substr(0, named.find(';'))), targets);
}

TEST_F(DocsAgree, TheSchemaVersionIsTheMigrations) {
    EXPECT_EQ(static_cast<std::size_t>(db::kSchemaVersion), db::migration_scripts().size());
    auto stated = numbers(architecture + readme, R"(`user_version`\s+(?:stays|is)\s+(\d+))");
    ASSERT_FALSE(stated.empty()) << "the docs state the schema version";
    for (auto v : stated) EXPECT_EQ(v, db::kSchemaVersion);

    // The newest step named is the newest file of the migrations folder.
    std::string newest;
    for (const auto& e : fs::directory_iterator(fs::path(test::kSourceDir) / "src/db/migrations"))
        newest = std::max(newest, e.path().filename().string());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(architecture, m, std::regex(R"(The\s+newest\s+step\s+is\s+`([^`]+)`)")));
    EXPECT_EQ(m[1].str(), newest);
}

TEST_F(DocsAgree, TheErrorKindsAreTheEnums) {
    auto header = read_source("src/core/error.hpp");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(header, m, std::regex(R"(enum class Kind \{([^}]*)\})")));
    Names kinds;
    std::string body = m[1];
    static const std::regex word(R"(\w+)");
    for (std::sregex_iterator it(body.begin(), body.end(), word), end; it != end; ++it) kinds.insert(it->str());

    Names listed;
    auto line = paragraph_after(architecture, R"(The\s+kinds:)");
    line = line.substr(0, line.find('.'));
    static const std::regex kind_name("`(\\w+)`");
    for (std::sregex_iterator it(line.begin(), line.end(), kind_name), end; it != end; ++it) listed.insert((*it)[1]);
    EXPECT_EQ(listed, kinds);
}

// Every path of the tree named in backticks (a folder or a file below one
// of the checkout's own folders; placeholders such as `<room>` aside)
// exists, so a moved file cannot leave the page pointing at nothing.
TEST_F(DocsAgree, ThePathsNamedExist) {
    static const std::regex quoted("`([^`\\s]+)`");
    static const std::regex tree_path(R"((src|scripts|tests|ui|bench|cmake|tools|docs)/[^<>*{}]*)");
    int checked = 0;
    for (std::sregex_iterator it(architecture.begin(), architecture.end(), quoted), end; it != end; ++it) {
        std::string path = (*it)[1];
        if (!std::regex_match(path, tree_path) || path.find("NNN") != std::string::npos ||
            path.find("\u2026") != std::string::npos)
            continue;
        ++checked;
        EXPECT_TRUE(fs::exists(fs::path(test::kSourceDir) / path)) << "docs/architecture.md names " << path;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace corvanta::docs_agree_test
