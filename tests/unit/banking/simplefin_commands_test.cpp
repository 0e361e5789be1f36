// The SimpleFIN commands through the real command table, against a real
// HTTPS peer on 127.0.0.1 (unit/banking/simplefin_peer.hpp).
#include "services/banking/simplefin_client.hpp"
#include "services/banking/simplefin_store.hpp"
#include "services/protection/credential_service.hpp"
#include "unit/banking/bank_test_support.hpp"
#include "unit/banking/simplefin_peer.hpp"
#include "unit/test_clock.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace corvanta;

namespace {

const std::string kFeedUser = "sfin-user-7Q";
const std::string kFeedPassword = "pw-XYZ-secret";

class SimplefinCommands : public test::BankTest {
protected:
    static void SetUpTestSuite() {
        peer_dir_ = std::make_unique<test::TempDir>();
        peer_ = std::make_unique<test::SimplefinPeer>(peer_dir_->path());
    }
    static void TearDownTestSuite() {
        peer_.reset();
        peer_dir_.reset();
    }
    void SetUp() override {
        BankTest::SetUp();
        dispatcher = std::make_unique<Dispatcher>(commands::build_command_table());
        states = std::make_shared<States>();
        states->manage<db::Database>(db);
        states->manage(session_key);
        peer().clear();
        peer().credentials(kFeedUser, kFeedPassword);
        peer().accounts(feed_reply());
        banking::set_simplefin_timeouts({});
    }
    void TearDown() override { banking::set_simplefin_timeouts({}); }

    static test::SimplefinPeer& peer() { return *peer_; }
    static std::string access_url(const std::string& path = "/simplefin") {
        return "https://" + kFeedUser + ":" + kFeedPassword + "@127.0.0.1:" + std::to_string(peer().port()) + path;
    }
    // Connected as a claim leaves it, without spending a token.
    void connect(const std::string& url = access_url()) { ASSERT_TRUE(banking::store_simplefin_access_url(*db, url)); }
    static std::string feed_reply() {
        return R"({"errors":[],"accounts":[
            {"org":{"name":"First Bank","domain":"first.example"},"id":"ACT-1","name":"Business Checking",
             "currency":"USD","balance":"1520.40","balance-date":1700000000,
             "transactions":[{"id":"T1","posted":1700000000,"amount":"-12.50","description":"Coffee"},
                             {"id":"T2","posted":1700086400,"amount":"1500.00","description":"Deposit"}]},
            {"id":"ACT-2","name":"Savings","currency":"USD","balance":"not a number","balance-date":0,
             "transactions":[{"id":"S1","posted":1700000000,"amount":"5.00","description":"Interest"}]}]})";
    }
    std::int64_t mapping(const std::string& feed_id, std::int64_t bank, bool active = true) {
        auto r = call_ok("create_simplefin_mapping", json::Value{{"mapping",
                                                                  {{"simplefin_account_id", feed_id},
                                                                   {"bank_account_id", bank},
                                                                   {"simplefin_account_name", feed_id},
                                                                   {"is_active", active}}}}
                                                         .dump());
        return r.is_number() ? r.get<std::int64_t>() : 0;
    }
    std::string error_of(const std::string& command, const std::string& args = "{}") {
        Reply r = call(command, args);
        EXPECT_FALSE(r.ok) << command << " answered " << r.text;
        // No answer ever holds the feed's credentials.
        EXPECT_EQ(r.text.find(kFeedUser), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find(kFeedPassword), std::string::npos) << r.text;
        return r.text;
    }
    std::size_t request_count() { return peer().requests().size(); }
    std::string stored_url() { return value<std::string>("SELECT access_url FROM simplefin_connection WHERE id = 1"); }
    static std::string token_args(const std::string& token) { return json::Value{{"setupToken", token}}.dump(); }

    std::shared_ptr<SessionKey> session_key = std::make_shared<SessionKey>();
    static inline std::unique_ptr<test::TempDir> peer_dir_;
    static inline std::unique_ptr<test::SimplefinPeer> peer_;
};

TEST_F(SimplefinCommands, ClaimsTheTokenOnceAndNeverShowsTheUrl) {
    auto fresh = call_ok("get_simplefin_connection");
    EXPECT_EQ(fresh["access_url"], "");
    EXPECT_EQ(fresh["is_active"], false);
    EXPECT_TRUE(fresh["last_synced_at"].is_null());

    const std::string token = peer().token("claim-once", access_url());
    // Pasted with white space around it.
    EXPECT_EQ(call_ok("simplefin_claim_token", token_args("  \n" + token + "\n ")), json::Value());
    auto shown = call_ok("get_simplefin_connection");
    EXPECT_EQ(shown["access_url"], "configured");
    EXPECT_EQ(shown["is_active"], true);
    EXPECT_EQ(stored_url(), access_url());  // in clear while encryption is off
    auto requests = peer().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/claim/claim-once");
    EXPECT_EQ(requests[0]["body"], "");
    EXPECT_TRUE(requests[0]["content_type"].is_null());

    // Spent: the second claim is refused and the stored URL stays.
    connect(access_url("/kept"));
    EXPECT_EQ(
        error_of("simplefin_claim_token", token_args(token)),
        "Token has already been claimed or is invalid. The token may have been compromised. Please generate a new "
        "token from SimpleFIN Bridge.");
    EXPECT_EQ(stored_url(), access_url("/kept"));
}

TEST_F(SimplefinCommands, RefusedTokensAndRepliesStoreNothing) {
    using B = test::SimplefinPeer;
    const std::string claim = peer().origin() + "/claim/refused";
    const std::string good = B::base64(claim);
    struct Case {
        std::string name, token;
        int status = 0;  // a scripted reply, when the claim goes out
        std::string body;
        std::string error;
    };
    std::string url_safe = B::base64(claim + "?"
                                             "?>>");
    for (auto& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
    std::string unpadded = B::base64(claim + "x");
    while (unpadded.back() == '=') unpadded.pop_back();
    const std::vector<Case> cases = {
        {"a blank token", "   ", 0, "", "Validation error: Invalid setup token: the token is empty"},
        {"not a URL", B::base64("hello"), 0, "", "Validation error: Invalid setup token: the claim URL must use https"},
        {"no host", B::base64("https://"), 0, "",
         "Validation error: Invalid setup token: the claim URL cannot be read"},
        {"the URL-safe alphabet", url_safe, 0, "", "Validation error: Invalid setup token: "},
        {"no padding", unpadded, 0, "", "Validation error: Invalid setup token: "},
        {"inner spaces", good.substr(0, 8) + " " + good.substr(8), 0, "", "Validation error: Invalid setup token: "},
        {"not UTF-8", B::base64("https://127.0.0.1/\xff\xfe"), 0, "",
         "Validation error: Invalid setup token encoding: "},
        {"a claim URL in clear", B::base64("http://127.0.0.1:" + std::to_string(peer().port()) + "/claim/x"), 0, "",
         "Validation error: Invalid setup token: the claim URL must use https"},
        {"another scheme", B::base64("ftp://127.0.0.1/claim/x"), 0, "",
         "Validation error: Invalid setup token: the claim URL must use https"},
        {"status 201", good, 201, "https://u:p@h/x", "Unexpected response from SimpleFIN (status 201)"},
        {"status 204", good, 204, "", "Unexpected response from SimpleFIN (status 204)"},
        {"status 500", good, 500, "oops", "Unexpected response from SimpleFIN (status 500)"},
        {"status 403", good, 403, "", "Token has already been claimed or is invalid."},
        {"a body of white space", good, 200, " \r\n\t ", "Received empty access URL"},
    };
    for (const auto& c : cases) {
        peer().clear();
        if (c.status) peer().script(c.status, c.body);
        std::string error = error_of("simplefin_claim_token", token_args(c.token));
        EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
        EXPECT_EQ(request_count(), c.status ? 1u : 0u) << c.name;
        EXPECT_EQ(stored_url(), "") << c.name;
        EXPECT_EQ(call_ok("get_simplefin_connection")["is_active"], false) << c.name;
    }
}

TEST_F(SimplefinCommands, NothingIsRequestedWhileNotConnected) {
    const std::string first = "SimpleFIN is not connected. Please set up your connection first.";
    EXPECT_EQ(error_of("simplefin_get_accounts"), first);
    EXPECT_EQ(error_of("simplefin_sync"), first);
    EXPECT_EQ(error_of("simplefin_sync_account", R"({"bankAccountId":1})"), "SimpleFIN is not connected.");
    EXPECT_EQ(request_count(), 0u);
    // Connected, but nothing mapped, or only mappings switched off.
    connect();
    auto bank = bank_account();
    mapping("ACT-1", bank, false);
    EXPECT_EQ(error_of("simplefin_sync"),
              "No account mappings configured. Please map your SimpleFIN accounts to local bank accounts first.");
    EXPECT_EQ(error_of("simplefin_sync_account", json::Value{{"bankAccountId", bank}}.dump()),
              "This bank account is not linked to a SimpleFIN account.");
    EXPECT_EQ(request_count(), 0u);
    // The listing still shows the switched-off mapping as mapped.
    auto listed = call_ok("simplefin_get_accounts");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["is_mapped"], true);
    EXPECT_EQ(listed[0]["mapped_bank_account_id"], bank);
}

TEST_F(SimplefinCommands, ListsTheFeedAccountsWithABareRequest) {
    auto bank = bank_account("Operating");
    mapping("ACT-1", bank);
    const std::string auth = "Basic " + test::SimplefinPeer::base64(kFeedUser + ":" + kFeedPassword);
    // Trailing slashes and a path of "/" alone give the same kind of URL.
    const std::vector<std::pair<std::string, std::string>> paths = {{"/simplefin", "/simplefin/accounts"},
                                                                    {"/simplefin/", "/simplefin/accounts"},
                                                                    {"/simplefin//", "/simplefin/accounts"},
                                                                    {"/", "/accounts"},
                                                                    {"", "/accounts"}};
    for (const auto& [path, requested] : paths) {
        peer().clear();
        connect(access_url(path));
        auto listed = call_ok("simplefin_get_accounts");
        ASSERT_EQ(listed.size(), 2u) << path;
        auto requests = peer().requests();
        ASSERT_EQ(requests.size(), 1u) << path;
        EXPECT_EQ(requests[0]["method"], "GET");
        EXPECT_EQ(requests[0]["path"], requested) << "no query on the list";
        EXPECT_EQ(requests[0]["authorization"], auth);
    }
    Reply reply = call("simplefin_get_accounts");
    ASSERT_TRUE(reply.ok) << reply.text;
    EXPECT_EQ(reply.text, R"([{"id":"ACT-1","name":"Business Checking","org_name":"First Bank","currency":"USD",)"
                          R"("balance":1520.4,"balance_date":"2023-11-14","is_mapped":true,)"
                          R"("mapped_bank_account_id":)" +
                              std::to_string(bank) +
                              R"(,"mapped_bank_account_name":"Operating"},)"
                              R"({"id":"ACT-2","name":"Savings","org_name":null,"currency":"USD","balance":0.0,)"
                              R"("balance_date":"1970-01-01","is_mapped":false,"mapped_bank_account_id":null,)"
                              R"("mapped_bank_account_name":null}])");
    // Listing writes nothing.
    EXPECT_EQ(count("bank_transactions"), 0);

    // Without a password the colon is still sent.
    peer().credentials(kFeedUser, "");
    connect("https://" + kFeedUser + "@127.0.0.1:" + std::to_string(peer().port()) + "/x");
    peer().clear();
    call_ok("simplefin_get_accounts");
    EXPECT_EQ(peer().requests()[0]["authorization"], "Basic " + test::SimplefinPeer::base64(kFeedUser + ":"));
}

TEST_F(SimplefinCommands, SyncsTheLastNinetyDaysIntoTheMappedAccounts) {
    connect();
    auto checking = bank_account("Checking");
    auto savings = bank_account("Savings");
    mapping("ACT-1", checking);
    mapping("ACT-2", savings);
    test::TestClock clock;
    clock.at("2025-06-30 12:00:00");
    Reply r = call("simplefin_sync");
    EXPECT_EQ(r.text, R"({"accounts_synced":2,"transactions_imported":3,"transactions_skipped":0,"errors":)"
                      R"(["Failed to import balance of account ACT-2: unreadable amount \"not a number\""]})");
    auto requests = peer().requests();
    ASSERT_EQ(requests.size(), 1u);
    std::string path = requests[0]["path"];
    ASSERT_TRUE(path.starts_with("/simplefin/accounts?start-date=")) << path;
    EXPECT_EQ(path.find("end-date"), std::string::npos);
    // Ninety days before the program's clock: 2025-04-01 12:00:00 UTC.
    EXPECT_EQ(path.substr(path.find('=') + 1), "1743508800");
    EXPECT_EQ(value<double>("SELECT current_balance FROM bank_accounts WHERE id = ?1", checking), 1520.4);

    // Again: all known. One bank account: only its mapped feed accounts.
    EXPECT_EQ(call_ok("simplefin_sync")["transactions_skipped"], 3);
    exec("DELETE FROM bank_transactions");
    auto one = call_ok("simplefin_sync_account", json::Value{{"bankAccountId", savings}}.dump());
    EXPECT_EQ(one["accounts_synced"], 1);
    EXPECT_EQ(one["transactions_imported"], 1);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1", checking), 0);
    EXPECT_NE(peer().requests().back()["path"].get<std::string>().find("start-date="), std::string::npos);
}

TEST_F(SimplefinCommands, TwoFeedAccountsOfOneBankAccountAreBothSynced) {
    connect();
    auto checking = bank_account("Checking");
    mapping("ACT-1", checking);
    mapping("ACT-2", checking);
    auto r = call_ok("simplefin_sync_account", json::Value{{"bankAccountId", checking}}.dump());
    EXPECT_EQ(r["accounts_synced"], 2);
    EXPECT_EQ(r["transactions_imported"], 3);
}

TEST_F(SimplefinCommands, TheServiceRefusalsReadAsTheirOwnTexts) {
    connect();
    mapping("ACT-1", bank_account());
    struct Case {
        int status;
        std::string body, error;
    };
    const std::vector<Case> cases = {
        {402, "{}", "SimpleFIN subscription payment required. Please check your SimpleFIN Bridge account."},
        {403, "{}",
         "SimpleFIN access denied. Your access credentials may have expired. Please reconnect your SimpleFIN account."},
        {401, "{}", "SimpleFIN returned an error (status 401)"},
        {500, "{}", "SimpleFIN returned an error (status 500)"},
        {201, R"({"accounts":[]})", "SimpleFIN returned an error (status 201)"},
        {204, "", "SimpleFIN returned an error (status 204)"},
        // A redirect is not followed: the credentials go nowhere else.
        {302, "", "SimpleFIN returned an error (status 302)"},
        {200, "", "Failed to parse response: error decoding response body"},
        {200, R"({"accounts":[{"id":"A","name":"N","currency":"USD","balance":12.5,"balance-date":0}]})",
         "Failed to parse response: error decoding response body"},
    };
    for (const std::string command : {"simplefin_sync", "simplefin_get_accounts"}) {
        for (const auto& c : cases) {
            peer().script(c.status, c.body);
            std::string error = error_of(command);
            EXPECT_TRUE(error.starts_with(c.error)) << command << " " << c.status << ": " << error;
        }
    }
    EXPECT_EQ(count("bank_transactions"), 0);
    EXPECT_EQ(value<std::int64_t>("SELECT last_synced_at IS NULL FROM simplefin_connection"), 1);
    // The wrong credentials are the peer's 403.
    connect("https://someone:wrong@127.0.0.1:" + std::to_string(peer().port()) + "/simplefin");
    EXPECT_TRUE(error_of("simplefin_sync").starts_with("SimpleFIN access denied."));
}

TEST_F(SimplefinCommands, TheServicesOwnErrorsComeFirst) {
    connect();
    mapping("ACT-1", bank_account());
    peer().script(200, R"({"errors":["Connection to First Bank may need attention"],"accounts":[]})");
    auto r = call_ok("simplefin_sync");
    ASSERT_FALSE(r["errors"].empty());
    EXPECT_EQ(r["errors"][0], "SimpleFIN: Connection to First Bank may need attention");
}

TEST_F(SimplefinCommands, ASilentServiceIsGivenUp) {
    connect();
    mapping("ACT-1", bank_account());
    banking::set_simplefin_timeouts(
        {std::chrono::milliseconds(1500), std::chrono::seconds(1), std::chrono::seconds(120)});
    // A listener that never speaks TLS: the connection is not made in time.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    connect("https://" + kFeedUser + ":" + kFeedPassword + "@127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x");
    auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(error_of("simplefin_get_accounts").starts_with("Failed to fetch accounts: error sending request"));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    close(fd);
}

// Once a 200 head is in, a body that cannot be read whole is a reply that
// cannot be parsed: cut short, stalled, or trickling past the whole
// exchange's time limit. Nothing is imported.
TEST_F(SimplefinCommands, A200ReplyNotReadWholeIsAParseFailure) {
    connect();
    mapping("ACT-1", bank_account());
    // curl judges a stall by the speed of the last few seconds: a stalled
    // reply is ended some 10 seconds after its last byte, within the whole
    // limit. The stall limit leaves the dripping peer room to be late on a
    // busy machine (at 1 and at 3 seconds its drip was taken for a stall
    // there), and the whole limit leaves the stall room to be judged: at 12
    // seconds, beside eight sanitized test programs on two cores, the whole
    // limit ended a stalled reply first.
    banking::set_simplefin_timeouts(
        {std::chrono::milliseconds(1500), std::chrono::seconds(5), std::chrono::seconds(20)});
    struct Case {
        nlohmann::json reply;
        std::string error;
    };
    const std::string prefix = "Failed to parse response: error reading response body: ";
    const std::vector<Case> cases = {
        {{{"status", 200}, {"body", feed_reply()}, {"short", 100}},
         prefix + "the reply ended before the length it announced"},
        {{{"status", 200}, {"body", feed_reply()}, {"stall", 30}}, prefix + "the reply stopped coming for 5 seconds"},
        // Ten bytes a second never stalls; the whole would take over a minute.
        {{{"status", 200}, {"body", feed_reply()}, {"drip", 0.1}},
         prefix + "the reply did not come in whole within 20 seconds"},
    };
    for (const std::string command : {"simplefin_sync", "simplefin_get_accounts"}) {
        for (const auto& c : cases) {
            peer().script_reply(c.reply);
            auto began = std::chrono::steady_clock::now();
            EXPECT_EQ(error_of(command), c.error) << command << " " << c.reply.dump().substr(0, 60);
            EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30)) << command;
        }
    }
    EXPECT_EQ(count("bank_transactions"), 0);
    EXPECT_EQ(value<std::int64_t>("SELECT last_synced_at IS NULL FROM simplefin_connection"), 1);
}

TEST_F(SimplefinCommands, CredentialsTravelOnlyOverHttps) {
    mapping("ACT-1", bank_account());
    connect("http://" + kFeedUser + ":" + kFeedPassword + "@127.0.0.1:" + std::to_string(peer().port()) + "/simplefin");
    EXPECT_EQ(error_of("simplefin_sync"), "Invalid access URL: the access URL must use https");
    EXPECT_EQ(error_of("simplefin_get_accounts"), "Invalid access URL: the access URL must use https");
    connect("not a url");
    EXPECT_TRUE(error_of("simplefin_sync").starts_with("Invalid access URL: "));
    EXPECT_EQ(request_count(), 0u);
}

TEST_F(SimplefinCommands, AnEncryptedUrlIsStoredAndUsedOnlyWithThePassword) {
    exec("UPDATE encryption_settings SET encryption_enabled = 1, key_salt = 'c2FsdHNhbHRzYWx0c2FsdA', "
         "key_hash = '$argon2id$v=19$m=19456,t=2,p=1$x$y' WHERE id = 1");
    const std::string token = peer().token("locked", access_url());
    // Locked: refused before the token is spent.
    EXPECT_EQ(error_of("simplefin_claim_token", token_args(token)), protection::kCredentialsLocked);
    EXPECT_EQ(request_count(), 0u);

    session_key->set("correct horse");
    call_ok("simplefin_claim_token", token_args(token));
    EXPECT_TRUE(stored_url().starts_with("ENC:"));
    EXPECT_EQ(stored_url().find(kFeedPassword), std::string::npos);
    EXPECT_EQ(call_ok("get_simplefin_connection")["access_url"], "configured");
    auto bank = bank_account();
    mapping("ACT-1", bank);
    EXPECT_EQ(call_ok("simplefin_sync")["transactions_imported"], 2);

    // A run without the password never sends the stored form.
    peer().clear();
    session_key->set(std::nullopt);
    EXPECT_EQ(error_of("simplefin_sync"), protection::kCredentialsLocked);
    EXPECT_EQ(error_of("simplefin_get_accounts"), protection::kCredentialsLocked);
    EXPECT_EQ(request_count(), 0u);
}

TEST_F(SimplefinCommands, MappingsAreKeptAsThePageAsks) {
    auto checking = bank_account("Checking");
    auto savings = bank_account("Savings");
    auto first = mapping("ACT-1", checking);
    ASSERT_GT(first, 0);
    EXPECT_EQ(error_of("create_simplefin_mapping", R"({"mapping":{"simplefin_account_id":"ACT-1","bank_account_id":)" +
                                                       std::to_string(savings) + R"(,"is_active":true}})"),
              "Database error: UNIQUE constraint failed: simplefin_account_mappings.simplefin_account_id");
    EXPECT_EQ(error_of("create_simplefin_mapping", R"({"mapping":{"simplefin_account_id":"X","bank_account_id":1}})"),
              "invalid args `mapping` for command `create_simplefin_mapping`: missing field `is_active`");
    EXPECT_EQ(error_of("create_simplefin_mapping",
                       R"({"mapping":{"simplefin_account_id":"X","bank_account_id":999,"is_active":true}})"),
              "Not found: Bank account 999 not found");
    EXPECT_EQ(error_of("update_simplefin_mapping",
                       R"({"mapping":{"simplefin_account_id":"ACT-1","bank_account_id":1,"is_active":true}})"),
              "Validation error: Mapping ID required");
    // The positional form, and no currency: stored as none, not "USD".
    auto unnamed = call_ok("create_simplefin_mapping", R"({"mapping":[null,"ACT-0",)" + std::to_string(savings) +
                                                           R"(,null,null,null,true,null,null,null,null]})");
    EXPECT_TRUE(unnamed.is_number());

    // Re-pointed and switched off; the feed account stays.
    call_ok("update_simplefin_mapping", json::Value{{"mapping",
                                                     {{"id", first},
                                                      {"simplefin_account_id", "MOVED"},
                                                      {"bank_account_id", savings},
                                                      {"simplefin_account_name", "Renamed"},
                                                      {"simplefin_currency", "EUR"},
                                                      {"is_active", false}}}}
                                            .dump());
    EXPECT_EQ(call_ok("update_simplefin_mapping",
                      R"({"mapping":{"id":999,"simplefin_account_id":"Z","bank_account_id":1,"is_active":true}})"),
              json::Value());
    EXPECT_EQ(call_ok("delete_simplefin_mapping", R"({"id":999})"), json::Value());

    auto listed = call_ok("get_simplefin_mappings");
    ASSERT_EQ(listed.size(), 2u);
    // The unnamed one first; every key present.
    EXPECT_EQ(listed[0]["simplefin_account_id"], "ACT-0");
    EXPECT_TRUE(listed[0]["simplefin_currency"].is_null());
    EXPECT_EQ(listed[0]["bank_account_name"], "Savings");
    EXPECT_EQ(listed[0].size(), 11u);
    EXPECT_EQ(listed[1]["simplefin_account_id"], "ACT-1");
    EXPECT_EQ(listed[1]["simplefin_account_name"], "Renamed");
    EXPECT_EQ(listed[1]["simplefin_currency"], "EUR");
    EXPECT_EQ(listed[1]["bank_account_id"], savings);
    EXPECT_EQ(listed[1]["is_active"], false);
    EXPECT_FALSE(listed[1]["updated_at"].is_null());

    call_ok("delete_simplefin_mapping", json::Value{{"id", listed[0]["id"]}}.dump());
    EXPECT_EQ(call_ok("get_simplefin_mappings").size(), 1u);

    // Disconnecting forgets the URL and every mapping, not the last sync.
    connect();
    exec("UPDATE simplefin_connection SET last_synced_at = '2026-01-02 03:04:05'");
    call_ok("simplefin_disconnect");
    auto c = call_ok("get_simplefin_connection");
    EXPECT_EQ(c["access_url"], "");
    EXPECT_EQ(c["is_active"], false);
    EXPECT_EQ(c["last_synced_at"], "2026-01-02 03:04:05");
    EXPECT_TRUE(call_ok("get_simplefin_mappings").empty());
}

}  // namespace
