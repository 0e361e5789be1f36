/*
 * Runs a Python SMTP server as a child process and gives the mail tests a fixture around it.
 * Constructing the peer spawns the script and blocks until it prints its port; after that the two
 * sides share only the child's standard input and a file of records. A test sends mail to that
 * port and then reads the file back, while the peer still runs. The fixture makes one set of
 * certificates per suite and registers its authority before each test, so a peer must be given the
 * set from certs().
 */
#pragma once
// A real SMTP server for the mail tests: Debian's aiosmtpd under Debian's
// python3, on 127.0.0.1, in one of four modes, with a certificate of the
// tests' own authority. What it sees comes back as JSON records.
#include "services/net/tls_trust.hpp"
#include "unit/sales/invoice_test_support.hpp"
#include "unit/test_certificates.hpp"

#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace corvanta::test {

extern const char* const kFixturesDir;

class SmtpPeer {
public:
    // mode: starttls-required, implicit-tls, plain, plain-starttls;
    // auth: plain-login or login.
    SmtpPeer(const std::filesystem::path& dir, const std::string& mode, const std::string& auth,
             const TestCertificates& certs)
        : records_(dir / ("smtp-" + mode + "-" + auth + ".jsonl")) {
        // The name holds only mode and auth, so peers of one test can share a file: three rows of
        // the connection test all use smtp-plain-plain-login.jsonl. Records of an earlier peer
        // would spoil the counts.
        std::filesystem::remove(records_);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        std::string script = std::string(kFixturesDir) + "/../unit/email/smtp_peer.py";
        // mode and auth go to the script unchecked, so the stall- modes need no change here.
        std::vector<std::string> args = {"/usr/bin/python3", script, records_.string(), mode, auth, certs.cert.string(),
                                         certs.key.string()};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        // argv points into the strings of args, so args must not change or go away before the
        // spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // A child holding the write end of its own input would never see it end when the
        // destructor closes stdin_.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of out[1] closed, a script that dies early ends the read loop
        // below instead of leaving it waiting.
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        if (rc != 0) throw std::runtime_error("cannot start /usr/bin/python3 (scripts/install-deps.sh installs it)");
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (!line.starts_with("PORT "))
            throw std::runtime_error("the SMTP peer did not start (python3-aiosmtpd, scripts/install-deps.sh): " +
                                     line);
        // "PORT 40123" gives 40123.
        port = std::stoi(line.substr(5));
    }
    ~SmtpPeer() {
        close(stdin_);
        int status = 0;
        if (waitpid(pid_, &status, 0) < 0) kill(pid_, SIGKILL);
    }
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    std::vector<nlohmann::json> records(const std::string& event = {}) const {
        std::vector<nlohmann::json> out;
        std::ifstream in(records_);
        std::string line;
        while (std::getline(in, line)) {
            auto j = nlohmann::json::parse(line);
            if (event.empty() || j["event"] == event) out.push_back(std::move(j));
        }
        return out;
    }
    // The messages' parsed MIME forms.
    std::vector<nlohmann::json> messages() const { return records("message"); }

    int port = 0;

private:
    std::filesystem::path records_;
    pid_t pid_ = 0;
    int stdin_ = -1;
};

class EmailTest : public InvoiceTest {
protected:
    static void SetUpTestSuite() {
        cert_dir_ = new TempDir();
        certs_ = new TestCertificates(make_test_certificates(cert_dir_->path() / "certs"));
    }
    static void TearDownTestSuite() {
        // Uses nothing of the directory afterwards, so the certificates go first and their
        // directory last.
        delete certs_;
        delete cert_dir_;
    }
    void SetUp() override {
        InvoiceTest::SetUp();
        net::set_test_ca_file(certs_->ca);
        (void)call("get_email_templates");  // builds the dispatcher and its states
        session_key = std::make_shared<SessionKey>();
        states->manage<SessionKey>(session_key);
    }
    static const TestCertificates& certs() { return *certs_; }

    // Settings as the page saves them; gives the command's answer.
    Reply save_settings(int port, const std::string& encryption, const std::string& extra = "") {
        // Doubled braces are literal ones for fmt. extra is pasted right after false, so it must
        // be empty or begin with a comma, as in , "key": 1.
        return call("update_email_settings",
                    fmt::format(R"({{"settings": {{"id": 1, "smtp_host": "127.0.0.1", "smtp_port": {},
                        "smtp_username": "mailer", "smtp_password": "s3cret", "smtp_encryption": "{}",
                        "from_email": "billing@northwind.test", "from_name": "Northwind Billing",
                        "is_configured": false{}}}}})",
                                port, encryption, extra));
    }

    std::shared_ptr<SessionKey> session_key;

private:
    static inline TempDir* cert_dir_ = nullptr;
    static inline TestCertificates* certs_ = nullptr;
};

}  // namespace corvanta::test
