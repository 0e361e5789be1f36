/*
 * Turns credential text into a prefixed, base64-coded AES-256-GCM ciphertext and back, under a key
 * derived with Argon2id from the session password and the salt in the database. encrypt_credential
 * and decrypt_credential decide whether a text needs work at all, fetch the session password and
 * put one "locked" message in place of any deeper error. The password functions below them read
 * the salt, derive a fresh key for each call and run the cipher. No key is kept between calls, so
 * a ciphertext opens only while the password and stored salt are those it was made with.
 */
#include "services/protection/credential_service.hpp"

#include "core/base64.hpp"
#include "core/utf8.hpp"

#include <argon2.h>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace corvanta::protection {

namespace {

// The nonce and tag sizes fix where the parts of a payload lie, so encryption and decryption must
// agree on them.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// Payloads do not record these costs. Changing one yields a different key from the same password
// and salt, and existing ciphertexts no longer open.
constexpr std::uint32_t kArgonTimeCost = 2;
constexpr std::uint32_t kArgonMemoryKiB = 19456;
constexpr std::uint32_t kArgonLanes = 1;

AppError credential_refusal(std::string text) { return AppError::validation(std::move(text)).as_bare(); }

// Takes the oldest queued OpenSSL error and clears the rest, so a later failure does not report a
// stale one. A call can fail with nothing queued, hence the fallback text.
std::string openssl_error() {
    unsigned long code = ERR_get_error();
    if (code == 0) return "the cipher refused the input";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Key material does not outlive its use.
struct WipedKey {
    EncryptionKey key;
    ~WipedKey() { OPENSSL_cleanse(key.data(), key.size()); }
};

// Locks for itself; encrypt_with_password and decrypt_with_password already hold the lock when
// they call it, so db.lock() must be re-entrant within a thread.
Result<std::string> stored_salt(db::Database& db) {
    auto g = db.lock();
    auto salt = g->query_value<std::string>("SELECT key_salt FROM encryption_settings WHERE id = 1");
    if (!salt) return fail(credential_refusal(fmt::format("Failed to get salt: {}", salt.error().message)));
    return salt;
}

// A stored ciphertext's bytes; the fault of a text that is no base64 is
// worded for the stored form.
Result<std::string> ciphertext_bytes(std::string_view text) {
    auto raw = base64::decode(text);
    if (!raw) return fail(credential_refusal(fmt::format("Invalid ciphertext format: {}", raw.error())));
    return std::move(*raw);
}

}  // namespace

bool is_encrypted(std::string_view text) { return text.starts_with(kEncryptedPrefix); }

// A missing row or a failed read gives default settings instead of an error. key_set asks only
// whether key_hash is non-null; the hash itself is not compared with anything.
EncryptionSettings get_encryption_settings(db::Database& db) {
    auto g = db.lock();
    auto row = g->query_row("SELECT encryption_enabled, algorithm, key_hash FROM encryption_settings WHERE id = 1",
                            [](const db::Row& r) -> Result<EncryptionSettings> {
                                EncryptionSettings s;
                                s.enabled = TRY(r.boolean(0));
                                s.algorithm = TRY(r.get<std::string>(1));
                                s.key_set = TRY(r.get<std::optional<std::string>>(2)).has_value();
                                return s;
                            });
    return row ? *row : EncryptionSettings{};
}

std::optional<std::string> get_session_password(const SessionKey& key) { return key.get(); }

// The salt goes in as its stored text, not base64-decoded. The local key is wiped on return but
// the caller gets a copy, which it must wipe in turn, as the WipedKey in both callers does.
Result<EncryptionKey> derive_encryption_key(std::string_view password, std::string_view salt) {
    WipedKey k;
    int rc = argon2id_hash_raw(kArgonTimeCost, kArgonMemoryKiB, kArgonLanes, password.data(), password.size(),
                               salt.data(), salt.size(), k.key.data(), k.key.size());
    if (rc != ARGON2_OK)
        return fail(credential_refusal(fmt::format("Failed to derive key: {}", argon2_error_message(rc))));
    return k.key;
}

Result<std::string> encrypt_with_password(db::Database& db, std::string_view password, std::string_view plaintext) {
    // Held throughout, so the salt cannot change under the derivation.
    auto g = db.lock();
    std::string salt = TRY(stored_salt(db));
    WipedKey k{TRY(derive_encryption_key(password, salt))};
    // OpenSSL takes lengths as int; leaving room for nonce and tag keeps the whole payload within
    // that range too.
    if (plaintext.size() > static_cast<std::size_t>(INT_MAX) - kNonceBytes - kTagBytes)
        return fail(credential_refusal("Encryption failed: the text is too long"));

    // Layout is nonce, ciphertext, tag. GCM adds no padding, so a 5-byte text gives 12 + 5 + 16 =
    // 33 bytes, which base64 turns into 44 characters.
    std::string out(kNonceBytes + plaintext.size() + kTagBytes, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    // The key is the same for every text under one password and salt, so each call needs a new
    // nonce: repeating one under the same key breaks GCM.
    if (RAND_bytes(bytes, kNonceBytes) != 1)
        return fail(credential_refusal(fmt::format("Encryption failed: {}", openssl_error())));
    CipherContext c;
    int len = 0, tail = 0;
    // The order matters: the cipher is chosen first, then the nonce length, then key and nonce are
    // set. The tag exists only after the final step. The first failure skips the rest.
    bool ok =
        c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, k.key.data(), bytes) == 1 &&
        EVP_EncryptUpdate(c.ctx, bytes + kNonceBytes, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(c.ctx, bytes + kNonceBytes + len, &tail) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes + kNonceBytes + plaintext.size()) == 1;
    if (!ok) return fail(credential_refusal(fmt::format("Encryption failed: {}", openssl_error())));
    return base64::encode(out);
}

Result<std::string> decrypt_with_password(db::Database& db, std::string_view password, std::string_view payload) {
    auto g = db.lock();
    std::string salt = TRY(stored_salt(db));
    WipedKey k{TRY(derive_encryption_key(password, salt))};
    std::string raw = TRY(ciphertext_bytes(payload));
    if (raw.size() < kNonceBytes) return fail(credential_refusal("Invalid ciphertext: too short"));
    const AppError refused = credential_refusal("Decryption failed - invalid password or corrupted data");
    // Between 12 and 27 bytes there is a nonce but no room for a full tag, so the answer is the
    // same as for a wrong password. Exactly 28 bytes is valid and holds an empty text.
    if (raw.size() < kNonceBytes + kTagBytes) return fail(refused);

    auto* bytes = reinterpret_cast<unsigned char*>(raw.data());
    // For 33 raw bytes n is 5: the ciphertext starts at offset 12 and the tag at 17.
    std::size_t n = raw.size() - kNonceBytes - kTagBytes;
    std::string plain(n, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherContext c;
    int len = 0, tail = 0;
    // DecryptUpdate writes plaintext before anything is verified. Only the final step compares the
    // tag, so the tag has to be set before it and the output is not to be used until it succeeds.
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, k.key.data(), bytes) == 1 &&
              EVP_DecryptUpdate(c.ctx, out, &len, bytes + kNonceBytes, static_cast<int>(n)) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes + kNonceBytes + n) == 1 &&
              EVP_DecryptFinal_ex(c.ctx, out + len, &tail) == 1;
    if (!ok) {
        // Nothing of an unverified text leaves this function.
        OPENSSL_cleanse(plain.data(), plain.size());
        ERR_clear_error();
        return fail(refused);
    }
    // A matching tag proves the bytes are those encrypted, not that they are UTF-8, since
    // encryption does not check this.
    if (auto bad = utf8::first_invalid(plain)) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return fail(credential_refusal(
            fmt::format("Invalid UTF-8 in decrypted data: invalid byte sequence of {} bytes at offset {}", bad->length,
                        bad->index)));
    }
    return plain;
}

// Text that already carries the prefix is returned unchanged, so encrypting twice does not nest.
// With encryption off or no key set the text also passes through as it is; the password is
// required only after those checks.
Result<std::string> encrypt_credential(db::Database& db, const SessionKey& key, std::string_view text) {
    if (text.empty() || is_encrypted(text)) return std::string(text);
    auto settings = get_encryption_settings(db);
    if (!settings.enabled || !settings.key_set) return std::string(text);
    auto password = get_session_password(key);
    if (!password) return fail(credential_refusal(std::string(kCredentialsLocked)));
    auto payload = encrypt_with_password(db, *password, text);
    if (!payload) return fail(credential_refusal(std::string(kCredentialsLocked)));
    return std::string(kEncryptedPrefix) + *payload;
}

// The settings are not consulted: the prefix alone decides, so values encrypted earlier can still
// be read after encryption is turned off, given the password.
Result<std::string> decrypt_credential(db::Database& db, const SessionKey& key, std::string_view stored) {
    if (stored.empty() || !is_encrypted(stored)) return std::string(stored);
    auto password = get_session_password(key);
    if (!password) return fail(credential_refusal(std::string(kCredentialsLocked)));
    auto plain = decrypt_with_password(db, *password, stored.substr(kEncryptedPrefix.size()));
    if (!plain) return fail(credential_refusal(std::string(kCredentialsLocked)));
    return plain;
}

// 16 random bytes become 22 characters without padding.
Result<std::string> generate_salt() {
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1)
        return fail(credential_refusal(fmt::format("Failed to generate salt: {}", openssl_error())));
    return base64::encode_unpadded(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

}  // namespace corvanta::protection
