#pragma once
// Driving the command-line tools from tests: the real binaries as child
// processes, and raw HTTP over loopback sockets, so a test controls every
// byte (a header that never ends, a body that is never sent).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::testing {

using namespace std::chrono_literals;

struct HttpAnswer {
    int status = 0;  // 0: the connection ended (or the time ran out) before an answer
    std::string head;
    std::string body;
    std::optional<std::string> header(std::string_view name) const;
};

class RawConnection {
public:
    explicit RawConnection(unsigned short port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the server has closed or reset the connection.
    bool send(std::string_view bytes);
    HttpAnswer read_answer(std::chrono::milliseconds timeout = 30s, bool to_head_request = false);
    // Whether the server ended the connection within the time without
    // sending anything.
    bool closed_silently_within(std::chrono::milliseconds timeout);
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string buffered_;
};

// One request on the wire. A Content-Length is added for a body (or a
// POST) unless the header lines give one or a Transfer-Encoding.
std::string http_request(std::string_view method, std::string_view path, const std::vector<std::string>& header_lines,
                         std::string_view body = {});

// What a child's /proc entries say.
long proc_status_kb(pid_t pid, std::string_view field);  // e.g. "VmHWM"
std::size_t open_files(pid_t pid);
double cpu_seconds(pid_t pid);

// A temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The built corvanta-serve (or the program given) on a fresh data folder,
// or on the one given; stopped with SIGTERM.
class ServeProcess {
public:
    explicit ServeProcess(std::optional<std::filesystem::path> data_dir = std::nullopt,
                          const std::optional<std::string>& program = std::nullopt);
    ~ServeProcess();
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    pid_t pid() const { return pid_; }
    unsigned short port() const { return port_; }
    const std::string& token() const { return token_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string origin() const { return "http://" + host(); }
    bool running() const;

private:
    std::optional<TempDir> fresh_;
    pid_t pid_ = -1;
    unsigned short port_ = 0;
    std::string token_;
};

// Runs the built corvanta-call (or the program given) with the arguments,
// gives it `input` on stdin and returns what it wrote on stdout. The input
// may be larger than a pipe holds when the program reads all of it before
// it answers.
std::string run_corvanta_call(const std::vector<std::string>& args, std::string_view input,
                              const std::optional<std::string>& program = std::nullopt);
// The built corvanta-call's path.
const char* corvanta_call_path();
// The built corvanta-serve's path.
const char* corvanta_serve_path();

// What a program run to its end wrote and how it ended.
struct ProgramRun {
    int status = -1;  // the exit status, or -1 when a signal ended it
    std::string out, err;
};
// Runs the program with the arguments and no input.
ProgramRun run_program(const std::string& binary, const std::vector<std::string>& args);

// corvanta-call --batch (or the program given) kept running, driven as a
// script drives it: one command line sent, then its answer line read before
// the next is sent. Ended by closing its input.
class CallCoprocess {
public:
    explicit CallCoprocess(const std::vector<std::string>& args = {},
                           const std::optional<std::string>& program = std::nullopt);
    ~CallCoprocess();
    CallCoprocess(const CallCoprocess&) = delete;
    CallCoprocess& operator=(const CallCoprocess&) = delete;

    // Sends the line and gives the answer line (without its newline), or
    // nothing when none came whole within the time.
    std::optional<std::string> ask(std::string_view line, std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffered_;
};

}  // namespace corvanta::testing
