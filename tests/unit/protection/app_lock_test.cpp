/*
 * Checks the password lock by calling the application's commands by name with JSON arguments and
 * comparing their replies and error texts. An open session stays open until lock_app or restart(),
 * and after a restart the stored auth_settings row decides whether the books are locked. The tests
 * therefore change that row with exec(), usually restart, and then see which commands are refused.
 * get_auth_status and unlock_app must answer even while locked, since they are the way back in.
 */
#include "services/protection/auth_service.hpp"
#include "unit/protection/protection_test_support.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace corvanta;

namespace {

using AppLock = test::ProtectedBooks;

// Without a password is_authenticated is true while is_enabled is false, so being authenticated
// does not imply that a password exists.
TEST_F(AppLock, NewBooksAreOpenAndHaveNothingToUnlock) {
    auto s = call_ok("get_auth_status");
    EXPECT_EQ(s.dump(), R"({"hint":null,"is_authenticated":true,"is_enabled":false})");
    EXPECT_EQ(call_error("unlock_app", R"({"password":"abcd"})"),
              "Business rule violation: Password protection is not enabled");
    // Locking without a password locks nothing.
    call_ok("lock_app");
    EXPECT_EQ(call_ok("get_auth_status")["is_authenticated"], true);
    // An ordinary command going through proves the open state in practice, beyond what the status
    // reports.
    call_ok("get_company_settings");
}

TEST_F(AppLock, ARestartLocksEveryCommandButStatusAndUnlock) {
    // Three characters are one too few; the four of abcd below are the shortest accepted.
    EXPECT_EQ(call_error("enable_app_password", R"({"password":"abc"})"),
              "Validation error: Password must be at least 4 characters");
    call_ok("enable_app_password", R"({"password":"abcd","hint":"four letters"})");
    // Setting a password does not lock the running session.
    EXPECT_EQ(call_ok("get_auth_status").dump(),
              R"({"hint":"four letters","is_authenticated":true,"is_enabled":true})");

    restart();
    // The hint can be read while locked, when it is needed.
    EXPECT_EQ(call_ok("get_auth_status").dump(),
              R"({"hint":"four letters","is_authenticated":false,"is_enabled":true})");
    // Refused before the arguments are read: a call without its keys gets
    // the lock's text, not the missing key's.
    for (const char* name : {"get_company_settings", "update_company_settings", "lock_app", "enable_app_password",
                             "disable_app_password", "get_encryption_status", "encrypt_value"})
        EXPECT_EQ(call_error(name), "Application is locked") << name;
    // A wrong password is a normal reply of false, not an error, and leaves the lock closed.
    EXPECT_EQ(call_ok("unlock_app", R"({"password":"abce"})"), false);
    EXPECT_EQ(call_error("get_company_settings"), "Application is locked");
    EXPECT_EQ(call_ok("unlock_app", R"({"password":"abcd"})"), true);
    call_ok("get_company_settings");

    call_ok("lock_app");
    EXPECT_EQ(call_error("get_company_settings"), "Application is locked");
    EXPECT_EQ(call_ok("get_auth_status")["is_authenticated"], false);
}

TEST_F(AppLock, ChangeChecksTheOldPasswordFirstAndDisableClearsTheRow) {
    call_ok("enable_app_password", R"({"password":"first","hint":"h"})");
    // The new password is too short as well, so this text shows that the old one is checked first.
    EXPECT_EQ(call_error("change_app_password", R"({"oldPassword":"wrong","newPassword":"x"})"),
              "Validation error: Incorrect password");
    EXPECT_EQ(call_error("change_app_password", R"({"oldPassword":"first","newPassword":"xyz"})"),
              "Validation error: Password must be at least 4 characters");
    call_ok("change_app_password", R"({"oldPassword":"first","newPassword":"second"})");
    EXPECT_EQ(value("SELECT hint FROM auth_settings"), "NULL") << "a change without a hint removes it";

    restart();
    EXPECT_EQ(call_ok("unlock_app", R"({"password":"first"})"), false);
    // Even the right password cannot switch protection off while locked; unlock_app has to come
    // first.
    EXPECT_EQ(call_error("disable_app_password", R"({"password":"second"})"), "Application is locked");
    EXPECT_EQ(call_ok("unlock_app", R"({"password":"second"})"), true);
    // An unlocked session is not enough: disabling asks for the current password again.
    EXPECT_EQ(call_error("disable_app_password", R"({"password":"first"})"), "Validation error: Incorrect password");
    call_ok("disable_app_password", R"({"password":"second"})");
    // The row is reset and not deleted, because a missing row counts as locked after a restart.
    EXPECT_EQ(rows("SELECT is_enabled, password_hash, hint FROM auth_settings"),
              (test::TextRows{{"0", "NULL", "NULL"}}));
    restart();
    EXPECT_EQ(call_ok("get_auth_status").dump(), R"({"hint":null,"is_authenticated":true,"is_enabled":false})");
    call_ok("get_company_settings");
}

TEST_F(AppLock, OnlyOneCountsAsEnabledAndAnUnreadableRowCountsAsLocked) {
    call_ok("enable_app_password", R"({"password":"abcd"})");
    // A readable number other than 1 means protection is off.
    exec("UPDATE auth_settings SET is_enabled = 2");
    restart();
    EXPECT_EQ(call_ok("get_auth_status")["is_enabled"], false);
    call_ok("get_company_settings");

    // Text where a number belongs, and then no row at all: neither says that protection is off, so
    // neither may open the books.
    for (const char* damage : {"UPDATE auth_settings SET is_enabled = 'yes'", "DELETE FROM auth_settings"}) {
        exec(damage);
        restart();
        EXPECT_EQ(call_error("get_company_settings"), "Application is locked") << damage;
        EXPECT_EQ(call_ok("get_auth_status")["is_authenticated"], false) << damage;
    }
    // Locked, so the unlock does not say there is nothing to unlock.
    EXPECT_EQ(call_error("unlock_app", R"({"password":"abcd"})"),
              "Password settings are unreadable: restore a backup of the company file");
}

TEST_F(AppLock, BrokenHashIsAParseErrorNotAWrongPassword) {
    call_ok("enable_app_password", R"({"password":"abcd"})");
    // The first is no PHC string at all; the second has a valid header, but its salt and hash
    // contain characters outside the base64 alphabet.
    for (const char* hash : {"not a hash", "$argon2id$v=19$m=19456,t=2,p=1$!!$!!"}) {
        exec(std::string("UPDATE auth_settings SET password_hash = '") + hash + "'");
        EXPECT_TRUE(call_error("unlock_app", R"({"password":"abcd"})").starts_with("Hash parse error: ")) << hash;
    }
    // Enabled without a hash: locked, and no password can open it.
    exec("UPDATE auth_settings SET password_hash = ''");
    EXPECT_EQ(call_error("unlock_app", R"({"password":"abcd"})"),
              "Password settings are unreadable: restore a backup of the company file");
    // The empty hash is still stored, so this reply shows that the enabled flag is looked at
    // before the hash.
    exec("UPDATE auth_settings SET is_enabled = 0");
    EXPECT_EQ(call_error("unlock_app", R"({"password":"abcd"})"),
              "Business rule violation: Password protection is not enabled");
}

// The password's row absent is "not found"; a read of it that fails (the
// table gone under the open file) is the database's own error, not a
// missing row, whichever command reads it.
TEST_F(AppLock, AFailedReadOfThePasswordRowIsNotAMissingRow) {
    call_ok("enable_app_password", R"({"password":"abcd"})");
    // The passwords are right and the session is still open, so the failed read is the only reason
    // left for an error.
    const std::vector<std::pair<const char*, const char*>> reads{
        {"change_app_password", R"({"oldPassword":"abcd","newPassword":"efgh"})"},
        {"disable_app_password", R"({"password":"abcd"})"},
        {"unlock_app", R"({"password":"abcd"})"},
    };
    exec("ALTER TABLE auth_settings RENAME TO gone");
    for (const auto& [name, args] : reads)
        EXPECT_TRUE(call_error(name, args).starts_with("Database error: no such table: auth_settings"))
            << name << ": " << call_error(name, args);
    exec("ALTER TABLE gone RENAME TO auth_settings");
    EXPECT_EQ(call_ok("unlock_app", R"({"password":"abcd"})"), true) << "nothing was changed";

    // No restart follows, so the session stays unlocked and the commands get as far as looking for
    // the row.
    exec("DELETE FROM auth_settings");
    EXPECT_EQ(call_error("change_app_password", R"({"oldPassword":"abcd","newPassword":"efgh"})"),
              "Not found: Auth settings not found");
    EXPECT_EQ(call_error("disable_app_password", R"({"password":"abcd"})"), "Not found: Auth settings not found");
}

// The stored form is the standard PHC string: another Argon2 library
// accepts it for the right password only.
TEST_F(AppLock, PhcStringsVerifyInPythonsArgon2) {
    // The non-ASCII letter makes the two libraries agree on the bytes they hash, not just on plain
    // ASCII.
    call_ok("enable_app_password", R"({"password":"pässword"})");
    std::string phc = value("SELECT password_hash FROM auth_settings");
    EXPECT_TRUE(phc.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << phc;
    // The inner rfind finds the last dollar sign and the outer one the sign before it, leaving the
    // salt, a dollar sign and the hash.
    auto parts = phc.substr(phc.rfind('$', phc.rfind('$') - 1) + 1);
    // Base64 carries 6 bits a character: 128 bits need 22 and 256 bits need 43, plus 1 for the
    // separator.
    EXPECT_EQ(parts.size(), 22u + 1u + 43u) << "16-byte salt and 32-byte hash, unpadded";
    // verify raises an exception on a mismatch instead of returning False, hence the try block.
    const char* script = R"(
import sys
from argon2 import PasswordHasher, exceptions
ph = PasswordHasher()
print(ph.verify(sys.argv[1], sys.argv[2]))
try:
    ph.verify(sys.argv[1], sys.argv[2] + "x")
    print("wrong password accepted")
except exceptions.VerifyMismatchError:
    print("mismatch")
)";
    auto r = test::run_python(script, {phc, "pässword"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "True\nmismatch\n");

    // And a hash python made opens our lock.
    auto made = test::run_python(
        "import sys\nfrom argon2 import PasswordHasher\nprint(PasswordHasher().hash(sys.argv[1]), end='')",
        {"from python"});
    // Stops here on failure, because the output is stored as the hash below. PasswordHasher()
    // brings its own cost settings, so unlocking has to take them from the stored string.
    ASSERT_EQ(made.exit_code, 0) << made.out;
    exec("UPDATE auth_settings SET password_hash = '" + made.out + "'");
    EXPECT_EQ(call_ok("unlock_app", R"({"password":"from python"})"), true);
    EXPECT_EQ(call_ok("unlock_app", R"({"password":"from pythom"})"), false);
}

}  // namespace
