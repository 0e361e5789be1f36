#include "services/common/child_process.hpp"

#include "core/sanitizers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace corvanta::child_process {

namespace {

std::string errno_text(int e) { return std::strerror(e); }

// The file `name` names: itself when it holds a "/", else the first
// executable of that name on PATH. Done before the fork, where the child
// may no longer allocate.
std::expected<std::string, int> resolve(const std::string& name) {
    if (name.empty()) return std::unexpected(ENOENT);
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    int last = ENOENT;
    while (true) {
        auto colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (errno != ENOENT && errno != ENOTDIR) last = errno;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return std::unexpected(last);
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

bool make_pipe(Fd& read_end, Fd& write_end) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    read_end.fd = p[0];
    write_end.fd = p[1];
    return true;
}

}  // namespace

ChildSettings& child_settings() {
    static ChildSettings settings;
    return settings;
}

bool applies_memory_limit() { return !kSanitizedBuild; }

ChildLimits reader_limits(std::size_t max_output) {
    const ChildSettings& settings = child_settings();
    return ChildLimits{settings.time_limit, settings.memory_limit, max_output};
}

std::string reader_program_path(std::string_view name) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return reader_program_path(self, name);
}

// The readers' folder seen from the installed program's (CMake's
// GNUInstallDirs: bin/ and libexec/ by default).
#ifndef CORVANTA_READERS_FROM_BIN
#define CORVANTA_READERS_FROM_BIN "../libexec/corvanta"
#endif

std::string reader_program_path(const std::filesystem::path& self, std::string_view name) {
    const auto dir = self.parent_path();
    for (const auto& folder : {dir, dir.parent_path(), (dir / CORVANTA_READERS_FROM_BIN).lexically_normal()}) {
        auto candidate = folder / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string> read_standard_input() {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> buf;
    for (ssize_t n; (n = read(0, buf.data(), buf.size())) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected("standard input: " + errno_text(errno));
        bytes.insert(bytes.end(), buf.begin(), buf.begin() + n);
    }
    return bytes;
}

std::expected<ProgramRun, std::string> run_program(const std::vector<std::string>& argv,
                                                   const std::vector<std::string>& env, const ChildLimits& limits,
                                                   std::optional<std::span<const std::uint8_t>> input) {
    if (argv.empty()) return std::unexpected(errno_text(ENOENT));
    auto file = resolve(argv[0]);
    if (!file) return std::unexpected(errno_text(file.error()));

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> child_env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool replaced = std::ranges::any_of(env, [&](const std::string& set) {
            auto eq = set.find('=');
            return entry.starts_with(std::string_view(set).substr(0, eq + 1));
        });
        if (!replaced) child_env.push_back(*e);
    }
    for (const auto& set : env) child_env.push_back(const_cast<char*>(set.c_str()));
    child_env.push_back(nullptr);

    Fd in_read, in_write, out_read, out_write, err_read, err_write;
    if (input) {
        // A socket rather than a pipe: a child that stops reading must not
        // end this process with SIGPIPE (send can be told not to raise it).
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return std::unexpected(errno_text(errno));
        in_read.fd = sv[0];
        in_write.fd = sv[1];
        shutdown(in_read.fd, SHUT_WR);
    } else {
        in_read.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in_read.fd < 0) return std::unexpected(errno_text(errno));
    }
    if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) return std::unexpected(errno_text(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_read.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
    // Nothing else the process holds (the company file among others) reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own, so that what it starts can be killed with it;
    // SIGPIPE as the program expects it even where this process ignores it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // glibc's posix_spawn shares the memory until the exec (no copy of a
    // large parent's page tables, which took longer than a one-page PDF),
    // and reports a failed exec as its result.
    int rc = posix_spawn(&pid, file->c_str(), &actions, &attr, args.data(), child_env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(errno_text(rc));
    // posix_spawn returns once the program runs, still in its loader: it has
    // read nothing of its input yet (the PDF reader none before it is sent).
    if (limits.address_space && !kSanitizedBuild) {
        rlimit rl{static_cast<rlim_t>(*limits.address_space), static_cast<rlim_t>(*limits.address_space)};
        if (prlimit(pid, RLIMIT_AS, &rl, nullptr) != 0) {
            int e = errno;
            kill(-pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            return std::unexpected(errno_text(e));
        }
    }
    in_read.reset();
    out_write.reset();
    err_write.reset();

    auto reap = [&] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    };

    // The child's exit is watched on a descriptor, so that the group is
    // killed while the child is still unreaped and its group id cannot
    // have passed to another process.
    Fd exited(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    ProgramRun run;
    if (in_write.fd >= 0) fcntl(in_write.fd, F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    const std::size_t to_write = input ? input->size() : 0;
    if (in_write.fd >= 0 && to_write == 0) in_write.reset();

    // Both pipes drained together: a child blocked on a full stderr pipe
    // would otherwise never finish its stdout.
    std::array<std::string*, 2> sinks{&run.out, &run.err};
    std::array<Fd*, 2> outputs{&out_read, &err_read};
    bool child_gone = exited.fd < 0;  // without a pidfd the pipes' end stands for it
    std::vector<char> buf(65536);
    while (out_read.fd >= 0 || err_read.fd >= 0 || !child_gone) {
        int timeout_ms = -1;
        if (limits.wall_clock) {
            auto left = *limits.wall_clock - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - started);
            if (left.count() <= 0) {
                run.timed_out = true;
                break;
            }
            timeout_ms = static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30));
        }
        std::array<pollfd, 4> fds{{{out_read.fd, POLLIN, 0},
                                   {err_read.fd, POLLIN, 0},
                                   {in_write.fd, POLLOUT, 0},
                                   {child_gone ? -1 : exited.fd, POLLIN, 0}}};
        int n = poll(fds.data(), fds.size(), timeout_ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t r = read(fds[k].fd, buf.data(), buf.size());
            if (r > 0) sinks[k]->append(buf.data(), static_cast<std::size_t>(r));
            else if (r == 0 || errno != EINTR) outputs[k]->reset();
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = send(in_write.fd, input->data() + written, std::min<std::size_t>(to_write - written, 1 << 16),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) written += static_cast<std::size_t>(w);
            // A child that stops reading (it closed its stdin, or ended) gets no more.
            if ((w < 0 && errno != EINTR && errno != EAGAIN) || written == to_write) in_write.reset();
        }
        if (fds[3].fd >= 0 && (fds[3].revents & POLLIN)) {
            child_gone = true;
            // What it left running goes now, and with it the pipes it holds.
            kill(-pid, SIGKILL);
            in_write.reset();
        }
        if (run.out.size() > limits.max_output) {
            run.output_over = true;
            break;
        }
    }
    kill(-pid, SIGKILL);
    int status = reap();
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return run;
}

}  // namespace corvanta::child_process
