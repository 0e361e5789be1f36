// corvanta-serve's memory over the largest calls of a session
// (memory_sequence.hpp) on a small book of its own, read from /proc. The
// figures are printed; the bounds, far above them, catch a server that
// keeps the memory of its large calls or copies its uploads again. Not a
// timed test: serve_memory_bench holds the goals, on the shared book.
#include "core/sanitizers.hpp"
#include "tools/memory_sequence.hpp"

#include <gtest/gtest.h>

#include <cstdio>

using namespace corvanta::testing;

TEST(ServeMemory, GivesBackWhatItsLargestCallsHeld) {
    TempDir data;
    write_small_book(data.path(), 20, 450);
    ServeProcess server(data.path());
    MemoryFigures f = run_memory_sequence(server);
    std::printf("corvanta-serve on 450 bills: %ld MB at start, %ld MB at its peak, %ld MB once settled\n",
                f.start_kb / 1024, f.peak_kb / 1024, f.steady_kb / 1024);
    EXPECT_EQ(f.bills, 450u);
    if (corvanta::kSanitizedBuild) GTEST_SKIP() << "figures of the sanitizer's allocator, not the program's";
    // Measured on this book: about 110 MB at the peak and 30 MB settled.
    // The server that kept its large calls' memory (and copied the bodies
    // again) came to 260 MB and 186 MB.
    EXPECT_LT(f.peak_kb, 200L * 1024);
    EXPECT_LT(f.steady_kb, f.start_kb + 60L * 1024);
}
