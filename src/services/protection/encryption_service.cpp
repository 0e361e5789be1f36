#include "services/protection/encryption_service.hpp"

#include "core/base64.hpp"
#include "db/transaction.hpp"
#include "services/protection/auth_service.hpp"
#include "services/protection/credential_service.hpp"

#include <fmt/format.h>

#include <vector>

namespace corvanta::protection {

namespace {

AppError encryption_refusal(std::string text) { return AppError::validation(std::move(text)).as_bare(); }

// A fresh salt text and the PHC string of `password` under its 16 bytes.
struct SaltAndHash {
    std::string salt;
    std::string hash;
};

Result<SaltAndHash> salt_and_hash(std::string_view password) {
    SaltAndHash out;
    out.salt = TRY(generate_salt());
    // The salt text is unpadded base64 of 16 bytes; the hash takes those bytes.
    auto raw = base64::decode(out.salt + "==");
    if (!raw) return fail(encryption_refusal(fmt::format("Invalid ciphertext format: {}", raw.error())));
    std::string phc = TRY(phc_hash(password, *raw));
    out.hash = std::move(phc);
    return out;
}

// One stored credential, read in the rewrite's transaction.
struct StoredCredential {
    const CredentialColumn* where;
    std::string value;
};

Result<std::vector<StoredCredential>> read_credentials(db::Connection& c) {
    std::vector<StoredCredential> out;
    for (const auto& col : kCredentialColumns) {
        // Names from the fixed list above only.
        auto value = TRY(c.query_optional(fmt::format("SELECT {} FROM {} WHERE id = 1", col.column, col.table),
                                          [](const db::Row& r) { return r.get<std::optional<std::string>>(0); }));
        if (value && *value && !(*value)->empty()) out.push_back({&col, std::move(**value)});
    }
    return out;
}

Status write_credential(db::Connection& c, const CredentialColumn& col, std::string_view value) {
    TRY(c.execute(fmt::format("UPDATE {} SET {} = ?1 WHERE id = 1", col.table, col.column), value));
    return {};
}

// Every plain credential into "ENC:" form under the stored salt.
Status encrypt_all(db::Database& db, db::Connection& c, std::string_view password,
                   const std::vector<StoredCredential>& values) {
    for (const auto& v : values) {
        if (is_encrypted(v.value)) continue;
        std::string payload = TRY(encrypt_with_password(db, password, v.value));
        TRY(write_credential(c, *v.where, std::string(kEncryptedPrefix) + payload));
    }
    return {};
}

// Every "ENC:" credential opened under the stored salt; one that does not
// open fails the whole rewrite, so none is left unreadable.
Result<std::vector<StoredCredential>> decrypt_all(db::Database& db, std::string_view password,
                                                  std::vector<StoredCredential> values) {
    for (auto& v : values) {
        if (!is_encrypted(v.value)) continue;
        auto plain = decrypt_with_password(db, password, std::string_view(v.value).substr(kEncryptedPrefix.size()));
        if (!plain)
            return fail(encryption_refusal(
                fmt::format("the stored {} does not decrypt: {}", v.where->column, plain.error().message)));
        v.value = std::move(*plain);
    }
    return values;
}

Status write_all(db::Connection& c, const std::vector<StoredCredential>& values) {
    for (const auto& v : values) TRY(write_credential(c, *v.where, v.value));
    return {};
}

// Runs `body` in a transaction; its failure (or the commit's) becomes
// `wording` filled with the failure's text.
// The values replaced are secrets: their old bytes are zeroed where they
// stood in the file, and the log that still holds the old pages is folded
// in and emptied, so neither the file nor its log keeps them.
template <typename F>
Status rewrite(db::Connection& c, std::string_view wording, F&& body) {
    (void)c.execute_batch("PRAGMA secure_delete = ON");  // refused: the rewrite still runs
    auto done = db::with_transaction(c, std::forward<F>(body));
    (void)c.execute_batch("PRAGMA secure_delete = OFF");
    if (!done) return fail(encryption_refusal(fmt::format(fmt::runtime(wording), done.error().message)));
    (void)c.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");  // a reader in the way: the next checkpoint does it
    return {};
}

}  // namespace

EncryptionStatus get_encryption_status(db::Database& db) {
    auto s = get_encryption_settings(db);
    return {s.enabled, s.algorithm, s.key_set};
}

Status verify_encryption_hash(db::Database& db, std::string_view password) {
    auto g = db.lock();
    auto hash = g->query_value<std::optional<std::string>>("SELECT key_hash FROM encryption_settings WHERE id = 1");
    if (!hash) return fail(encryption_refusal(fmt::format("Failed to get stored hash: {}", hash.error().message)));
    if (!*hash) return fail(encryption_refusal("Encryption not enabled"));
    auto ok = verify_phc(**hash, password);
    if (!ok) {
        std::string why = ok.error().message;
        if (why.starts_with("Hash parse error: ")) why.erase(0, 18);
        return fail(encryption_refusal(fmt::format("Failed to parse stored hash: {}", why)));
    }
    if (!*ok) return fail(encryption_refusal("Invalid password"));
    return {};
}

Status enable_encryption(db::Database& db, SessionKey& key, std::string_view password) {
    if (password.size() < 8) return fail(encryption_refusal("Password must be at least 8 characters"));
    {
        auto g = db.lock();
        auto made = salt_and_hash(password);
        if (!made) return fail(encryption_refusal(fmt::format("Failed to hash password: {}", made.error().message)));
        bool already = false;
        auto done = rewrite(g.connection(), "Failed to update encryption settings: {}", [&]() -> Status {
            // A second salt would strand every value encrypted under the first:
            // the write itself is the check, so another program enabling it at
            // the same moment finds it on.
            auto changed = TRY(g->execute(
                "UPDATE encryption_settings SET encryption_enabled = 1, key_salt = ?1, key_hash = ?2, "
                "updated_at = datetime('now') WHERE id = 1 AND (encryption_enabled IS NULL OR encryption_enabled = 0)",
                made->salt, made->hash));
            if (changed == 0) {
                already = true;
                return fail(encryption_refusal("Encryption is already enabled"));
            }
            auto values = TRY(read_credentials(g.connection()));
            return encrypt_all(db, g.connection(), password, values);
        });
        if (already) return fail(encryption_refusal("Encryption is already enabled"));
        TRY(std::move(done));
    }
    key.set(std::string(password));
    return {};
}

Status verify_encryption_password(db::Database& db, SessionKey& key, std::string_view password) {
    TRY(verify_encryption_hash(db, password));
    key.set(std::string(password));
    return {};
}

Status change_encryption_password(db::Database& db, SessionKey& key, std::string_view current_password,
                                  std::string_view new_password) {
    {
        auto g = db.lock();
        TRY(verify_encryption_hash(db, current_password));
        if (new_password.size() < 8) return fail(encryption_refusal("New password must be at least 8 characters"));
        auto made = salt_and_hash(new_password);
        if (!made)
            return fail(encryption_refusal(fmt::format("Failed to hash new password: {}", made.error().message)));
        // Every value opened under the old salt, then sealed under the new
        // one, with the new salt and hash: one commit or none.
        TRY(rewrite(g.connection(), "Failed to update password: {}", [&]() -> Status {
            auto values = TRY(decrypt_all(db, current_password, TRY(read_credentials(g.connection()))));
            TRY(g->execute("UPDATE encryption_settings SET key_salt = ?1, key_hash = ?2, updated_at = datetime('now') "
                           "WHERE id = 1",
                           made->salt, made->hash));
            std::vector<StoredCredential> sealed;
            for (auto& v : values) {
                std::string payload = TRY(encrypt_with_password(db, new_password, v.value));
                sealed.push_back({v.where, std::string(kEncryptedPrefix) + payload});
            }
            return write_all(g.connection(), sealed);
        }));
    }
    key.set(std::string(new_password));
    return {};
}

Status disable_encryption(db::Database& db, SessionKey& key, std::string_view password) {
    {
        auto g = db.lock();
        TRY(verify_encryption_hash(db, password));
        TRY(rewrite(g.connection(), "Failed to disable encryption: {}", [&]() -> Status {
            auto values = TRY(decrypt_all(db, password, TRY(read_credentials(g.connection()))));
            TRY(write_all(g.connection(), values));
            TRY(g->execute("UPDATE encryption_settings SET encryption_enabled = 0, key_salt = NULL, key_hash = NULL, "
                           "updated_at = datetime('now') WHERE id = 1"));
            return Status{};
        }));
    }
    key.set(std::nullopt);
    return {};
}

}  // namespace corvanta::protection
