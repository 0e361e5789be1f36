#pragma once
// The one operation that puts mail on the wire: one message to one
// recipient over SMTP (libcurl), in the configured mode: "ssl" TLS from the
// first byte, "none" plain, anything else plain upgraded with a required
// STARTTLS. Certificates and host names are always verified. Every error is
// of the validation kind; nothing is kept between calls.
#include "core/error.hpp"
#include "models/email.hpp"

#include <chrono>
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

// `settings` holds the password in clear. An address text (the
// recipient's, the sender's, the reply-to) with a control character is
// refused; a control character in a name, the subject or the file name
// goes out as a space.
Status send_email(const EmailSettings& settings, const OutgoingMail& mail);

// How long the client waits on each network operation (connecting, a
// reply to a command, a stalled transfer) before it gives up: 60 seconds.
// Tests shorten it.
void set_smtp_network_wait(std::chrono::seconds wait);
std::chrono::seconds smtp_network_wait();

// An RFC 5322 mailbox: a display name with the address in angle brackets,
// or a bare address; the reason when it is none.
struct Mailbox {
    std::optional<std::string> name;
    std::string address;
};
Result<Mailbox> parse_mailbox(std::string_view text);

}  // namespace corvanta::email
