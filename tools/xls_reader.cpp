// corvanta-xls-reader < file.xls
// Reads the first worksheet of an XLS file from standard input and writes
// its used range to standard output, as encode_sheet_range gives it. The
// program runs it as a child under a time, memory and output limit: FreeXL
// can be made to read outside its buffers, and here that can only take this
// process down. Exit codes: 0 read; 2 not an XLS file it can read; 5 out
// of memory.
#include "services/common/child_process.hpp"
#include "services/payroll_tax/sheet_range.hpp"

#include <unistd.h>
#include <cstdio>
#include <new>
#include <string>

namespace {

int read_and_write() {
    try {
        auto bytes = corvanta::child_process::read_standard_input();
        if (!bytes) {
            std::fprintf(stderr, "corvanta-xls-reader: %s", bytes.error().c_str());
            return 2;
        }
        auto range = corvanta::payroll_tax::read_xls_sheet(*bytes);
        if (!range) return 2;
        const std::string answer = corvanta::payroll_tax::encode_sheet_range(*range);
        return std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size() && std::fflush(stdout) == 0 ? 0
                                                                                                                 : 2;
    } catch (const std::bad_alloc&) {
        return 5;
    }
}

}  // namespace

int main(int argc, char**) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: corvanta-xls-reader < file.xls\n");
        return 2;
    }
    const int code = read_and_write();
    std::fflush(stderr);
    // Straight out, as the PDF reader: FreeXL's leaks on a malformed file
    // would make a sanitized build's leak check change the code.
    _exit(code);
}
