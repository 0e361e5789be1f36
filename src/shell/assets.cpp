/*
 * Turns a request path into a finished answer: the path is cut and decoded, matched against the
 * embedded files with fallbacks down to the page, unpacked from Brotli, and given a content type
 * and, for HTML, a policy header. The type is judged from the unpacked bytes and the name of the
 * file found, not from the path requested, so a client-side route answered with the page is still
 * sent as HTML. Nothing is cached: each request unpacks its file again.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <vector>

namespace corvanta::shell {

std::string percent_decode(std::string_view s) {
    auto hexval = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the string: "%2F" gives 2 * 16 + 15 = 47, a slash, while a
        // cut-off "%2" or a non-hex "%zz" is copied through as it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexval(s[i + 1]), lo = hexval(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Splits the policy at its semicolons, drops the spaces before each directive and joins them again
// with "; ". The digests follow the script-src directive, each after a space, so they must come
// already in the form the header wants, quotes included.
std::string page_policy(std::span<const std::string_view> digests) {
    std::string out;
    std::string_view policy = kContentSecurityPolicy;
    size_t start = 0;
    while (start < policy.size()) {
        size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        std::string_view directive = policy.substr(start, end - start);
        while (!directive.empty() && directive.front() == ' ') directive.remove_prefix(1);
        if (!out.empty()) out += "; ";
        out += directive;
        if (directive.starts_with("script-src"))
            for (auto d : digests) {
                out += ' ';
                out += d;
            }
        start = end + 1;
    }
    return out;
}

std::string content_type_for(std::string_view path, std::string_view head) {
    auto ends = [&](std::string_view e) { return path.ends_with(e); };
    if (ends(".svg")) return "image/svg+xml";
    // Recognise binary formats by their leading bytes first.
    auto starts = [&](std::string_view sig) { return head.starts_with(sig); };
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("\xFF\xD8\xFF")) return "image/jpeg";
    if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
    // A WebP file has "RIFF", four bytes of length, then "WEBP" at offset 8. The size test comes
    // first because substr throws when its start lies past the end.
    if (head.size() >= 12 && starts("RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
    if (starts("wOF2")) return "font/woff2";
    if (starts("wOFF")) return "font/woff";
    if (starts("%PDF-")) return "application/pdf";
    if (ends(".html") || ends(".htm")) return "text/html";
    if (ends(".js") || ends(".mjs")) return "text/javascript";
    if (ends(".css")) return "text/css";
    if (ends(".json") || ends(".map")) return "application/json";
    if (ends(".png")) return "image/png";
    if (ends(".ico")) return "image/x-icon";
    if (ends(".woff2")) return "font/woff2";
    if (ends(".txt")) return "text/plain";
    if (ends(".wasm")) return "application/wasm";
    return "application/octet-stream";
}

namespace {

const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view path) {
    for (const auto& f : files)
        if (f.path && std::string_view(f.path).substr(1) == path) return &f;
    return nullptr;
}

Result<std::string> unpack(const EmbeddedFile& f) {
    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!st) return fail(AppError::io("asset decoder unavailable").as_bare());
    std::string out;
    size_t avail_in = f.size;
    const uint8_t* next_in = f.data;
    std::vector<uint8_t> buf(std::size_t{64} * 1024);
    BrotliDecoderResult r;
    // Each turn empties up to 64 KiB into the result. A stream that ends early makes the decoder
    // ask for more input, which leaves the loop and is reported as damaged along with corrupt
    // data. The decoder is destroyed before the result is judged, so both outcomes release it.
    do {
        size_t avail_out = buf.size();
        uint8_t* next_out = buf.data();
        r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<char*>(buf.data()), buf.size() - avail_out);
    } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(st);
    if (r != BROTLI_DECODER_RESULT_SUCCESS)
        return fail(AppError::io(fmt::format("asset {} is damaged", f.path)).as_bare());
    return out;
}

}  // namespace

Result<Asset> serve_asset(std::string_view request_path, std::span<const EmbeddedFile> files,
                          std::span<const std::string_view> digests) {
    std::string_view p = request_path;
    // Cut before decoding, so that an encoded "%3F" or "%23" stays part of the file name instead
    // of starting a query or fragment.
    if (auto q = p.find_first_of("?#"); q != std::string_view::npos) p = p.substr(0, q);
    if (p.ends_with('/')) p.remove_suffix(1);
    std::string path = percent_decode(p);
    if (path.empty()) path = "index.html";
    else if (path.front() == '/') path.erase(0, 1);
    // Needed a second time: "//" loses its last slash above, then its first one, and only now is
    // empty.
    if (path.empty()) path = "index.html";

    const EmbeddedFile* f = find_file(files, path);
    if (!f) f = find_file(files, path + ".html");
    if (!f) f = find_file(files, path + "/index.html");
    if (!f) f = find_file(files, "index.html");
    if (!f) return fail(AppError::not_found(fmt::format("asset not found: {}", path)).as_bare());

    Asset a;
    a.path = f->path;
    a.body = TRY(unpack(*f));
    // Sixteen bytes are enough for the signatures, of which the WebP test reaches furthest, to
    // byte 12.
    a.content_type = content_type_for(a.path, std::string_view(a.body).substr(0, 16));
    if (a.path.ends_with(".html")) a.content_security_policy = page_policy(digests);
    return a;
}

bool ui_embedded() {
    auto files = embedded_files();
    return !files.empty() && files[0].path && *files[0].path;
}

Result<Asset> serve_asset(std::string_view request_path) {
    return serve_asset(request_path, embedded_files(), embedded_script_digests());
}

}  // namespace corvanta::shell
