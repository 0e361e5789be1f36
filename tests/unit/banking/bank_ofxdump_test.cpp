// The OFX parser against a second reader: Debian's ofxdump (libofx) reads
// the same fixtures, and both must find the same transactions.
#include "core/money.hpp"
#include "services/banking/bank_import_ofx.hpp"
#include "unit/banking/bank_fixtures.hpp"
#include "unit/db_test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using namespace corvanta;

namespace {

// Runs ofxdump on a file with TZ=UTC (it prints local time) and gives its
// standard output; its chatter on standard error is dropped.
std::string run_ofxdump(const std::string& path, int& status) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> env_text{"TZ=UTC"};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 3) != "TZ=") env_text.emplace_back(*e);
    std::vector<char*> env;
    env.reserve(env_text.size() + 1);
    for (auto& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);
    std::string program = "ofxdump";
    std::vector<char*> argv{program.data(), const_cast<char*>(path.c_str()), nullptr};

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "ofxdump", &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (rc == 0) {
        char buf[4096];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        waitpid(pid, &status, 0);
    } else {
        status = -1;
    }
    close(out[0]);
    return text;
}

// One "ofx_proc_...():" section of the output: its "Key: value" lines.
struct Section {
    std::string kind;
    std::map<std::string, std::string> values;
};

std::vector<Section> sections(const std::string& dump) {
    std::vector<Section> out;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("ofx_proc_")) {
            out.push_back({line.substr(0, line.find('(')), {}});
        } else if (!out.empty() && line.starts_with("    ")) {
            auto colon = line.find(": ");
            if (colon == std::string::npos) continue;
            auto key = line.substr(4, colon - 4);
            while (!key.empty() && key.back() == ' ') key.pop_back();
            auto value = line.substr(colon + 2);
            while (!value.empty() && value.back() == ' ') value.pop_back();
            out.back().values.emplace(key, value);
        }
    }
    return out;
}

// "Sat Mar  2 10:59:00 2024 UTC" as "2024-03-02".
std::string calendar_date(const std::string& printed) {
    std::tm tm{};
    if (!strptime(printed.c_str(), "%a %b %d %H:%M:%S %Y", &tm)) return "unreadable: " + printed;
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// The raw DTPOSTED values in file order, to tell dates from date-times.
std::vector<std::string> raw_posted_dates(const std::string& text) {
    std::vector<std::string> out;
    const std::string open = "<DTPOSTED>";
    for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        auto start = at + open.size();
        out.push_back(text.substr(start, text.find_first_of("<\r\n", start) - start));
    }
    return out;
}

TEST(OfxParserAgainstOfxdump, SameTransactions) {
    for (const auto& name : test::ofx_fixtures()) {
        SCOPED_TRACE(name);
        const std::string text = test::fixture(name);
        auto ours = banking::parse_ofx_statement(text);
        ASSERT_TRUE(ours);

        int status = 0;
        auto dump = sections(run_ofxdump(test::fixture_path(name), status));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ofxdump (package ofx) did not run";

        std::vector<Section> theirs;
        for (auto& s : dump) {
            if (s.kind == "ofx_proc_transaction") theirs.push_back(s);
            if (s.kind != "ofx_proc_account") continue;
            EXPECT_EQ(ours->account_id, s.values["Account #"]);
            // ofxdump names a card's type itself; the file gives none.
            if (ours->account_type) {
                EXPECT_EQ(*ours->account_type, s.values["Account type"]);
            }
        }
        ASSERT_EQ(ours->transactions.size(), theirs.size());
        auto raw_dates = raw_posted_dates(text);
        ASSERT_EQ(raw_dates.size(), theirs.size());

        for (std::size_t i = 0; i < theirs.size(); ++i) {
            const auto& t = ours->transactions[i];
            auto& v = theirs[i].values;
            SCOPED_TRACE(v["Financial institution's ID for this transaction"]);
            EXPECT_EQ(t.transaction_id, v["Financial institution's ID for this transaction"]);
            EXPECT_EQ(t.amount, std::stod(v["Total money amount"]));
            // ofxdump prints the name only when the block has one; ours
            // falls back to the memo.
            if (v.contains("Name of payee or transaction description"))
                EXPECT_EQ(t.description, v["Name of payee or transaction description"]);
            else EXPECT_EQ(t.description, v["Extra transaction information (memo)"]);
            EXPECT_EQ(t.memo.value_or(""), v["Extra transaction information (memo)"]);
            EXPECT_EQ(t.check_number.value_or(""), v["Check number"]);
            EXPECT_EQ(t.transaction_type.value_or(""),
                      v["Transaction type"].substr(0, v["Transaction type"].find(':')));
            // A time of day may move the UTC date; only plain dates compare.
            if (raw_dates[i].size() == 8) {
                EXPECT_EQ(t.date, calendar_date(v["Date posted"]));
            }
        }
    }
}

}  // namespace
