/*
 * Exercises sealing and opening of credentials against a company file copied from a template. The
 * on/off switch and the salt come from the encryption_settings row, the password from a SessionKey
 * or straight from the caller, and the two together give the key. The credential functions work on
 * values marked with "ENC:" and report one locked message when a value cannot be opened, while the
 * password functions work on bare base64 and say which step failed. Tests that need encryption on
 * must call switch_on first, as the copied file starts with it off.
 */
#include "services/protection/credential_service.hpp"
#include "core/base64.hpp"
#include "services/company/company_file.hpp"
#include "support/company_template.hpp"
#include "unit/db_test_support.hpp"

#include <gtest/gtest.h>

using namespace corvanta;
using namespace corvanta::protection;

namespace {

class Credentials : public ::testing::Test {
protected:
    void SetUp() override {
        test::copy_company_template(test::CompanyTemplate::opened, dir_.file("accounting.db"));
        auto opened = company::open_company_file(dir_.file("accounting.db"));
        ASSERT_TRUE(opened) << opened.error().message;
        db_ = *opened;
    }
    // Encryption on under a known salt, as enabling it leaves the row.
    void switch_on(const std::string& salt = "c2FsdHNhbHRzYWx0c2FsdA") {
        // Only the switch and the salt matter to the functions tested here. The stored hash
        // matches no real password, so a wrong password shows up when a value fails to open, not
        // by comparison with this row.
        auto g = db_->lock();
        ASSERT_TRUE(g->execute("UPDATE encryption_settings SET encryption_enabled = 1, key_salt = ?1, "
                               "key_hash = '$argon2id$v=19$m=19456,t=2,p=1$x$y' WHERE id = 1",
                               salt));
    }
    // A call that should have failed but did not gives a text with its result in it, so the
    // comparison fails and shows what came back instead of throwing.
    std::string error_of(const Result<std::string>& r) { return r ? "(no error: " + *r + ")" : r.error().display(); }

    // Declared before db_ so that it is destroyed after it: the folder object outlives the
    // fixture's hold on the database inside it.
    test::TempDir dir_;
    std::shared_ptr<db::Database> db_;
    SessionKey session_;
};

TEST_F(Credentials, PassUnchangedWhileEncryptionIsOff) {
    session_.set("a password");  // a password alone does not switch encryption on
    for (std::string text : {"", "secret"}) {
        EXPECT_EQ(encrypt_credential(*db_, session_, text).value(), text);
        // An empty SessionKey is enough here, because with encryption off no password is needed to
        // read a value.
        EXPECT_EQ(decrypt_credential(*db_, SessionKey{}, text).value(), text);
    }
    EXPECT_EQ(encrypt_credential(*db_, session_, "ENC:whatever").value(), "ENC:whatever");
    EXPECT_FALSE(get_encryption_settings(*db_).enabled);
    EXPECT_EQ(get_encryption_settings(*db_).algorithm, "aes-256-gcm");
}

TEST_F(Credentials, EncryptedWithTheRunsPasswordAndReadBack) {
    switch_on();
    session_.set("correct horse");
    auto first = encrypt_credential(*db_, session_, "abcdef").value();
    auto second = encrypt_credential(*db_, session_, "abcdef").value();
    // 12 nonce + 6 text + 16 tag = 34 bytes: 48 base64 characters.
    ASSERT_TRUE(first.starts_with("ENC:"));
    EXPECT_EQ(first.size(), 4u + 48u);
    EXPECT_NE(first, second) << "every encryption draws a fresh nonce";
    EXPECT_EQ(decrypt_credential(*db_, session_, first).value(), "abcdef");
    EXPECT_EQ(decrypt_credential(*db_, session_, second).value(), "abcdef");
    // A stored value sent back unchanged is stored unchanged.
    EXPECT_EQ(encrypt_credential(*db_, session_, first).value(), first);
    // Non-ASCII survives.
    auto name = encrypt_credential(*db_, session_, "Łódź 東京").value();
    EXPECT_EQ(decrypt_credential(*db_, session_, name).value(), "Łódź 東京");
}

TEST_F(Credentials, RefusedWhileLockedNeverStoredOrSentInTheWrongForm) {
    switch_on();
    session_.set("correct horse");
    auto stored = encrypt_credential(*db_, session_, "abcdef").value();
    const std::string locked(kCredentialsLocked);

    // Stands for a run in which no password has been given yet. New text and stored values are
    // both refused, but an empty text and an already sealed value still pass, as neither needs a
    // key.
    SessionKey fresh_run;
    EXPECT_EQ(error_of(encrypt_credential(*db_, fresh_run, "new secret")), locked);
    EXPECT_EQ(error_of(decrypt_credential(*db_, fresh_run, stored)), locked);
    EXPECT_EQ(encrypt_credential(*db_, fresh_run, "").value(), "");
    EXPECT_EQ(encrypt_credential(*db_, fresh_run, stored).value(), stored);

    SessionKey wrong;
    wrong.set("wrong horse");
    EXPECT_EQ(error_of(decrypt_credential(*db_, wrong, stored)), locked);
    std::string altered = stored;
    // Index 10 is character 6 after the four-character prefix, which falls in the nonce (12 bytes,
    // the first 16 characters). Swapping A and B always changes it and keeps the base64 valid, so
    // it is the authentication tag that fails, not the format.
    altered[10] = altered[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ(error_of(decrypt_credential(*db_, session_, altered)), locked);
}

TEST_F(Credentials, CipherRefusalsInOrder) {
    // Must run before switch_on, while the row still has no salt to derive a key from.
    EXPECT_TRUE(error_of(encrypt_with_password(*db_, "pw", "x")).starts_with("Failed to get salt: "));
    switch_on();
    auto payload = encrypt_with_password(*db_, "password1", "text").value();
    EXPECT_EQ(decrypt_with_password(*db_, "password1", payload).value(), "text");

    struct Case {
        std::string payload;
        std::string starts;
        // Defaults to the password the payload was made with, so only the last case, which names
        // another, tests a wrong one.
        std::string password = "password1";
    };
    // Format is checked before length, and length before the key's verdict. Sixteen bytes pass the
    // length check, but after the 12-byte nonce only 4 remain, less than a 16-byte tag, so opening
    // fails. "QQ==QQ==" has padding in the middle, and the R in "QR==" is 17, whose low four bits
    // should be zero.
    const Case cases[] = {
        {base64::encode(std::string(16, 'x')), "Decryption failed - invalid password or corrupted data"},
        {base64::encode("abc"), "Invalid ciphertext: too short"},
        {"abc", "Invalid ciphertext format: "},
        {"ENC:" + payload, "Invalid ciphertext format: "},
        {"QQ==QQ==", "Invalid ciphertext format: "},
        {"QR==", "Invalid ciphertext format: "},  // stray bits
        {payload, "Decryption failed - invalid password or corrupted data", "password2"},
    };
    for (const auto& c : cases) {
        auto got = error_of(decrypt_with_password(*db_, c.password, c.payload));
        EXPECT_TRUE(got.starts_with(c.starts)) << c.payload << " -> " << got;
    }
}

TEST_F(Credentials, KeysFollowPasswordAndSalt) {
    auto salt = generate_salt().value();
    // Sixteen bytes are 128 bits, which take 22 base64 characters of six bits each once the
    // padding is left off.
    EXPECT_EQ(salt.size(), 22u);
    EXPECT_EQ(salt.find('='), std::string::npos);
    EXPECT_NE(generate_salt().value(), salt);
    EXPECT_EQ(derive_encryption_key("pw12345678", salt).value(), derive_encryption_key("pw12345678", salt).value());
    EXPECT_NE(derive_encryption_key("pw12345678", salt).value(),
              derive_encryption_key("pw12345678", generate_salt().value()).value());
    // Argon2 accepts no salt shorter than 8 bytes, so an empty one is an error and never yields a
    // key.
    auto no_salt = derive_encryption_key("pw", "");
    ASSERT_FALSE(no_salt);
    EXPECT_TRUE(no_salt.error().display().starts_with("Failed to derive key: ")) << no_salt.error().display();

    // A value made under one salt does not open under the next.
    switch_on(salt);
    auto payload = encrypt_with_password(*db_, "pw12345678", "text").value();
    // Replaces the salt without resealing anything. The password is the same, so the failure below
    // comes from the salt alone.
    switch_on(generate_salt().value());
    EXPECT_EQ(error_of(decrypt_with_password(*db_, "pw12345678", payload)),
              "Decryption failed - invalid password or corrupted data");
}

}  // namespace
