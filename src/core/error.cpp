/*
 * Builds the text a failed command answers with: the kind's prefix before the message, or the
 * message alone for a bare error.
 */
#include "core/error.hpp"

namespace corvanta {

std::string AppError::display() const {
    if (bare) return message;
    switch (kind) {
        case Kind::Database:
            return "Database error: " + message;
        case Kind::Validation:
            return "Validation error: " + message;
        case Kind::NotFound:
            return "Not found: " + message;
        case Kind::BusinessRule:
            return "Business rule violation: " + message;
        case Kind::Io:
            return "IO error: " + message;
        case Kind::Internal:
            return "Internal error: " + message;
    }
    // Reached only if the kind holds a value outside its enumerators, since every case above
    // returns.
    return message;
}

std::string format_app_error(const AppError& e) { return e.display(); }

}  // namespace corvanta
