#pragma once
// The application password: an Argon2id PHC string in `auth_settings`,
// whether it was entered in this run in `AuthSession`, and the lock that
// refuses every other command until it has been.
#include "core/error.hpp"
#include "core/states.hpp"
#include "db/connection.hpp"
#include "models/protection.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace corvanta::protection {

inline constexpr std::string_view kApplicationLocked = "Application is locked";

// The PHC string of Argon2id (v19, m=19456, t=2, p=1, 32-byte output) of
// `password` under `salt`; its error is the library's text, bare.
Result<std::string> phc_hash(std::string_view password, std::string_view salt);
// A PHC string of Argon2id (v19, m=19456, t=2, p=1, 16-byte random salt,
// 32-byte output); "Hash error: {}".
Result<std::string> hash_password(std::string_view password);
// Checks a password against a PHC string in constant time. Its errors:
// "Hash parse error: {}" (other kind) for a text that is no PHC string of
// Argon2; false for a wrong password.
Result<bool> verify_phc(std::string_view phc, std::string_view password);

// "Auth settings not found", "No password set" (not found), "Hash parse
// error: {}", "Incorrect password" (validation).
Status verify_app_password(db::Database& db, std::string_view password);

AuthStatus get_auth_status(db::Database& db, const AuthSession& session);
Status enable_app_password(db::Database& db, AuthSession& session, std::string_view password,
                           const std::optional<std::string>& hint);
Status change_app_password(db::Database& db, AuthSession& session, std::string_view old_password,
                           std::string_view new_password, const std::optional<std::string>& hint);
Status disable_app_password(db::Database& db, AuthSession& session, std::string_view password);
Result<bool> unlock_app(db::Database& db, AuthSession& session, std::string_view password);
void lock_app(AuthSession& session);

// Fails closed: a password row that cannot be read counts as a password
// set, so a damaged row never opens the books. Refusal: kApplicationLocked.
Status ensure_unlocked(db::Database& db, const AuthSession& session);

}  // namespace corvanta::protection
