#pragma once
// The one error type of the back end. Errors are values: every fallible
// function returns Result<T>; TRY unwraps or returns the error. A Result
// must be looked at: to drop one on purpose, cast it to void and say why.
#include <expected>
#include <string>
#include <utility>

namespace corvanta {

struct AppError {
    // What went wrong, whatever the text says. The kind is chosen by the
    // cause, never for how the text should read (the bare flag decides
    // that), by one rule:
    // - Validation: the request itself is at fault, and the user mends it
    //   by changing what was typed or sent: a field missing, malformed or
    //   out of range, an amount the books' figures refuse (a payment above
    //   the balance due), an outside file that does not read.
    // - BusinessRule: a well-formed request that a rule of the books refuses
    //   in the state they are in, whatever was typed: deleting a record
    //   other rows still name, editing or paying a void document, converting
    //   or billing twice, acting on a document or run whose status does not
    //   allow it.
    // - NotFound: the row the request names is missing.
    // - Database: the engine failed; its own message and code.
    // - Io: files, child programs and the network.
    // - Internal: the program's own invariant broke (a row stored without
    //   its id, a built-in file that does not read): nothing the user did,
    //   or can mend.
    enum class Kind { Database, Validation, NotFound, BusinessRule, Io, Internal };
    Kind kind;
    std::string message;
    // The engine's extended result code behind a database error (0 when
    // the engine reported none), for code that must tell causes apart
    // without reading the message. Never shown.
    int db_code = 0;
    // Shown as the message alone, without the kind's prefix: for a failure
    // the operation words completely itself.
    bool bare = false;

    static AppError database(std::string m, int db_code = 0) { return {Kind::Database, std::move(m), db_code}; }
    static AppError validation(std::string m) { return {Kind::Validation, std::move(m)}; }
    static AppError not_found(std::string m) { return {Kind::NotFound, std::move(m)}; }
    static AppError business_rule(std::string m) { return {Kind::BusinessRule, std::move(m)}; }
    static AppError io(std::string m) { return {Kind::Io, std::move(m)}; }
    static AppError internal(std::string m) { return {Kind::Internal, std::move(m)}; }

    // The same error, shown bare.
    AppError as_bare() && {
        bare = true;
        return std::move(*this);
    }
    AppError as_bare() const& { return AppError(*this).as_bare(); }

    // What the page receives when a command fails.
    std::string display() const;
    // Equal when shown alike: the cause's code is detail, checked on its
    // own where it matters.
    bool operator==(const AppError& o) const { return kind == o.kind && message == o.message && bare == o.bare; }
};

std::string format_app_error(const AppError& e);

// A value or the error that stopped it. Never dropped unread: a failure
// nobody looks at is lost. std::expected itself, under a name that can
// carry the attribute (an alias cannot); every constructor is its own.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, AppError> {
public:
    using std::expected<T, AppError>::expected;
};
using Status = Result<void>;

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected(std::move(e)); }

}  // namespace corvanta

// Unwraps a Result<T> into its value, or returns its error from the
// enclosing function; works for Result<void> too. Uses a GNU statement
// expression (g++ and clang).
#define CORVANTA_CONCAT_(a, b) a##b
#define CORVANTA_CONCAT(a, b) CORVANTA_CONCAT_(a, b)
#define TRY(expr)                                                                         \
    ({                                                                                    \
        auto&& CORVANTA_CONCAT(try_r_, __LINE__) = (expr);                                \
        if (!CORVANTA_CONCAT(try_r_, __LINE__))                                           \
            return std::unexpected(std::move(CORVANTA_CONCAT(try_r_, __LINE__)).error()); \
        std::move(CORVANTA_CONCAT(try_r_, __LINE__)).value();                             \
    })
