// corvanta-pdf-reader MAX_PAGES MAX_TEXT_BYTES
// Reads a PDF from standard input and writes the text of its pages to
// standard output. The program runs it as a child under a time and memory
// limit, so a hostile file can only take this process down. Exit codes:
// 0 read; 2 unreadable (why on standard error); 3 too many pages; 4 too
// much text; 5 out of memory.
#include "services/common/child_process.hpp"
#include "services/common/pdf_text.hpp"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

int read_and_write(int max_pages, std::size_t max_text) {
    try {
        auto bytes = corvanta::child_process::read_standard_input();
        if (!bytes) {
            std::fprintf(stderr, "corvanta-pdf-reader: %s", bytes.error().c_str());
            return 2;
        }
        auto text = corvanta::pdf::pdf_text_in_process(*bytes, max_pages, max_text);
        if (!text) {
            if (!text.error().too_large) {
                std::fputs(text.error().why.c_str(), stderr);
                return 2;
            }
            return text.error().why.find("pages") != std::string::npos ? 3 : 4;
        }
        return std::fwrite(text->data(), 1, text->size(), stdout) == text->size() && std::fflush(stdout) == 0 ? 0 : 2;
    } catch (const std::bad_alloc&) {
        return 5;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvanta-pdf-reader MAX_PAGES MAX_TEXT_BYTES < file.pdf\n");
        return 2;
    }
    const int code = read_and_write(std::atoi(argv[1]), std::strtoull(argv[2], nullptr, 10));
    std::fflush(stderr);
    // Straight out: tearing down poppler's global state took longer than the
    // reading, and a sanitized build's leak check would change the code.
    _exit(code);
}
