#pragma once
// Stored credentials (the SMTP password, the payment keys, the bank feed's
// access URL) in their encrypted text form and back. The key comes from the
// field-encryption password, which is never stored: it lives for the run in
// `SessionKey`, and a per-file salt sits in the `encryption_settings` row.
//
// Form: "ENC:" + base64(nonce[12] || AES-256-GCM ciphertext || tag[16]),
// the key Argon2id(v19, m=19456, t=2, p=1, 32 bytes) of the password under
// the salt text's own bytes.
#include "core/error.hpp"
#include "core/states.hpp"
#include "db/connection.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::protection {

inline constexpr std::string_view kEncryptedPrefix = "ENC:";
// While encryption is on and the run has no password, a credential can be
// neither stored (it would stay in clear) nor used (it would go out as
// "ENC:…"): both are refused with this text, shown bare.
inline constexpr std::string_view kCredentialsLocked =
    "Encrypted credentials are locked: enter the encryption password under Data Encryption";

struct EncryptionSettings {
    bool enabled = false;
    std::string algorithm = "aes-256-gcm";
    bool key_set = false;
};

using EncryptionKey = std::array<unsigned char, 32>;

bool is_encrypted(std::string_view text);

// Row 1 of `encryption_settings`; an unreadable row reads as off.
EncryptionSettings get_encryption_settings(db::Database& db);
std::optional<std::string> get_session_password(const SessionKey& key);

// Errors of these three are shown bare, worded as the screens show them.
Result<EncryptionKey> derive_encryption_key(std::string_view password, std::string_view salt);
// The payload (no prefix) of `plaintext` under the stored salt.
Result<std::string> encrypt_with_password(db::Database& db, std::string_view password, std::string_view plaintext);
Result<std::string> decrypt_with_password(db::Database& db, std::string_view password, std::string_view payload);

// The text to store. Empty and "ENC:" texts pass unchanged; with
// encryption off the text is stored as it is; on, it is encrypted with the
// run's password, and refused (kCredentialsLocked) without one, so a
// credential is never left in clear once the user asked for encryption.
Result<std::string> encrypt_credential(db::Database& db, const SessionKey& key, std::string_view text);
// The credential to use. Plain texts pass unchanged; an "ENC:" text is
// decrypted with the run's password, and refused (kCredentialsLocked) when
// it cannot be, so nothing ever sends the stored form to a server.
Result<std::string> decrypt_credential(db::Database& db, const SessionKey& key, std::string_view stored);

// A fresh salt: 16 random bytes as 22 characters of unpadded base64.
Result<std::string> generate_salt();

}  // namespace corvanta::protection
