// Where the program finds its reader children: in a build folder and in an
// installed tree.
#include "services/common/child_process.hpp"
#include "unit/db_test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

void make_program(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_all);
}

}  // namespace

TEST(ReaderProgramPath, FoundBesideTheProgramOneFolderUpOrInTheInstalledLibexec) {
    test::TempDir dir;
    const fs::path& root = dir.path();
    struct Case {
        const char* program;  // the program that looks, under the folder
        const char* reader;   // where the reader lies, under the folder
    };
    for (Case c : {Case{"build/corvanta", "build/corvanta-pdf-reader"},
                   Case{"build/tools/corvanta-serve", "build/corvanta-pdf-reader"},
                   Case{"usr/bin/corvanta", "usr/libexec/corvanta/corvanta-pdf-reader"},
                   Case{"usr/bin/corvanta-call", "usr/libexec/corvanta/corvanta-pdf-reader"}}) {
        fs::remove_all(root / "build");
        fs::remove_all(root / "usr");
        make_program(root / c.reader);
        EXPECT_EQ(child_process::reader_program_path(root / c.program, "corvanta-pdf-reader"),
                  (root / c.reader).string())
            << c.program;
    }
    // Nowhere it looks, or not a program: not found.
    fs::remove_all(root / "usr");
    make_program(root / "usr/lib/corvanta/corvanta-pdf-reader");
    EXPECT_EQ(child_process::reader_program_path(root / "usr/bin/corvanta", "corvanta-pdf-reader"), "");
    std::ofstream(root / "usr/bin/corvanta-xls-reader") << "";
    EXPECT_EQ(child_process::reader_program_path(root / "usr/bin/corvanta", "corvanta-xls-reader"), "");
}
