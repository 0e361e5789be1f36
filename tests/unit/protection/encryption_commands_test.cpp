/*
 * Drives the encryption commands end to end on a company file: enable, verify, change, disable,
 * and sealing a single value. Credentials are planted as plain text by SQL, a command is called,
 * and the rows are then read directly and opened with the password the session holds. The settings
 * row (switch, salt, hash), the stored credentials and the session's password have to move
 * together, so the failure tests compare them before and after. Further tests cover a Python peer,
 * traces left on disk, and two enables racing on one file.
 */
#include "services/protection/credential_service.hpp"
#include "unit/protection/protection_test_support.hpp"

#include "services/company/company_file.hpp"
#include "services/protection/encryption_service.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace corvanta;

namespace {

// Adds to the shared fixture the means to plant, list and open the credentials, so a test can tell
// what is stored from what the session can read.
class FieldEncryption : public test::ProtectedBooks {
protected:
    // The four stored credentials, as their subsystems leave them.
    void store_plain_credentials() {
        // Written by SQL so that no service seals them on the way in. The webhook secret is left
        // empty on purpose, to cover the value that must not be encrypted.
        exec("UPDATE email_settings SET smtp_password = 'smtp-secret' WHERE id = 1;"
             "UPDATE payment_settings SET stripe_secret_key = 'sk_live_1', stripe_webhook_secret = '' WHERE id = 1;"
             "UPDATE simplefin_connection SET access_url = 'https://user:pw@bridge.example/simplefin' WHERE id = 1;");
    }
    // Gives a single row whose columns the tests use by position: 0 the SMTP password, 1 the
    // Stripe key, 2 the webhook secret, 3 the access URL.
    test::TextRows credentials() {
        return rows("SELECT (SELECT smtp_password FROM email_settings), (SELECT stripe_secret_key FROM "
                    "payment_settings), (SELECT stripe_webhook_secret FROM payment_settings), (SELECT access_url FROM "
                    "simplefin_connection)");
    }
    // Columns are the switch, the salt and the hash. An SQL null comes back as the text "NULL",
    // which is what the tests expect while encryption is off.
    test::TextRows settings_row() {
        return rows("SELECT encryption_enabled, key_salt, key_hash FROM encryption_settings");
    }
    // Opens a value with the password the running session holds, not one passed in, so it also
    // shows whether the session is unlocked. A refusal is returned as text, so it can be compared
    // too.
    std::string read_back(const std::string& stored) {
        auto r = protection::decrypt_credential(*db, *states->get<SessionKey>(), stored);
        return r ? *r : "(refused: " + r.error().message + ")";
    }
};

TEST_F(FieldEncryption, EnableEncryptsTheStoredCredentialsUnderANewSalt) {
    EXPECT_EQ(call_ok("get_encryption_status").dump(),
              R"({"algorithm":"aes-256-gcm","enabled":false,"key_set":false})");
    store_plain_credentials();
    // Seven characters, one short of the limit; the eight used below are accepted. The row is
    // checked afterwards to show that the refusal came before any salt was stored.
    EXPECT_EQ(call_error("enable_encryption", R"({"password":"1234567"})"), "Password must be at least 8 characters");
    EXPECT_EQ(settings_row(), (test::TextRows{{"0", "NULL", "NULL"}}));

    call_ok("enable_encryption", R"({"password":"12345678"})");
    EXPECT_EQ(call_ok("get_encryption_status").dump(), R"({"algorithm":"aes-256-gcm","enabled":true,"key_set":true})");
    auto row = settings_row()[0];
    EXPECT_EQ(row[0], "1");
    EXPECT_EQ(row[1].size(), 22u);
    // The hash must carry the very salt kept in key_salt. After the salt comes the hash itself,
    // which differs from run to run and so is not compared.
    EXPECT_TRUE(row[2].starts_with("$argon2id$v=19$m=19456,t=2,p=1$" + row[1] + "$")) << row[2];
    auto stored = credentials()[0];
    EXPECT_TRUE(stored[0].starts_with("ENC:"));
    EXPECT_TRUE(stored[1].starts_with("ENC:"));
    EXPECT_EQ(stored[2], "") << "an empty credential stays empty";
    EXPECT_EQ(read_back(stored[0]), "smtp-secret");
    EXPECT_EQ(read_back(stored[3]), "https://user:pw@bridge.example/simplefin");

    // A second salt would strand every value: refused, nothing changes.
    EXPECT_EQ(call_error("enable_encryption", R"({"password":"another password"})"), "Encryption is already enabled");
    EXPECT_EQ(settings_row()[0], row);
    EXPECT_EQ(credentials()[0], stored);
}

TEST_F(FieldEncryption, PasswordChecksRefuseWhileOffAndCheckTheCurrentPasswordFirst) {
    // The new password "x" is too short as well, yet the reply is that encryption is off: that
    // check comes before any look at the passwords.
    for (auto [name, args] : {std::pair{"verify_encryption_password", R"({"password":"12345678"})"},
                              {"change_encryption_password", R"({"currentPassword":"12345678","newPassword":"x"})"},
                              {"disable_encryption", R"({"password":"12345678"})"}})
        EXPECT_EQ(call_error(name, args), "Encryption not enabled") << name;
    // This command does not ask whether encryption is on. It goes straight for the salt, and so
    // fails with a different message.
    EXPECT_TRUE(
        call_error("encrypt_value", R"({"password":"12345678","plaintext":"x"})").starts_with("Failed to get salt: "));

    call_ok("enable_encryption", R"({"password":"12345678"})");
    // Both passwords are bad here, and the answer is about the current one. Only with that right
    // does the next call reach the length check.
    EXPECT_EQ(call_error("change_encryption_password", R"({"currentPassword":"wrong","newPassword":"x"})"),
              "Invalid password");
    EXPECT_EQ(call_error("change_encryption_password", R"({"currentPassword":"12345678","newPassword":"1234567"})"),
              "New password must be at least 8 characters");
    EXPECT_EQ(call_error("verify_encryption_password", R"({"password":"wrong"})"), "Invalid password");
    // A hash that cannot be parsed is reported as such, not as a wrong password.
    exec("UPDATE encryption_settings SET key_hash = 'garbage'");
    EXPECT_TRUE(call_error("verify_encryption_password", R"({"password":"12345678"})")
                    .starts_with("Failed to parse stored hash: "));
}

TEST_F(FieldEncryption, ChangeReencryptsEveryValueUnderTheNewSalt) {
    store_plain_credentials();
    call_ok("enable_encryption", R"({"password":"old password"})");
    auto before = settings_row()[0];
    call_ok("change_encryption_password", R"({"currentPassword":"old password","newPassword":"new password"})");
    auto after = settings_row()[0];
    // A new salt means a new key, so values sealed under the old one have to be resealed in the
    // same change or they could no longer be opened.
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[1].size(), 22u);
    EXPECT_EQ(call_ok("verify_encryption_password", R"({"password":"new password"})"), true);
    EXPECT_EQ(call_error("verify_encryption_password", R"({"password":"old password"})"), "Invalid password");

    // A later run that gives the new password reads every value.
    restart();
    auto stored = credentials()[0];
    // The password lives only in the session, so after a restart the values stay sealed until it
    // is given again.
    EXPECT_EQ(read_back(stored[0]), std::string("(refused: ") + std::string(protection::kCredentialsLocked) + ")");
    // More than a check: on success it leaves the password in the session, and that is what lets
    // the reads below work.
    call_ok("verify_encryption_password", R"({"password":"new password"})");
    EXPECT_EQ(read_back(stored[0]), "smtp-secret");
    EXPECT_EQ(read_back(stored[1]), "sk_live_1");
    EXPECT_EQ(read_back(stored[3]), "https://user:pw@bridge.example/simplefin");
}

TEST_F(FieldEncryption, DisableMakesEveryCredentialPlainAndForgetsThePassword) {
    store_plain_credentials();
    call_ok("enable_encryption", R"({"password":"12345678"})");
    auto encrypted = credentials();
    // A wrong password must leave the sealed values as they are; they are compared with the copy
    // taken just before.
    EXPECT_EQ(call_error("disable_encryption", R"({"password":"87654321"})"), "Invalid password");
    EXPECT_EQ(credentials(), encrypted);
    call_ok("disable_encryption", R"({"password":"12345678"})");
    // Salt and hash are cleared along with the switch, so a later enable starts from a row like
    // that of a new file.
    EXPECT_EQ(settings_row(), (test::TextRows{{"0", "NULL", "NULL"}}));
    EXPECT_EQ(credentials(),
              (test::TextRows{{"smtp-secret", "sk_live_1", "", "https://user:pw@bridge.example/simplefin"}}));
    EXPECT_FALSE(states->get<SessionKey>()->get().has_value());
}

// A value that no longer opens under the current password is never left
// behind: the change and the switch-off refuse, and nothing moves.
TEST_F(FieldEncryption, AValueThatDoesNotDecryptFailsChangeAndDisable) {
    store_plain_credentials();
    call_ok("enable_encryption", R"({"password":"12345678"})");
    // It has the "ENC:" mark, so it is taken for a sealed value and has to be opened, but no key
    // in this test made it. The other credentials still open, and the comparisons below show that
    // they too are left alone.
    exec("UPDATE payment_settings SET stripe_secret_key = 'ENC:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA'");
    auto stored = credentials();
    auto row = settings_row();
    EXPECT_TRUE(call_error("change_encryption_password", R"({"currentPassword":"12345678","newPassword":"abcdefgh"})")
                    .starts_with("Failed to update password: "));
    EXPECT_TRUE(
        call_error("disable_encryption", R"({"password":"12345678"})").starts_with("Failed to disable encryption: "));
    EXPECT_EQ(credentials(), stored);
    EXPECT_EQ(settings_row(), row);
}

// A failure on the last credential's write rolls back the whole rewrite.
TEST_F(FieldEncryption, AFailureMidRewriteChangesNothing) {
    store_plain_credentials();
    // In SQLite, RAISE(ABORT) undoes only the statement that fired it and leaves the transaction
    // open. The credentials written earlier are restored only if the command itself rolls back,
    // which is what this test proves.
    exec("CREATE TRIGGER refuse_url BEFORE UPDATE OF access_url ON simplefin_connection "
         "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    auto plain = credentials();
    EXPECT_EQ(call_error("enable_encryption", R"({"password":"12345678"})"),
              "Failed to update encryption settings: injected failure");
    EXPECT_EQ(settings_row(), (test::TextRows{{"0", "NULL", "NULL"}}));
    EXPECT_EQ(credentials(), plain);
    // The session must not keep a password for encryption that was never switched on.
    EXPECT_FALSE(states->get<SessionKey>()->get().has_value());

    // The trigger has to be out of the way for enable to succeed. It is then put back so that
    // change and disable meet the same failure from an encrypted start.
    exec("DROP TRIGGER refuse_url");
    call_ok("enable_encryption", R"({"password":"12345678"})");
    exec("CREATE TRIGGER refuse_url BEFORE UPDATE OF access_url ON simplefin_connection "
         "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    auto encrypted = credentials();
    auto row = settings_row();
    EXPECT_EQ(call_error("change_encryption_password", R"({"currentPassword":"12345678","newPassword":"abcdefgh"})"),
              "Failed to update password: injected failure");
    EXPECT_EQ(call_error("disable_encryption", R"({"password":"12345678"})"),
              "Failed to disable encryption: injected failure");
    EXPECT_EQ(credentials(), encrypted);
    EXPECT_EQ(settings_row(), row);
    // The old password still being accepted shows that the hash was rolled back along with the
    // values.
    EXPECT_EQ(call_ok("verify_encryption_password", R"({"password":"12345678"})"), true);
}

TEST_F(FieldEncryption, EncryptAndDecryptValueUseTheGivenPassword) {
    call_ok("enable_encryption", R"({"password":"12345678"})");
    // The payload is bare base64 without the "ENC:" mark of stored credentials, which is why
    // adding the mark below makes it a format error.
    auto payload = call_ok("encrypt_value", R"({"password":"12345678","plaintext":"hello"})").get<std::string>();
    EXPECT_EQ(call_ok("decrypt_value", R"({"password":"12345678","ciphertext":")" + payload + R"("})"), "hello");
    // The session holds the right password at this point, yet the call fails: the password in the
    // arguments is the one used.
    EXPECT_EQ(call_error("decrypt_value", R"({"password":"other pw","ciphertext":")" + payload + R"("})"),
              "Decryption failed - invalid password or corrupted data");
    EXPECT_TRUE(call_error("decrypt_value", R"({"password":"12345678","ciphertext":"ENC:)" + payload + R"("})")
                    .starts_with("Invalid ciphertext format: "));
}

// Another implementation of the same form: python's Argon2 and AES-GCM open
// our stored values, and we open theirs.
TEST_F(FieldEncryption, APythonPeerOpensOurValuesAndWeOpenItsValues) {
    exec("UPDATE email_settings SET smtp_password = 'päss wörd 東京' WHERE id = 1");
    call_ok("enable_encryption", R"({"password":"peer password"})");
    std::string salt = settings_row()[0][1];
    std::string stored = credentials()[0][0];
    // Spells out the stored form: after the four-character mark comes base64 of a 12-byte nonce,
    // then the ciphertext with its tag. The key is Argon2id over the salt's text as it stands in
    // the row; a peer that decoded the salt first would get a different key. Changing any of these
    // parameters would make values already stored unreadable.
    const char* script = R"(
import base64, os, sys
from argon2.low_level import hash_secret_raw, Type
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
password, salt, stored = sys.argv[1], sys.argv[2], sys.argv[3]
key = hash_secret_raw(password.encode(), salt.encode(), time_cost=2, memory_cost=19456, parallelism=1,
                      hash_len=32, type=Type.ID, version=19)
raw = base64.b64decode(stored[4:], validate=True)
print(AESGCM(key).decrypt(raw[:12], raw[12:], None).decode())
nonce = os.urandom(12)
print("ENC:" + base64.b64encode(nonce + AESGCM(key).encrypt(nonce, "from python €".encode(), None)).decode())
)";
    auto r = test::run_python(script, {"peer password", salt, stored});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The script prints two lines: our value opened, then its own sealed value. The first newline
    // splits them, and the one that print adds at the end is removed before the value is opened.
    auto newline = r.out.find('\n');
    EXPECT_EQ(r.out.substr(0, newline), "päss wörd 東京");
    std::string theirs = r.out.substr(newline + 1);
    theirs.pop_back();
    EXPECT_EQ(read_back(theirs), "from python €");
}

// The value a rewrite replaces must be gone from the file and its log, not
// only from the row.
TEST_F(FieldEncryption, NoOldSecretStaysInTheFileOrItsLog) {
    // Searches the raw bytes of the database and its write-ahead log, because SQLite can leave
    // replaced content in free space or old log frames after the row has changed. A log that does
    // not exist reads as empty.
    auto holds = [&](const std::string& secret) {
        for (const char* tail : {"", "-wal"}) {
            std::ifstream in(dir.file(std::string("accounting.db") + tail), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.find(secret) != std::string::npos) return true;
        }
        return false;
    };
    exec("UPDATE email_settings SET smtp_password = 'clear-smtp-secret-1' WHERE id = 1");
    // Confirms that the search finds a secret that is there; without this, the later checks could
    // pass for the wrong reason.
    ASSERT_TRUE(holds("clear-smtp-secret-1"));
    call_ok("enable_encryption", R"({"password":"first password"})");
    EXPECT_FALSE(holds("clear-smtp-secret-1")) << "after enable";
    // The old sealed text counts as a secret too: anyone who knew the former password could still
    // open a copy left in the file. The plain text is not searched for after disable, since it is
    // then rightly back in the row.
    std::string sealed = credentials()[0][0];
    call_ok("change_encryption_password", R"({"currentPassword":"first password","newPassword":"second password"})");
    EXPECT_FALSE(holds(sealed)) << "after change";
    sealed = credentials()[0][0];
    call_ok("disable_encryption", R"({"password":"second password"})");
    EXPECT_FALSE(holds(sealed)) << "after disable";
    EXPECT_EQ(credentials()[0][0], "clear-smtp-secret-1");
}

// Two programs enabling at once on one file: one wins, the other is told it
// is on, and the stored value opens with the winner's password.
TEST_F(FieldEncryption, TwoEnablesAtOnceLeaveOneSaltThatOpensTheValues) {
    store_plain_credentials();
    // A second connection with its own session key plays the other program, so the two meet only
    // in the file.
    auto other = company::open_company_file(dir.file("accounting.db"));
    ASSERT_TRUE(other) << other.error().message;
    SessionKey other_key;
    // Each status is written by one thread and read only after both are joined, so they need no
    // lock.
    Status mine, theirs;
    std::thread a([&] { mine = protection::enable_encryption(*db, *states->get<SessionKey>(), "password one"); });
    std::thread b([&] { theirs = protection::enable_encryption(**other, other_key, "password two"); });
    a.join();
    b.join();
    // Exactly one must succeed: two successes would mean one salt had replaced the other, and two
    // failures that neither got through.
    ASSERT_NE(mine.has_value(), theirs.has_value())
        << (mine ? "" : mine.error().message) << " / " << (theirs ? "" : theirs.error().message);
    EXPECT_EQ((mine ? theirs : mine).error().message, "Encryption is already enabled");
    // The salt is read from the row, so this opens only if the salt left there is the winner's.
    // The first four characters are cut off because this function takes the payload without its
    // "ENC:" mark.
    auto opened =
        protection::decrypt_with_password(*db, mine ? "password one" : "password two", credentials()[0][0].substr(4));
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(*opened, "smtp-secret");
}

}  // namespace
