// What corvanta-call's verified backup asks of the system, traced with
// strace: the backups folder is synced after the backup is renamed into it
// and before the answer is written, so an answered backup survives a power
// cut under its name.
#include "tools/tool_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

using namespace corvanta::testing;

namespace {

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(SyncedBackup, TheFolderIsSyncedAfterTheRenameAndBeforeTheAnswer) {
    TempDir dir;
    const auto data = dir.path() / "data";
    ASSERT_EQ(run_program(corvanta_call_path(), {"--data-dir", data.string(), "get_app_settings", "{}"}).status, 0);
    const auto trace = dir.path() / "trace.txt";
    // -y names each descriptor's file; strace comes from scripts/install-deps.sh.
    const std::string calls = "trace=rename,renameat,renameat2,fsync,fdatasync,write";
    // The leak checker cannot run under a tracer: in the sanitized build the
    // traced program is told to leave it out.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", (asan.empty() ? std::string("detect_leaks=0") : asan + ":detect_leaks=0").c_str(), 1);
    auto run =
        run_program("/usr/bin/strace", {"-f", "-y", "-qq", "-e", calls, "-o", trace.string(), corvanta_call_path(),
                                        "--data-dir", data.string(), "create_verified_backup", "{}"});
    if (asan.empty()) ::unsetenv("ASAN_OPTIONS");
    else ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.out.find("\"integrity_ok\":true"), std::string::npos) << run.out;

    const std::string folder = (data / "backups").string();
    const std::regex renamed("renameat2?\\(.*<" + folder + ">, \"accounting_backup_[0-9_]+\\.db\".* = 0");
    const std::regex synced("f(data)?sync\\([0-9]+<" + folder + ">\\) += 0");
    const std::regex answered("write\\(1<[^>]*>, \"\\{\\\\\"path\\\\\"");
    auto lines = lines_of(trace);
    auto at = [&](const std::regex& re, std::size_t from) {
        for (std::size_t i = from; i < lines.size(); ++i)
            if (std::regex_search(lines[i], re)) return i;
        return lines.size();
    };
    const std::size_t rename_line = at(renamed, 0);
    ASSERT_LT(rename_line, lines.size()) << "no rename into " << folder;
    const std::size_t answer_line = at(answered, rename_line);
    ASSERT_LT(answer_line, lines.size()) << "no answer after the rename";
    EXPECT_LT(at(synced, rename_line), answer_line) << "the folder is not synced between the rename and the answer";
}
