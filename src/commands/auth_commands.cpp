// The application password and the lock in front of every other command.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/protection/auth_service.hpp"

namespace corvanta::commands {

// Registers the password commands and installs the gate that the dispatcher asks about a call.
// Both sides work on the same two shared states, Database and AuthSession: the commands hand them
// to the protection service, and the gate asks that service whether they count as unlocked.
void register_auth_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");
    const auto session = state<AuthSession>("session");

    t.add(command(
        "get_auth_status", Mode::Async,
        [](Database& d, AuthSession& s) -> Result<AuthStatus> { return protection::get_auth_status(d, s); }, db,
        session));
    t.add(command(
        "enable_app_password", Mode::Async,
        [](Database& d, AuthSession& s, std::string password, std::optional<std::string> hint) {
            return protection::enable_app_password(d, s, password, hint);
        },
        db, session, arg<std::string>("password"), opt_arg<std::string>("hint")));
    t.add(command(
        "change_app_password", Mode::Async,
        [](Database& d, AuthSession& s, std::string old_password, std::string new_password,
           std::optional<std::string> hint) {
            return protection::change_app_password(d, s, old_password, new_password, hint);
        },
        db, session, arg<std::string>("oldPassword"), arg<std::string>("newPassword"), opt_arg<std::string>("hint")));
    t.add(command(
        "disable_app_password", Mode::Async,
        [](Database& d, AuthSession& s, std::string password) {
            return protection::disable_app_password(d, s, password);
        },
        db, session, arg<std::string>("password")));
    t.add(command(
        "unlock_app", Mode::Async,
        [](Database& d, AuthSession& s, std::string password) { return protection::unlock_app(d, s, password); }, db,
        session, arg<std::string>("password")));
    t.add(command(
        "lock_app", Mode::Async,
        [](AuthSession& s) -> Status {
            // The service call gives nothing to pass on, so the handler answers with an empty
            // success itself.
            protection::lock_app(s);
            return {};
        },
        session));
}

// The gate answers with no value to let a call through, or with the text of the refusal.
void install_lock_gate(Dispatcher& d) {
    d.set_gate([](const CallRequest& req) -> std::optional<std::string> {
        // These two skip the check, since a locked program must still be able to show its state
        // and take the password. The names must stay equal to those registered above; renaming
        // unlock_app in one place only would leave no way to unlock.
        if (req.command == "get_auth_status" || req.command == "unlock_app") return std::nullopt;
        // A request without states gives two null pointers here, which the test below turns into a
        // refusal.
        auto db = req.states ? req.states->get<db::Database>() : nullptr;
        auto session = req.states ? req.states->get<AuthSession>() : nullptr;
        // Without the states nothing can show the password was entered.
        if (!db || !session) return std::string(protection::kApplicationLocked);
        if (auto open = protection::ensure_unlocked(*db, *session); !open) return open.error().display();
        return std::nullopt;
    });
}

}  // namespace corvanta::commands
