#pragma once
// The calls of a working session that hold the most memory, sent to a
// running corvanta-serve over HTTP as the page sends them, with the
// server's peak and settled resident set read from /proc. The memory test
// runs it on a small book, serve_memory_bench on the shared one.
#include "tools/tool_support.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace corvanta::testing {

struct MemoryFigures {
    long start_kb = 0;   // resident once started, before the sequence
    long peak_kb = 0;    // the high-water mark after it (VmHWM)
    long steady_kb = 0;  // resident once it has settled after it (VmRSS)
    std::size_t bills = 0;  // bills read in each pass over the list
};

// A company file in `dir` with `vendors` vendors and `bills` unpaid bills
// of one line each, made through corvanta-call.
void write_small_book(const std::filesystem::path& dir, int vendors, int bills);

// A bank statement as a bank writes it (OFX in its SGML form), one
// transaction after another; 50,000 of them make about 7.5 MB.
std::string ofx_statement(int transactions);

// One call over its own connection; the answer's body, or an exception
// naming the call and its answer.
std::string invoke(const ServeProcess& server, std::string_view command, std::string_view body);

// The dashboard; every bill, three times, page by page (200 a page); three
// uploads of a 10 MB receipt (35 MB of JSON each); twenty parses of a
// 50,000-transaction statement. Then the figures.
MemoryFigures run_memory_sequence(const ServeProcess& server);

}  // namespace corvanta::testing
