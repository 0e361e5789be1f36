#pragma once
// Field-encryption settings: switching encryption on and off, checking and
// changing its password, and rewriting the four stored credentials so that
// none is ever left unreadable. Every error is shown bare.
#include "core/error.hpp"
#include "core/states.hpp"
#include "db/connection.hpp"
#include "models/protection.hpp"

#include <string>
#include <string_view>

namespace corvanta::protection {

EncryptionStatus get_encryption_status(db::Database& db);

// The password against `key_hash`: "Failed to get stored hash: {}",
// "Encryption not enabled", "Failed to parse stored hash: {}", "Invalid
// password".
Status verify_encryption_hash(db::Database& db, std::string_view password);

Status enable_encryption(db::Database& db, SessionKey& key, std::string_view password);
Status verify_encryption_password(db::Database& db, SessionKey& key, std::string_view password);
Status change_encryption_password(db::Database& db, SessionKey& key, std::string_view current_password,
                                  std::string_view new_password);
Status disable_encryption(db::Database& db, SessionKey& key, std::string_view password);

// The columns that hold credentials, as (table, column) of row 1.
struct CredentialColumn {
    std::string_view table;
    std::string_view column;
};
inline constexpr CredentialColumn kCredentialColumns[] = {
    {"email_settings", "smtp_password"},
    {"payment_settings", "stripe_secret_key"},
    {"payment_settings", "stripe_webhook_secret"},
    {"simplefin_connection", "access_url"},
};

}  // namespace corvanta::protection
