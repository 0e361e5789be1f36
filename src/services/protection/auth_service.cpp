/*
 * Hashes and checks the application password and keeps the session's unlocked flag in step with
 * it. The hash, hint and enabled flag live in row 1 of auth_settings, while the flag in
 * AuthSession says whether the password was entered. Changing, disabling and unlocking all go
 * through verify_app_password, and its error kinds decide what unlock_app answers. An enabled flag
 * that cannot be read counts as enabled throughout.
 */
#include "services/protection/auth_service.hpp"

#include <argon2.h>
#include <fmt/format.h>
#include <openssl/rand.h>

#include <array>

namespace corvanta::protection {

namespace {

// These costs apply to new hashes only. Each PHC string carries its own, so changing them leaves
// stored passwords verifiable.
constexpr std::uint32_t kTimeCost = 2;
constexpr std::uint32_t kMemoryKiB = 19456;
constexpr std::uint32_t kLanes = 1;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

AppError other(std::string text) { return AppError::io(std::move(text)).as_bare(); }

// `is_enabled` of row 1, true exactly when it holds 1.
Result<bool> password_enabled(db::Database& db) {
    auto g = db.lock();
    return g->query_row("SELECT is_enabled FROM auth_settings WHERE id = 1",
                        [](const db::Row& r) { return r.flag(0); });
}

}  // namespace

Result<std::string> phc_hash(std::string_view password, std::string_view salt) {
    std::size_t len = argon2_encodedlen(kTimeCost, kMemoryKiB, kLanes, static_cast<std::uint32_t>(salt.size()),
                                        kHashBytes, Argon2_id);
    std::string out(len, '\0');
    int rc = argon2id_hash_encoded(kTimeCost, kMemoryKiB, kLanes, password.data(), password.size(), salt.data(),
                                   salt.size(), kHashBytes, out.data(), out.size());
    if (rc != ARGON2_OK) return fail(other(argon2_error_message(rc)));
    // argon2_encodedlen counts the terminating NUL, which must not end up in the stored text.
    out.resize(out.find('\0'));
    return out;
}

Result<std::string> hash_password(std::string_view password) {
    std::array<unsigned char, kSaltBytes> salt{};
    // RAND_bytes reports success only as 1; on anything else no hash is made, as the salt would
    // not be random.
    if (RAND_bytes(salt.data(), salt.size()) != 1) return fail(other("Hash error: no random bytes for the salt"));
    auto phc = phc_hash(password, std::string_view(reinterpret_cast<const char*>(salt.data()), salt.size()));
    if (!phc) return fail(other(fmt::format("Hash error: {}", phc.error().message)));
    return phc;
}

Result<bool> verify_phc(std::string_view phc, std::string_view password) {
    argon2_type type;
    // The closing $ is part of each prefix, so "$argon2id$" cannot match "$argon2i$" and the order
    // of the tests does not matter.
    if (phc.starts_with("$argon2id$")) type = Argon2_id;
    else if (phc.starts_with("$argon2i$")) type = Argon2_i;
    else if (phc.starts_with("$argon2d$")) type = Argon2_d;
    else return fail(other("Hash parse error: not an Argon2 PHC string"));
    // argon2_verify reads a NUL-terminated string, which a string_view does not promise.
    std::string encoded(phc);
    int rc = argon2_verify(encoded.c_str(), password.data(), password.size(), type);
    if (rc == ARGON2_OK) return true;
    // A text that cannot be decoded is an error, so a damaged hash is not mistaken for a wrong
    // password.
    if (rc == ARGON2_DECODING_FAIL || rc == ARGON2_INCORRECT_TYPE || rc == ARGON2_DECODING_LENGTH_FAIL)
        return fail(other(fmt::format("Hash parse error: {}", argon2_error_message(rc))));
    return false;
}

Status verify_app_password(db::Database& db, std::string_view password) {
    auto g = db.lock();
    // Only a missing row is not-found; a read that fails is its own error.
    auto hash = TRY(g->query_optional("SELECT password_hash FROM auth_settings WHERE id = 1",
                                      [](const db::Row& r) { return r.get<std::optional<std::string>>(0); }));
    // Two levels of optional: the outer one is empty when the row is missing, the inner one when
    // the hash is NULL. Both cases, and an empty hash, give NotFound, which unlock_app tells apart
    // from a wrong password.
    if (!hash) return fail(AppError::not_found("Auth settings not found"));
    if (!*hash || (*hash)->empty()) return fail(AppError::not_found("No password set"));
    if (!TRY(verify_phc(**hash, password))) return fail(AppError::validation("Incorrect password"));
    return {};
}

AuthStatus get_auth_status(db::Database& db, const AuthSession& session) {
    AuthStatus s;
    // password_enabled locks again while this guard is held, so the database lock must be
    // re-entrant within a thread.
    auto g = db.lock();
    auto enabled = password_enabled(db);
    // Read as the lock reads it: an unreadable row is a locked one.
    s.is_enabled = enabled.value_or(true);
    // With protection off the user counts as authenticated, whatever the session says.
    s.is_authenticated = !s.is_enabled || session.unlocked();
    if (enabled && *enabled) {
        auto hint = g->query_value<std::optional<std::string>>("SELECT hint FROM auth_settings WHERE id = 1");
        if (hint) s.hint = *hint;
    }
    return s;
}

Status enable_app_password(db::Database& db, AuthSession& session, std::string_view password,
                           const std::optional<std::string>& hint) {
    if (password.size() < 4) return fail(AppError::validation("Password must be at least 4 characters"));
    // Hashed before the lock is taken, so the slow Argon2 work does not hold up other users of the
    // database.
    std::string hash = TRY(hash_password(password));
    {
        auto g = db.lock();
        TRY(g->execute("UPDATE auth_settings SET password_hash = ?1, is_enabled = 1, hint = ?2, "
                       "updated_at = datetime('now') WHERE id = 1",
                       hash, hint));
    }
    // Reached only once the write has succeeded; the user who just set the password is not asked
    // for it at once.
    session.set_unlocked(true);
    return {};
}

Status change_app_password(db::Database& db, AuthSession& session, std::string_view old_password,
                           std::string_view new_password, const std::optional<std::string>& hint) {
    // The old password is checked first, so a wrong one is reported even when the new one is too
    // short.
    TRY(verify_app_password(db, old_password));
    if (new_password.size() < 4) return fail(AppError::validation("Password must be at least 4 characters"));
    std::string hash = TRY(hash_password(new_password));
    {
        auto g = db.lock();
        // is_enabled stays as it was, but the hint is replaced along with the password: calling
        // without one does not keep the old hint.
        TRY(g->execute("UPDATE auth_settings SET password_hash = ?1, hint = ?2, updated_at = datetime('now') "
                       "WHERE id = 1",
                       hash, hint));
    }
    session.set_unlocked(true);
    return {};
}

Status disable_app_password(db::Database& db, AuthSession& session, std::string_view password) {
    TRY(verify_app_password(db, password));
    {
        auto g = db.lock();
        // The hash is cleared too, so a later verify_app_password answers "No password set".
        TRY(g->execute("UPDATE auth_settings SET password_hash = NULL, is_enabled = 0, hint = NULL, "
                       "updated_at = datetime('now') WHERE id = 1"));
    }
    session.set_unlocked(true);
    return {};
}

Result<bool> unlock_app(db::Database& db, AuthSession& session, std::string_view password) {
    auto checked = verify_app_password(db, password);
    if (checked) {
        session.set_unlocked(true);
        return true;
    }
    // A wrong password is an ordinary answer, false, and leaves the session as it was.
    if (checked.error().kind == AppError::Kind::Validation) return false;
    // No usable hash was found, so the enabled flag decides: 1 with a NULL hash is reported as
    // unreadable settings, 0 as protection not enabled.
    if (checked.error().kind == AppError::Kind::NotFound) {
        // The lock keeps a row it cannot read as locked; saying protection is
        // off would contradict it and leave no way on.
        if (password_enabled(db).value_or(true))
            return fail(other("Password settings are unreadable: restore a backup of the company file"));
        return fail(AppError::business_rule("Password protection is not enabled"));
    }
    // What remains, such as a hash that does not parse or a failed read, goes to the caller
    // unchanged.
    return fail(checked.error());
}

void lock_app(AuthSession& session) { session.set_unlocked(false); }

Status ensure_unlocked(db::Database& db, const AuthSession& session) {
    // The flag first: once the password is entered no row need be read.
    if (!session.unlocked() && password_enabled(db).value_or(true))
        return fail(AppError::business_rule(std::string(kApplicationLocked)).as_bare());
    return {};
}

}  // namespace corvanta::protection
