// corvanta-call [--data-dir DIR] [--test-ca-file FILE] COMMAND [JSON]
// corvanta-call [--data-dir DIR] [--test-ca-file FILE] --batch   (one "COMMAND JSON" per stdin line)
//
// Runs the real start-up setup on DIR (default: a temporary folder removed
// afterwards) and dispatches commands through the real dispatcher.
#include "app/command_line.hpp"
#include "app/startup.hpp"
#include "core/utf8.hpp"
#include "services/net/tls_trust.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstdio>

#include <optional>
#include <string>
#include <string_view>

using namespace corvanta;

// False when the reader has gone (or the descriptor fails).
static bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The lines of standard input, each read whole only up to `limit` bytes: a
// longer one is passed over to its end without being kept, and given as
// nothing, so a line of gigabytes never takes the memory.
class LineReader {
public:
    explicit LineReader(std::size_t limit) : limit_(limit) {}

    // False at the end of the input.
    bool next(std::optional<std::string>& out) {
        std::string line;
        bool too_long = false;
        for (;;) {
            const std::size_t nl = buf_.find('\n', start_);
            const std::size_t end = nl == std::string::npos ? buf_.size() : nl;
            if (!too_long) {
                line.append(buf_, start_, end - start_);
                if (line.size() > limit_) {
                    too_long = true;
                    std::string().swap(line);
                }
            }
            if (nl != std::string::npos) {
                start_ = nl + 1;
                break;
            }
            start_ = 0;
            if (!fill()) {
                if (line.empty() && !too_long) return false;
                break;
            }
        }
        out = too_long ? std::nullopt : std::optional<std::string>(std::move(line));
        return true;
    }

private:
    // As much as has come, so a script driving the tool a line at a time is
    // answered at once.
    bool fill() {
        buf_.resize(std::size_t{1} << 20);
        for (;;) {
            ssize_t n = ::read(STDIN_FILENO, buf_.data(), buf_.size());
            if (n < 0 && errno == EINTR) continue;
            buf_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            return n > 0;
        }
    }
    std::size_t limit_;
    std::string buf_;
    std::size_t start_ = 0;
};
constexpr std::string_view kUsage = "usage: corvanta-call [--data-dir DIR] [--test-ca-file FILE] COMMAND [JSON]\n"
                                    "       corvanta-call [--data-dir DIR] [--test-ca-file FILE] --batch\n"
                                    "       corvanta-call --help | --version\n"
                                    "Calls a command of the back end on the company file in DIR (a fresh\n"
                                    "temporary folder when none is given) and prints its JSON answer; with\n"
                                    "--batch, one \"COMMAND JSON\" a line on standard input, one answer a line.\n";

static int usage() {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return 2;
}

// The call with the arguments typed after the command; arguments that are
// not JSON are refused before the command is looked at.
static Reply call_typed(const app::Backend& backend, const std::string& command, std::string_view args) {
    auto typed = app::typed_arguments(command, args);
    if (!typed) return Reply{false, typed.error().display()};
    return call_blocking(*backend.dispatcher, command, std::move(*typed), backend.states, nullptr, args.size());
}

int main(int argc, char** argv) {
    if (auto done = app::answer_help_or_version(argc, argv, "corvanta-call", kUsage)) return *done;
    constexpr app::CommandOption kOptions[] = {{"--data-dir", true}, {"--test-ca-file", true}, {"--batch", false}};
    auto args = app::read_arguments(argc, argv, "corvanta-call", kOptions, 2, kUsage);
    if (!args) return 2;
    std::optional<std::filesystem::path> data_dir;
    bool batch = false;
    for (const auto& [name, value] : args->options) {
        if (name == "--data-dir") data_dir = value;
        else if (name == "--test-ca-file") net::set_test_ca_file(value);
        else batch = true;
    }
    const std::vector<std::string>& rest = args->operands;
    if ((batch && !rest.empty()) || (!batch && rest.empty())) return usage();

    app::ToolDataDir dir(data_dir);
    auto backend = app::start_backend(dir.path());

    if (!batch) {
        Reply r = call_typed(backend, rest[0], rest.size() > 1 ? rest[1] : "");
        std::fputs(r.text.c_str(), r.ok ? stdout : stderr);
        std::fputc('\n', r.ok ? stdout : stderr);
        return r.ok ? 0 : 1;
    }

    // One answer line per call: {"ok":<answer>} or {"error":"<text>"}.
    LineReader lines(kMaxCallBytes);
    for (std::optional<std::string> line; lines.next(line);) {
        if (!line) {
            const std::string refused = fmt::format(
                "{{\"error\":\"Request too large: a line may have at most {} MB\"}}\n", kMaxCallBytes >> 20);
            if (!write_all(STDOUT_FILENO, refused)) return 1;
            continue;
        }
        if (line->empty()) continue;
        std::string_view text = *line;
        auto space = text.find(' ');
        std::string_view cmd = text.substr(0, space);
        // Parsed where it lies: the arguments are not copied out of the line.
        std::string_view args = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        Reply r = call_typed(backend, std::string(cmd), args);
        std::string out;
        if (r.ok) {
            out = "{\"ok\":" + r.text + "}";
        } else {
            // The text may quote a command name that is not UTF-8; the
            // answer line stays valid JSON text all the same.
            out = "{\"error\":";
            json::append_escaped(out, utf8::to_valid(r.text));
            out += "}";
        }
        out += '\n';
        // Sent as soon as it is made, in one write however large: a script
        // that drives the tool one call at a time waits on each answer, and
        // stdio would hold a small one until its buffer filled.
        if (!write_all(STDOUT_FILENO, out)) return 1;
    }
    return 0;
}
