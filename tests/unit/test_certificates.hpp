#pragma once
// A certificate authority and a server certificate for 127.0.0.1 and
// localhost, made afresh by the `openssl` program in a test's folder, for
// the real TLS peers the tests start (HTTPS, SMTP). The program is run with
// an argument vector; a failure throws, so the test fails rather than skips.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace corvanta::test {

struct TestCertificates {
    std::filesystem::path ca;    // PEM: what the client is told to trust
    std::filesystem::path cert;  // PEM: the server's certificate
    std::filesystem::path key;   // PEM: the server's private key
};

inline void run_openssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start openssl (scripts/install-deps.sh installs it)");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("openssl " + args[1] + " failed");
}

// `subject_alt_names` as openssl writes them, e.g. "IP:127.0.0.1,DNS:localhost".
inline TestCertificates make_test_certificates(const std::filesystem::path& dir,
                                               const std::string& subject_alt_names = "IP:127.0.0.1,DNS:localhost") {
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    auto p = [&](const char* name) { return (dir / name).string(); };
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    run_openssl(with({"req", "-x509"}, with(ec, {"-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj",
                                                 "/CN=Corvanta Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"})));
    run_openssl(
        with({"req"}, with(ec, {"-keyout", p("server.key"), "-out", p("server.csr"), "-subj", "/CN=localhost"})));
    std::ofstream(p("server.ext")) << "subjectAltName=" << subject_alt_names
                                   << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    run_openssl({"x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial",
                 "-out", p("server.pem"), "-days", "2", "-extfile", p("server.ext")});
    return {dir / "ca.pem", dir / "server.pem", dir / "server.key"};
}

}  // namespace corvanta::test
