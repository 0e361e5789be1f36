// The receipt inbox on generated files, through the dispatcher as the page
// calls it: a scan of a one-page receipt photo at 300 DPI (about 1,000 x
// 1,400 pixels) by tesseract, the same receipt as a PDF, and a dropped file
// at the page's 10 MB limit uploaded from its JSON text and read back.
// Goals: the image scan's median under 2 s, the PDF under 50 ms, the upload
// under 1.5 s and 400 MB peak resident set, reading it back under 1 s.
#include "app/command_line.hpp"
#include "app/memory.hpp"
#include "commands/registry.hpp"
#include "core/json_write.hpp"
#include "program_main.hpp"
#include "services/company/company_file.hpp"
#include "services/documents/receipt_ocr_service.hpp"
#include "temp_folder.hpp"

#include <benchmark/benchmark.h>
#include <hpdf.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <sys/resource.h>

#include <fstream>
#include <memory>
#include <random>

using namespace corvanta;

namespace {

// The folder comes first and so is destroyed last, after the states and the dispatcher that work
// on files in it.
struct Inbox {
    bench::Folder folder;
    std::shared_ptr<States> states = std::make_shared<States>();
    Dispatcher dispatcher{commands::build_command_table()};
    // 0 means not uploaded. The constructor fills the first two; big_id stays 0 until
    // BM_UploadTenMegabytes has run.
    std::int64_t pdf_id = 0, png_id = 0, big_id = 0;
    std::string upload_text;  // the JSON arguments of a 10 MB upload

    // The database and the data folder must be among the states before upload_path, which already
    // goes through the dispatcher. Failures abort, as there is no benchmark state here to report
    // them to.
    Inbox() {
        app::release_memory_after_large_calls(dispatcher, states);
        auto db = company::open_company_file(folder.path / "accounting.db");
        if (!db) std::abort();
        states->manage<db::Database>(*db);
        states->manage(std::make_shared<AppDataDir>(AppDataDir{folder.path}));
        std::vector<std::uint8_t> pdf = receipt_pdf();
        write(folder.path / "till.pdf", pdf);
        // Rendered from the same bytes as the PDF, so both scans read the same text.
        write_png(pdf, folder.path / "till.png");
        pdf_id = upload_path(folder.path / "till.pdf");
        png_id = upload_path(folder.path / "till.png");

        // Exactly 10 x 1024 x 1024 bytes.
        std::vector<std::uint8_t> big(10485760);
        // The fixed seed gives the same bytes in every run, so the length of the JSON text does
        // not change either. Each byte is the low 8 bits of a 32-bit number.
        std::mt19937 gen(12);
        for (auto& b : big) b = static_cast<std::uint8_t>(gen());
        // Written straight into the text, without a JSON value for each of ten million numbers. A
        // random byte takes about 2.6 digits and a comma, which makes the text some 3.6 times as
        // long as the file.
        upload_text = R"({"originalName":"big.jpg","mimeType":"image/jpeg","fileData":)";
        json::append_byte_array(upload_text, big);
        upload_text += '}';
    }

    Reply call(const char* command, json::Value args) {
        return call_blocking(dispatcher, command, std::move(args), states);
    }
    std::int64_t upload_path(const std::filesystem::path& p) {
        Reply r = call("upload_receipt_from_path", {{"filePath", p.string()}});
        if (!r.ok) std::abort();
        // The reply's text is the new receipt's id in decimal.
        return std::stoll(r.text);
    }
    static void write(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when the caller uploads it.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A till receipt 3.4 by 4.7 inches.
    static std::vector<std::uint8_t> receipt_pdf() {
        HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
        HPDF_Page page = HPDF_AddPage(pdf);
        // Sizes are in points, 72 to the inch: 245 / 72 is 3.4 and 336 / 72 about 4.7.
        HPDF_Page_SetWidth(page, 245);
        HPDF_Page_SetHeight(page, 336);
        HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", nullptr);
        const char* lines[] = {"CORNER HARDWARE", "123 Main Street", "Date: 03/15/2024", "Hammer 12.99", "Nails 4.50",
                               "Tape 3.25",       "Subtotal 20.74",  "Tax 1.66",         "TOTAL: $22.40"};
        float y = 300;
        for (const char* line : lines) {
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, font, 12);
            HPDF_Page_TextOut(page, 20, y, line);
            HPDF_Page_EndText(page);
            y -= 30;
        }
        HPDF_SaveToStream(pdf);
        std::vector<std::uint8_t> out(HPDF_GetStreamSize(pdf));
        HPDF_UINT32 size = static_cast<HPDF_UINT32>(out.size());
        // size goes in as the room in out and comes back as the bytes read, to which out is then
        // cut.
        HPDF_ReadFromStream(pdf, out.data(), &size);
        out.resize(size);
        // Frees the page and the font with the document; out holds its own copy of the bytes.
        HPDF_Free(pdf);
        return out;
    }
    static void write_png(const std::vector<std::uint8_t>& pdf, const std::filesystem::path& out) {
        // The document reads from the caller's bytes, so pdf must outlive doc, as it does here.
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(
            reinterpret_cast<const char*>(pdf.data()), static_cast<int>(pdf.size())));
        std::unique_ptr<poppler::page> page(doc->create_page(0));
        poppler::page_renderer r;
        r.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
        // At 300 DPI the 245 by 336 points become about 1,021 by 1,400 pixels.
        if (!r.render_page(page.get(), 300, 300).save(out.string(), "png")) std::abort();
    }
};

// Built on the first call, not before main, so the allocator settings are made first. The
// benchmarks call it ahead of their loops, which keeps the set-up out of the timing.
Inbox& inbox() {
    static Inbox i;
    return i;
}

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // A high-water mark in MiB for the whole process, the set-up of the inbox included; it never
    // goes down.
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_UploadTenMegabytes(benchmark::State& st) {
    Inbox& in = inbox();
    for (auto _ : st) {
        // The transports' part too: the 35 MB of JSON text become arguments
        // as corvanta-serve and the window read them, the bytes kept as bytes.
        Payload args = app::payload_from_text(in.upload_text);
        // The text's length goes along with the call, as the payload is no longer the text itself.
        Reply r =
            call_blocking(in.dispatcher, "upload_receipt", std::move(args), in.states, nullptr, in.upload_text.size());
        if (!r.ok) st.SkipWithError(r.text.c_str());
        // Each upload replaces the id, so the read-back takes the last one stored.
        in.big_id = std::stoll(r.text);
    }
    st.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_ReceiptImageTenMegabytes(benchmark::State& st) {
    Inbox& in = inbox();
    // Happens when a filter leaves the upload out. An error set before the loop gives it no
    // iterations, so no return is needed.
    if (in.big_id == 0) st.SkipWithError("the upload bench did not run");
    for (auto _ : st) {
        Reply r = in.call("get_receipt_image", {{"id", in.big_id}});
        benchmark::DoNotOptimize(r.text.data());
    }
}

void BM_ScanPdf(benchmark::State& st) {
    Inbox& in = inbox();
    for (auto _ : st) {
        Reply r = in.call("scan_receipt", {{"id", in.pdf_id}});
        // Checks the amount as well as the success: 22.4 also matches 22.40, and of the receipt's
        // lines only the total contains it.
        if (!r.ok || r.text.find("22.4") == std::string::npos) st.SkipWithError(r.text.c_str());
    }
}

void BM_ScanPng300Dpi(benchmark::State& st) {
    Inbox& in = inbox();
    // Asked once, before the loop, so a machine without tesseract shows an error in place of a
    // misleading time.
    if (!documents::is_tesseract_available()) {
        st.SkipWithError("tesseract is not installed (scripts/install-deps.sh): image scan not measured");
        return;
    }
    for (auto _ : st) {
        Reply r = in.call("scan_receipt", {{"id", in.png_id}});
        // Only the success of the call is checked here, not the amounts read from the picture.
        if (!r.ok) st.SkipWithError(r.text.c_str());
    }
}

}  // namespace

// Must stay ahead of the read-back, which needs its big_id. Running first also keeps the other
// benchmarks' memory out of its peak figure.
BENCHMARK(BM_UploadTenMegabytes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_ReceiptImageTenMegabytes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_ScanPdf)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
// One scan per repetition gives five separate times, from which the library reports the median.
BENCHMARK(BM_ScanPng300Dpi)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
CORVANTA_BENCHMARK_MAIN()
