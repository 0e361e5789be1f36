// Field encryption of the stored credentials.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/protection/credential_service.hpp"
#include "services/protection/encryption_service.hpp"

namespace corvanta::commands {

// Status, enabling, verifying, changing and disabling act on the stored encryption state, while
// the two value commands encrypt or decrypt a single text under a given password. The first group,
// apart from status, also receives the session key by reference, so the service can update the key
// that other commands use.
void register_encryption_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");
    const auto key = state<SessionKey>("sessionKey");
    const auto password = arg<std::string>("password");

    t.add(command(
        "get_encryption_status", Mode::Async,
        [](Database& d) -> Result<EncryptionStatus> { return protection::get_encryption_status(d); }, db));
    t.add(command(
        "enable_encryption", Mode::Async,
        [](Database& d, SessionKey& k, std::string p) { return protection::enable_encryption(d, k, p); }, db, key,
        password));
    t.add(command(
        "verify_encryption_password", Mode::Async,
        [](Database& d, SessionKey& k, std::string p) -> Result<bool> {
            // An error from the service leaves at this line, so the caller sees either true or an
            // error and does not get false for a wrong password.
            TRY(protection::verify_encryption_password(d, k, p));
            return true;
        },
        db, key, password));
    // Both passwords are plain strings, so the compiler would accept them reversed: the current
    // one must stay first in the lambda and in the descriptors.
    t.add(command(
        "change_encryption_password", Mode::Async,
        [](Database& d, SessionKey& k, std::string current, std::string next) {
            return protection::change_encryption_password(d, k, current, next);
        },
        db, key, arg<std::string>("currentPassword"), arg<std::string>("newPassword")));
    t.add(command(
        "disable_encryption", Mode::Async,
        [](Database& d, SessionKey& k, std::string p) { return protection::disable_encryption(d, k, p); }, db, key,
        password));
    // Works from the password in the request and does not touch the session key.
    t.add(command(
        "encrypt_value", Mode::Async,
        [](Database& d, std::string p, std::string plaintext) {
            return protection::encrypt_with_password(d, p, plaintext);
        },
        db, password, arg<std::string>("plaintext")));
    t.add(command(
        "decrypt_value", Mode::Async,
        [](Database& d, std::string p, std::string ciphertext) {
            return protection::decrypt_with_password(d, p, ciphertext);
        },
        db, password, arg<std::string>("ciphertext")));
}

}  // namespace corvanta::commands
