#pragma once
// The one operation that puts mail on the wire: one message to one
// recipient over SMTP (libcurl), in the configured mode: "ssl" TLS from the
// first byte, "none" plain, anything else plain upgraded with a required
// STARTTLS. Certificates and host names are always verified. Every error is
// of the validation kind; nothing is kept between calls.
#include "core/error.hpp"
#include "models/email.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::email {

struct OutgoingMail {
    std::string to_address;
    std::optional<std::string> to_name;
    std::string subject;
    std::string body_html;
    std::optional<std::string> body_text;  // none: a fixed sentence
    std::optional<std::vector<std::uint8_t>> attachment;  // sent as application/pdf
    std::optional<std::string> attachment_name;
};

// `settings` holds the password in clear.
Status send_email(const EmailSettings& settings, const OutgoingMail& mail);

// An RFC 5322 mailbox: a display name with the address in angle brackets,
// or a bare address; the reason when it is none.
struct Mailbox {
    std::optional<std::string> name;
    std::string address;
};
Result<Mailbox> parse_mailbox(std::string_view text);

}  // namespace corvanta::email
