/*
 * Runs a Python HTTPS service as a child process and drives it from the test over two pipes. Each
 * command goes out as one line of JSON and is answered by one line of JSON, so commands and
 * answers stay paired only as long as every send reads its reply. The constructor returns once the
 * child has reported its port, and the destructor ends the child and collects it. The object owns
 * the process and both streams and therefore cannot be copied.
 */
#pragma once
// A real SimpleFIN service for the tests: tests/fixtures/simplefin/
// simplefin_peer.py (Python's http.server over TLS) on 127.0.0.1, with a
// certificate of a CA made for the run, which the program is told to trust
// in place of the system's roots. It claims each token once, checks the
// Basic credentials, plays scripted replies and records every request.
#include "services/net/tls_trust.hpp"
#include "unit/db_test_support.hpp"
#include "unit/test_certificates.hpp"

#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace corvanta::test {

extern const char* const kFixturesDir;

class SimplefinPeer {
public:
    explicit SimplefinPeer(const std::filesystem::path& dir) {
        certs_ = make_test_certificates(dir / "tls");
        net::set_test_ca_file(certs_.ca);
        // The pipe called in feeds the child's standard input and out carries its standard output;
        // index 0 is the read end and index 1 the write end.
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child must not keep the parent's ends. If it held the write end of its own input, it
        // would never see that input end.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string script = std::string(kFixturesDir) + "/simplefin/simplefin_peer.py";
        std::string cert = certs_.cert.string(), key = certs_.key.string();
        std::vector<std::string> args = {"python3", script, "--cert", cert, "--key", key};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        // These pointers lead into the strings of args, so args must not change or go away before
        // the spawn call.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up the child's ends. With out[1] still open here, a read after the
        // child's death would wait forever instead of finding the end of the stream.
        close(in[0]);
        close(out[1]);
        if (rc != 0) throw std::runtime_error("cannot start python3 (scripts/install-deps.sh installs it)");
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
        // The first line the peer writes, before any command, holds its port. Reading it blocks
        // until the peer has got that far, so port() and origin() are valid once construction
        // succeeds.
        port_ = read_line().at("port").get<int>();
    }
    ~SimplefinPeer() {
        if (to_) fclose(to_);  // the peer ends at the end of its input
        if (from_) fclose(from_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            // Waiting collects the exit status, so no zombie process is left behind.
            waitpid(pid_, &status, 0);
        }
    }
    SimplefinPeer(const SimplefinPeer&) = delete;
    SimplefinPeer& operator=(const SimplefinPeer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const TestCertificates& certificates() const { return certs_; }

    nlohmann::json send(const nlohmann::json& command) {
        std::string line = command.dump() + "\n";
        std::fputs(line.c_str(), to_);
        // A stream on a pipe is buffered. Without the flush the command could stay in this process
        // while read_line waits for an answer to it.
        std::fflush(to_);
        return read_line();
    }
    // A token that claims `access_url` once; its setup token (Base64).
    std::string token(const std::string& name, const std::string& access_url) {
        send({{"op", "token"}, {"token", name}, {"access_url", access_url}});
        return base64(origin() + "/claim/" + name);
    }
    void credentials(const std::string& user, const std::string& password) {
        send({{"op", "credentials"}, {"user", user}, {"password", password}});
    }
    void accounts(const std::string& body) { send({{"op", "accounts"}, {"body", body}}); }
    void script(int status, const std::string& body, int stall_seconds = 0) {
        script_reply({{"status", status}, {"body", body}, {"stall", stall_seconds}});
    }
    // One scripted reply with any of the peer's keys ("drip", "short", …).
    void script_reply(const nlohmann::json& reply) { send({{"op", "script"}, {"replies", {reply}}}); }
    nlohmann::json requests() { return send({{"op", "requests"}})["requests"]; }
    void clear() { send({{"op", "clear"}}); }

    // Packs three bytes into 24 bits and cuts them into four groups of six. One or two leftover
    // bytes are padded with '=': "Hi" becomes "SGk=". The casts to unsigned char keep bytes above
    // 127 from turning negative before the shift.
    static std::string base64(const std::string& bytes) {
        static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        std::size_t i = 0;
        for (; i + 2 < bytes.size(); i += 3) {
            unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                         (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
            for (int s = 18; s >= 0; s -= 6) out += a[(v >> s) & 63];
        }
        if (i < bytes.size()) {
            unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
            if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
            out += a[(v >> 18) & 63];
            out += a[(v >> 12) & 63];
            out += i + 1 < bytes.size() ? a[(v >> 6) & 63] : '=';
            out += '=';
        }
        return out;
    }

private:
    // getline allocates the buffer, so the text is copied out before the buffer is freed. End of
    // stream or a read error leaves the string empty and throws.
    nlohmann::json read_line() {
        char* line = nullptr;
        size_t cap = 0;
        ssize_t n = getline(&line, &cap, from_);
        std::string s = n > 0 ? std::string(line, static_cast<size_t>(n)) : "";
        free(line);
        if (s.empty()) throw std::runtime_error("the SimpleFIN peer ended");
        return nlohmann::json::parse(s);
    }

    TestCertificates certs_;
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    int port_ = 0;
};

}  // namespace corvanta::test
