// The outside readers' children held to their limits: the text-recognition
// program (a stand-in chosen by the test-only setting) and the PDF reader.
// Each hostile case is refused or stopped within its limit, and nothing
// the child started outlives the command.
#include "services/common/child_process.hpp"
#include "services/common/pdf_text.hpp"
#include "services/documents/receipt_ocr_service.hpp"
#include "unit/documents/receipt_test_support.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>

using namespace corvanta;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Whether a process is gone (or only waits to be reaped by whoever took it).
bool is_gone(pid_t pid) {
    // The kernel removes this file with the process, so failing to open it means that the process
    // is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The program's name stands in parentheses and may itself hold spaces or a closing one, so the
    // last is searched for. In "1234 (sh) Z 1" it is at index 8 and the state letter at index 10.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Child settings are shared by the whole test program. The fixture saves them, shortens the time
// limit so that tests of it end quickly, and puts the old values back afterwards.
class ChildLimitsTest : public test::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        saved_ = child_process::child_settings();
        child_process::child_settings().time_limit = 2s;
    }
    void TearDown() override {
        child_process::child_settings() = saved_;
        FilesTest::TearDown();
    }
    // A stand-in recognition program; it answers --version, and leaves a
    // mark when it is asked to read.
    void stand_in(const std::string& body) {
        auto path = dir.path() / ("ocr-" + std::to_string(++programs_));
        // The version question is answered before the mark is made. Merely probing for the program
        // leaves no mark, and the file proves that it was asked to read.
        std::ofstream(path) << "#!/bin/sh\nif [ \"$1\" = --version ]; then exit 0; fi\ntouch " << marker().string()
                            << "\n"
                            << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        child_process::child_settings().ocr_program = path.string();
    }
    std::filesystem::path marker() const { return dir.path() / "ran"; }
    Reply scan(std::int64_t id) { return call("scan_receipt", fmt::format(R"({{"id": {}}})", id)); }
    static std::vector<std::uint8_t> png_head() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}; }

private:
    child_process::ChildSettings saved_;
    int programs_ = 0;
};

TEST(ImageKind, FirstBytes) {
    auto of = [](std::string_view s) {
        return documents::image_kind(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    };
    // Entries with a null byte inside carry their length, since a view made from the bare literal
    // would end at the first null. Both RIFF entries share their beginning, so the kind depends on
    // the name at offset 8; a PNG signature cut short is no match.
    const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> cases{
        {"\x89PNG\r\n\x1a\n....", "PNG"},
        {"\xff\xd8\xff\xe0", "JPEG"},
        {std::string_view("II*\0x", 5), "TIFF"},
        {std::string_view("MM\0*x", 5), "TIFF"},
        {"BM....", "BMP"},
        {"GIF89a", "GIF"},
        {"GIF87a", "GIF"},
        {std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16), "WebP"},
        {std::string_view("RIFF\x10\0\0\0WAVEfmt ", 16), std::nullopt},
        {"/etc/passwd\n", std::nullopt},
        {"%PDF-1.4", std::nullopt},
        {"\x89PN", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [bytes, kind] : cases) EXPECT_EQ(of(bytes), kind) << bytes;
}

TEST_F(ChildLimitsTest, WhatIsNoImageNeverReachesTheProgram) {
    stand_in("echo read\n");
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A list of image paths is what the program would read a text file as.
    for (const std::string& text :
         {std::string("/etc/hostname\n"), fifo.string() + "\n", std::string("GIF88a not quite")}) {
        // File name and declared type both say PNG, so a refusal can come only from the content.
        std::int64_t id = new_receipt("receipt.png", bytes_of(text), "image/png");
        Reply r = scan(id);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, "Unsupported image type: receipt.png") << text;
    }
    // The error text alone would not show that the program stayed out of it; the missing mark
    // does.
    EXPECT_FALSE(std::filesystem::exists(marker()));

    // A FIFO in place of the stored file is refused, not waited on.
    std::int64_t id = new_receipt("photo.png", png_head(), "image/png");
    std::string path = receipt(id)["file_path"];
    std::filesystem::remove(path);
    // Opening a FIFO to read normally waits until somebody writes, and nobody does here. Without a
    // check of the file type the command would hang.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(scan(id).text, "Failed to read receipt file: not a regular file");
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(ChildLimitsTest, ASlowProgramIsStoppedWithEverythingItStarted) {
    const auto pids = dir.path() / "pids";
    // The shell starts a sleeper in the background, notes both process ids and waits. The sleeper
    // is thus a grandchild of the test, out of reach of a kill aimed at the shell alone.
    stand_in(fmt::format("sleep 60 & echo $$ $! > {}\nwait\n", pids.string()));
    std::int64_t id = new_receipt("photo.png", png_head(), "image/png");
    auto started = std::chrono::steady_clock::now();
    Reply r = scan(id);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.text, "Receipt text recognition timed out");
    EXPECT_LT(took, 10s);
    // The lower bound shows that the time limit ended the run, not an early failure of the script.
    EXPECT_GE(took, 2s);
    pid_t shell = 0, sleeper = 0;
    std::ifstream(pids) >> shell >> sleeper;
    // Zero would mean that the script never wrote its ids, and the checks below would say nothing
    // about its processes.
    ASSERT_GT(sleeper, 0);
    // Killed with its group: the grandchild too, not left to the 60 s.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // A killed process may take a moment to disappear, so it is polled for up to 5 s. That is far
    // below the sleeper's own 60 s, so its natural end cannot pass for a kill.
    while (!(is_gone(shell) && is_gone(sleeper)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(is_gone(shell));
    EXPECT_TRUE(is_gone(sleeper));
}

TEST_F(ChildLimitsTest, AProgramThatEndsLeavesNothingRunning) {
    const auto pids = dir.path() / "pids";
    // The sleeper's output goes to /dev/null so that it does not hold the program's output open.
    // The scan can then finish normally, with a process left behind to be cleaned up.
    stand_in(fmt::format("sleep 60 > /dev/null 2>&1 & echo $! > {}\necho 'CORNER HARDWARE'\n", pids.string()));
    std::int64_t id = new_receipt("photo.png", png_head(), "image/png");
    Reply r = scan(id);
    // Success is required first: a leftover process must be ended without turning the reading
    // itself into a failure.
    ASSERT_TRUE(r.ok) << r.text;
    pid_t sleeper = 0;
    std::ifstream(pids) >> sleeper;
    ASSERT_GT(sleeper, 0);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!is_gone(sleeper) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(is_gone(sleeper));
}

TEST_F(ChildLimitsTest, AMemoryHungryProgramMeetsItsLimit) {
    if (!child_process::applies_memory_limit()) GTEST_SKIP() << "sanitized build: no address-space limit";
    // Longer than the fixture's 2 s, so that the memory limit and not the clock decides the
    // outcome.
    child_process::child_settings().time_limit = 20s;
    // With exec, Python takes the shell's place and meets the limit itself. It asks for 2 GiB at
    // once, and its MemoryError ends up in the text of the reply.
    stand_in("exec python3 -c 'bytearray(2 * 1024 ** 3)'\n");
    std::int64_t id = new_receipt("photo.png", png_head(), "image/png");
    Reply r = scan(id);
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.text, StartsWith("Tesseract OCR failed: "));
    EXPECT_THAT(r.text, HasSubstr("MemoryError"));
}

// A PDF written here, its one content stream given as is and deflated.
std::vector<std::uint8_t> python_pdf(const std::filesystem::path& folder, const std::string& stream_expr, int pages) {
    // Objects 1 to 3 are the catalog, the page tree and the content stream; the pages follow from
    // 4, and the font comes last. With one page, the page is object 4 and the font 5. The pages
    // share the single stream, so many of them add little to the file.
    const auto out = folder / "made.pdf";
    const std::string script =
        fmt::format(R"PY(
import zlib
pages = {pages}
c = zlib.compressobj(9)
stream = b"".join(c.compress(part) for part in ({expr})) + c.flush()
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        ("<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (4 + i) for i in range(pages)), pages)).encode(),
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(stream) + stream + b"\nendstream"]
objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R "
         b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (4 + pages)] * pages
objs.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
out, offsets = b"%PDF-1.4\n", []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open("{out}", "wb").write(out)
)PY",
                    fmt::arg("pages", pages), fmt::arg("expr", stream_expr), fmt::arg("out", out.string()));
    // Script and PDF have fixed names, so a second call in the same folder replaces both. The
    // bytes are returned, not the path, and stay good after that.
    const auto script_path = folder / "make_pdf.py";
    std::ofstream(script_path) << script;
    EXPECT_EQ(std::system(("python3 " + script_path.string()).c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(ChildLimitsTest, ThePdfReaderStopsAtItsLimits) {
    // The comma before the last parenthesis makes this a Python tuple with one part. Without it
    // the script would loop over single byte values, which the compressor does not accept.
    const std::string one_line = R"((b"BT /F1 12 Tf 72 720 Td (CORNER HARDWARE) Tj ET",))";
    auto text = pdf::pdf_text(python_pdf(dir.path(), one_line, 1));
    ASSERT_TRUE(text) << text.error().why;
    EXPECT_THAT(*text, HasSubstr("CORNER HARDWARE"));

    // The cases the time limit must not decide run under the program's
    // own limit: 200 pages took over 2 s with the sanitizers on a busy core.
    struct Case {
        std::string stream;
        int pages;
        std::chrono::seconds limit;
        // The expected reason for a refusal; empty means that the text must be read.
        std::string why;
    };
    // 200 pages are still accepted and 201 are not. The last case feeds 64 parts of 16 MiB to the
    // compressor one at a time, 1 GiB in all, and its short limit makes time the reason.
    const std::vector<Case> cases{
        {one_line, 200, 60s, ""},
        {one_line, 201, 60s, "more than 200 pages"},
        // A flate bomb: about a megabyte that inflates to a gigabyte.
        {R"((b" " * (1 << 24) for _ in range(64)))", 1, 2s, "it took longer than 2 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto pdf = python_pdf(dir.path(), c.stream, c.pages);
        // Set after the PDF is made, and before the clock starts, so the time Python needs does
        // not count.
        child_process::child_settings().time_limit = c.limit;
        auto started = std::chrono::steady_clock::now();
        auto r = pdf::pdf_text(pdf);
        // Stopped at its limit, with room for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit + 8s);
        if (c.why.empty()) {
            EXPECT_TRUE(r) << r.error().why;
            continue;
        }
        ASSERT_FALSE(r);
        // Page count and time limit are both reported as too large, which separates them from a
        // damaged file.
        EXPECT_TRUE(r.error().too_large);
        EXPECT_EQ(pdf::pdf_too_large_text(r.error()), "The PDF is too large to read (" + c.why + ")");
    }
}

TEST_F(ChildLimitsTest, TheReaderBoundsItsTextInProcessToo) {
    const std::string lines = R"((b"BT /F1 12 Tf 72 720 Td (CORNER HARDWARE) Tj ET",))";
    auto pdf = python_pdf(dir.path(), lines, 3);
    auto whole = pdf::pdf_text_in_process(pdf);
    ASSERT_TRUE(whole);
    // One byte less than the full text needs, with the page limit far from reached, so the cap on
    // the text alone refuses it.
    auto capped = pdf::pdf_text_in_process(pdf, 200, whole->size() - 1);
    ASSERT_FALSE(capped);
    EXPECT_TRUE(capped.error().too_large);
    // The page limit is a parameter here: three pages against a limit of two.
    EXPECT_EQ(pdf::pdf_text_in_process(pdf, 2).error().why, "more than 2 pages");
}

// A receipt PDF past a limit is refused with the reader's text.
TEST_F(ChildLimitsTest, AReceiptPdfPastALimitIsRefused) {
    const std::string one_line = R"((b"BT /F1 12 Tf 72 720 Td (CORNER HARDWARE) Tj ET",))";
    // The same 201 pages as above, now stored as a receipt and read through the command, which
    // must pass the reader's reason on to the user.
    std::int64_t id = new_receipt("long.pdf", python_pdf(dir.path(), one_line, 201), "application/pdf");
    EXPECT_EQ(scan(id).text, "The PDF is too large to read (more than 200 pages)");
}

}  // namespace
