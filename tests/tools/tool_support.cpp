/*
 * Starts the command-line programs as child processes, exchanges text with them over pipes or
 * loopback sockets, and reads their resource use from /proc. Pipes are opened close-on-exec, so a
 * child keeps only the ends duplicated onto its standard descriptors. The parent closes its copies
 * of the child's ends, without which a read to end of file would never finish. Waits with a time
 * limit work from one deadline, and the classes that read answers keep surplus bytes in a buffer
 * for the next call.
 */
#include "tools/tool_support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace corvanta::testing {

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll takes a negative timeout as waiting without end. With the
    // deadline passed the result is 0, which still picks up data that is already there.
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Reads to the end of the stream rather than asking for a size, as /proc files report a size of 0.
// A file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// The first header with the name wins, compared without regard to case. "Content-Length: 42" asked
// for as "content-length" gives "42"; a header with nothing after its colon gives an empty string,
// not nullopt.
std::optional<std::string> HttpAnswer::header(std::string_view name) const {
    std::istringstream in(head);
    std::string line;
    std::string want = lower(name) + ":";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lower(line).starts_with(want)) {
            std::string v = line.substr(want.size());
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    }
    return std::nullopt;
}

RawConnection::RawConnection(unsigned short port) {
    // Close-on-exec keeps a child started meanwhile from holding the socket open after this object
    // closes it.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error(std::string("cannot connect: ") + std::strerror(errno));
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The kernel may take only part of the bytes, so the loop sends the rest. MSG_NOSIGNAL
        // turns a write to a closed connection into an error instead of a SIGPIPE that would end
        // the test process.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Head and body share one deadline. Bytes past this answer stay in buffered_ for the next call. If
// the body does not come whole, the head has already been taken out of the buffer, so the
// connection is of no use for another read.
HttpAnswer RawConnection::read_answer(std::chrono::milliseconds timeout, bool to_head_request) {
    auto deadline = Clock::now() + timeout;
    auto fill = [&]() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return false;
        char buf[64 * 1024];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        buffered_.append(buf, static_cast<size_t>(n));
        return true;
    };
    size_t end;
    while ((end = buffered_.find("\r\n\r\n")) == std::string::npos)
        if (!fill()) return {};
    HttpAnswer a;
    // Keeps the line break of the last header and drops the empty line: end + 2 closes the head,
    // end + 4 is where the body starts.
    a.head = buffered_.substr(0, end + 2);
    buffered_.erase(0, end + 4);
    // For "HTTP/1.1 200 OK" the first space is at 8, so the three characters from 9 give 200.
    a.status = std::atoi(a.head.substr(a.head.find(' ') + 1, 3).c_str());
    // An answer to HEAD may state the length of a body that is not sent, and waiting for it would
    // use up the timeout. Without a Content-Length the body is taken as empty.
    size_t length = to_head_request ? 0 : std::stoul(a.header("Content-Length").value_or("0"));
    while (buffered_.size() < length)
        if (!fill()) return {};
    a.body = buffered_.substr(0, length);
    buffered_.erase(0, length);
    return a;
}

bool RawConnection::closed_silently_within(std::chrono::milliseconds timeout) {
    if (!buffered_.empty()) return false;  // sent after the answer read
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char c;
    // After poll reports the socket ready, 0 means an orderly close and -1 an error such as a
    // reset. A byte that did arrive is consumed here and makes the result false.
    return ::recv(fd_, &c, 1, 0) <= 0;
}

std::string http_request(std::string_view method, std::string_view path, const std::vector<std::string>& header_lines,
                         std::string_view body) {
    std::string out = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\n";
    bool framed = false;
    // The lines go out exactly as given, so a test can state a Content-Length that does not match
    // the body. No Host header is added.
    for (const auto& h : header_lines) {
        out += h + "\r\n";
        auto l = lower(h);
        framed |= l.starts_with("content-length:") || l.starts_with("transfer-encoding:");
    }
    if (!framed && (!body.empty() || method == "POST"))
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

long proc_status_kb(pid_t pid, std::string_view field) {
    std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

std::size_t open_files(pid_t pid) {
    auto dir = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
    // Throws when the process is gone, as its fd folder cannot be opened then.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

double cpu_seconds(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // Fields after the command name (which may hold spaces) in its parentheses.
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // The text starts at field 3, the state, hence the count from 3. With 100 ticks a second, 150
    // user and 50 system ticks give 2.0 seconds.
    for (int i = 3; i <= 15 && in >> field; ++i)
        if (i == 14 || i == 15) ticks += std::atol(field.c_str());  // utime, stime
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvanta-tool-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so tmpl holds the real path
    // afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
}

// Port 0 lets the system pick a free port, so the constructor must read the server's first output
// line to learn port and token. It returns only once that line has come, within 60 seconds.
ServeProcess::ServeProcess(std::optional<std::filesystem::path> data_dir, const std::optional<std::string>& program) {
    const std::string binary = program.value_or(CORVANTA_SERVE_BIN);
    if (!data_dir) data_dir = fresh_.emplace().path();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::string dir = data_dir->string();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(binary.c_str(), "corvanta-serve", "--port", "0", "--data-dir", dir.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    auto deadline = Clock::now() + 60s;
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (::poll(&p, 1, remaining_ms(deadline)) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    std::smatch m;
    if (!std::regex_match(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))")))
        throw std::runtime_error("corvanta-serve printed no address: " + line);
    port_ = static_cast<unsigned short>(std::stoi(m[1]));
    token_ = m[2];
}

// Waits for the exit before the members are destroyed, so a fresh data folder is removed only
// after the server has stopped using it.
ServeProcess::~ServeProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

// waitpid gives 0 while the child lives. The first call after its exit also reaps it, and later
// calls fail with -1, so the answer stays false.
bool ServeProcess::running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

namespace {

// Plain values with no destructor: whoever receives one must close both descriptors and wait for
// the pid.
struct CallChild {
    pid_t pid;
    int in;   // its standard input, to write to
    int out;  // its standard output, to read
};

// Starts the program with the arguments, its standard input, output and
// error on the descriptors given (-1: this process's own).
pid_t spawn(const std::string& binary, const char* name, const std::vector<std::string>& args, std::array<int, 3> fds) {
    std::vector<char*> argv{const_cast<char*>(name)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so these descriptors survive the exec while the
        // originals close.
        for (int i = 0; i < 3; ++i)
            if (fds[i] >= 0) ::dup2(fds[i], i);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

CallChild start_call(const std::string& binary, const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = spawn(binary, "corvanta-call", args, {in[0], out[1], -1});
    ::close(in[0]);
    ::close(out[1]);
    return {pid, in[1], out[0]};
}

// False when the reader has gone.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::string run_corvanta_call(const std::vector<std::string>& args, std::string_view input,
                              const std::optional<std::string>& program) {
    const CallChild child = start_call(program.value_or(CORVANTA_CALL_BIN), args);
    // Written all first: the program reads its input before it answers.
    write_all(child.in, input);
    ::close(child.in);
    std::string output;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(child.out, buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
    ::close(child.out);
    ::waitpid(child.pid, nullptr, 0);
    return output;
}

CallCoprocess::CallCoprocess(const std::vector<std::string>& args, const std::optional<std::string>& program) {
    std::vector<std::string> with_batch = args;
    with_batch.push_back("--batch");
    const CallChild child = start_call(program.value_or(CORVANTA_CALL_BIN), with_batch);
    pid_ = child.pid;
    in_ = child.in;
    out_ = child.out;
}

CallCoprocess::~CallCoprocess() {
    ::close(in_);  // the end of its input ends the program
    ::close(out_);
    // Must come after the input is closed, or both sides would wait for each other.
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

// The line must hold no newline of its own, or it would count as two commands and later answers
// would no longer match. With "a\nb" buffered, "a" is returned and "b" waits for the rest of its
// line.
std::optional<std::string> CallCoprocess::ask(std::string_view line, std::chrono::milliseconds timeout) {
    if (!write_all(in_, std::string(line) + "\n")) return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string answer = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return answer;
        }
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return std::nullopt;
        char buf[4096];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        buffered_.append(buf, static_cast<size_t>(n));
    }
}

const char* corvanta_call_path() { return CORVANTA_CALL_BIN; }
const char* corvanta_serve_path() { return CORVANTA_SERVE_BIN; }

ProgramRun run_program(const std::string& binary, const std::vector<std::string>& args) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = spawn(binary, binary.c_str(), args, {null, out[1], err[1]});
    ::close(null);
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun run;
    // Both read as they come, so neither pipe fills while the other is read.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    for (int open = 2; open > 0;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // Tests for any event, not just POLLIN: a closed pipe may report only a hangup, and
            // the read must still see its end. An entry set to -1 is skipped by poll.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program that could not be executed shows up as 127, from the child's _exit in spawn.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace corvanta::testing
