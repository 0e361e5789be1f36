/*
 * Checks and parses mail addresses and sends one message through libcurl. send_email tests the
 * settings first, joins each name and address into one text for parse_mailbox, then builds the
 * server URL, the headers and the MIME tree, and runs a single blocking transfer. While it runs,
 * on_trace passes the server's lines to a ServerReplies on the stack, and a failure is worded from
 * libcurl's own error plus the refusal kept there. The one state shared between calls is the
 * network wait, an atomic read once for each send.
 */
#include "services/email/smtp_mail.hpp"

#include "core/base64.hpp"
#include "services/common/validators.hpp"
#include "services/net/tls_trust.hpp"
#include "services/protection/credential_service.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <climits>
#include <ctime>
#include <memory>

namespace corvanta::email {

namespace {

// Stands in only when the mail carries no plain text at all; an empty body_text is still a value
// and goes out empty.
constexpr const char* kNoPlainBody = "Please view this email in an HTML-capable client.";
// Atomic because set_smtp_network_wait may run on another thread while a send reads it.
std::atomic<long long> g_network_wait_s{60};

AppError refused(std::string message) { return AppError::validation(std::move(message)); }

// Bytes from 0x80 up are accepted before isalnum is asked, so the process locale has no say in
// them.
bool is_atext(unsigned char c) {
    if (c >= 0x80) return true;  // internationalised addresses
    if (std::isalnum(c)) return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The part before the "@": dots may only stand singly between other characters, so ".a", "a." and
// "a..b" are refused. A quoted user part is refused too, as the quote is not among the accepted
// characters.
bool valid_user(std::string_view u) {
    if (u.empty() || u.front() == '.' || u.back() == '.' || u.find("..") != std::string_view::npos) return false;
    for (unsigned char c : u)
        if (c != '.' && !is_atext(c)) return false;
    return true;
}

bool valid_domain(std::string_view d) {
    if (d.size() > 2 && d.front() == '[' && d.back() == ']') {
        for (unsigned char c : d.substr(1, d.size() - 2))
            if (!(std::isxdigit(c) || c == '.' || c == ':')) return false;
        return true;
    }
    std::size_t start = 0;
    // The test is <= so that a trailing dot is noticed: for "example.com." the last round starts
    // at 12, the size of the text, finds an empty label and refuses the domain. An empty domain
    // fails the same way in its first round.
    while (start <= d.size()) {
        std::size_t dot = d.find('.', start);
        std::string_view label = d.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (unsigned char c : label)
            if (!(c >= 0x80 || std::isalnum(c) || c == '-')) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
}

// Returns a view into the argument, so the text behind it has to outlive the result.
std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, count as
// below 0x20 and be blanked by one_line.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A line break or other control character in a header text goes out as a
// space, never as a new header.
std::string one_line(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (is_control(c)) c = ' ';
    return out;
}

// An address text that holds a control character is no address: it would
// end the header it is put in.
Status header_safe(std::string_view address, std::string_view label) {
    if (common::has_control_char(address)) return fail(refused(fmt::format("{} is not a valid email address", label)));
    return {};
}

// A server's words as the user may see them: ASCII on one line.
std::string shown_text(std::string_view s) {
    std::string out = one_line(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return out;
}

// The server's last refusal ("550 No such user here"), kept from the
// client's trace of what came in; what went out (the login among it) is
// never looked at. The client closes with QUIT after a refusal, so the
// last reply of all is seldom the one that failed the send.
struct ServerReplies {
    std::string pending;  // the lines of a reply not yet ended
    std::string refusal;

    // Joins the lines of a reply under the code of its first line. A dash after the code means
    // more lines follow, a space or nothing ends the reply: "550-No such" and "550 user" become
    // "550 No such user". Only a finished reply starting with 4 or 5 replaces the refusal; a later
    // 2xx reply, such as the answer to QUIT, leaves it as it was.
    void take(std::string_view data) {
        while (!data.empty()) {
            const auto nl = data.find('\n');
            std::string_view line = data.substr(0, nl);
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
            if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                std::isdigit(static_cast<unsigned char>(line[1])) &&
                std::isdigit(static_cast<unsigned char>(line[2]))) {
                std::string_view text = line.size() > 4 ? line.substr(4) : std::string_view();
                if (pending.empty()) pending = std::string(line.substr(0, 3));
                // The size is tested before the append, so one long line can carry pending past
                // the limit; the cut to kMaxReply happens when the refusal is stored.
                if (!text.empty() && pending.size() < kMaxReply) pending += " " + shown_text(text);
                if (line.size() == 3 || line[3] == ' ') {
                    if (pending[0] == '4' || pending[0] == '5') refusal = pending.substr(0, kMaxReply);
                    pending.clear();
                }
            }
            if (nl == std::string_view::npos) break;
            data.remove_prefix(nl + 1);
        }
    }

    // The client's description with the text of the refusal it names by
    // its code ("RCPT failed: 550"); a description without words of the
    // client's own takes the last refusal whole.
    std::string explain(const std::string& why, bool client_words) const {
        if (refusal.empty()) return why;
        // With the refusal "550 No such user here", a description "RCPT failed: 550" becomes "RCPT
        // failed: 550 No such user here": the first three characters are skipped so that the code
        // is not shown twice.
        if (why.ends_with(": " + refusal.substr(0, 3))) return why + refusal.substr(3);
        // A client description that does not end in the refusal's code may be about something
        // else, a timeout for instance, so the refusal is not tied to it.
        return client_words ? why : why + ": " + refusal;
    }

    static constexpr std::size_t kMaxReply = 512;
};

// libcurl calls this for each piece of its trace, and user is the pointer given as
// CURLOPT_DEBUGDATA. The return value has to be 0.
int on_trace(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    if (type == CURLINFO_HEADER_IN) static_cast<ServerReplies*>(user)->take(std::string_view(data, size));
    return 0;
}

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// RFC 2047 encoded words of at most 75 characters, cut between characters.
std::string encoded_words(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        // 45 bytes make 60 base64 characters, and with the 12 of "=?utf-8?B?" and "?=" a word is
        // 72 long. If the cut would fall on the second byte of a two-byte character, the loop
        // below moves it back to 44 bytes so that each word decodes on its own.
        std::size_t n = std::min<std::size_t>(45, s.size() - i);
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) --n;
        if (n == 0) n = 1;
        if (!out.empty()) out += ' ';
        out += "=?utf-8?B?" + base64::encode(s.substr(i, n)) + "?=";
        i += n;
    }
    return out;
}

std::string header_text(std::string_view s) { return is_ascii(s) ? std::string(s) : encoded_words(s); }

// Writes the name in one of three forms. Non-ASCII is tested first because an encoded word must
// not stand inside quotes. A name with special characters, such as "Doe, Jane", is quoted, as its
// bare comma would otherwise read as the end of one address; other names go out as they are.
std::string mailbox_header(const Mailbox& m) {
    if (!m.name) return m.address;
    std::string name;
    if (!is_ascii(*m.name)) {
        name = encoded_words(*m.name);
    } else if (m.name->find_first_of("()<>[]:;@\\,.\"") != std::string::npos) {
        name = "\"";
        for (char c : *m.name) {
            if (c == '"' || c == '\\') name += '\\';
            name += c;
        }
        name += '"';
    } else {
        name = *m.name;
    }
    return name + " <" + m.address + ">";
}

// The day and month names are fixed English, which the header requires, so they are not taken from
// the locale. The time is read as UTC, which is what makes the constant +0000 true.
std::string date_header() {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    return fmt::format("Date: {}, {:02} {} {} {:02}:{:02}:{:02} +0000", days[tm.tm_wday], tm.tm_mday, months[tm.tm_mon],
                       tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The computer's name for the greeting; the address literal when it has none.
std::string ehlo_name() {
    // One byte longer than the longest name and zeroed. The terminator is set again after the call
    // because gethostname may cut a long name without ending it.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name) != 0 || !name[0]) return "[127.0.0.1]";
    name[HOST_NAME_MAX] = '\0';
    // The name becomes the path of the server URL in send_email, so a character outside letters,
    // digits, "-" and "." turns the whole name down in favour of the literal.
    for (const char* p = name; *p; ++p)
        if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.')) return "[127.0.0.1]";
    return name;
}

// The extended form of a header parameter: bytes outside the plain set are written as % and two
// hex digits, so "é.pdf" in UTF-8 gives utf-8''%C3%A9.pdf.
std::string rfc2231(std::string_view s) {
    std::string out = "utf-8''";
    for (unsigned char c : s) {
        if (std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos)
            out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

// These deleters serve the unique_ptrs in send_email, so that an early return releases a handle
// with the libcurl call that matches it.
struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeFree {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using List = std::unique_ptr<curl_slist, ListFree>;

void append(List& list, const std::string& line) {
    // The call returns the head of the list, which for a list with entries is the pointer already
    // held. It is therefore released before the reset, which would otherwise free the very list it
    // is to keep. On failure the result is null and the list stays unchanged.
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next) {
        (void)list.release();
        list.reset(next);
    }
}

// libcurl copies the body, so it need not outlive the call. Quoted-printable keeps UTF-8 bytes and
// long lines within what a mail server has to accept.
Status text_part(curl_mime* mime, const std::string& body, const char* type) {
    curl_mimepart* p = curl_mime_addpart(mime);
    if (!p || curl_mime_data(p, body.data(), body.size()) != CURLE_OK || curl_mime_type(p, type) != CURLE_OK ||
        curl_mime_encoder(p, "quoted-printable") != CURLE_OK)
        return fail(refused("Failed to build email: cannot add a text part"));
    return {};
}

}  // namespace

Result<Mailbox> parse_mailbox(std::string_view text) {
    std::string_view t = trim_ascii(text);
    if (t.empty()) return fail(refused("Invalid input"));
    Mailbox m;
    std::string_view address = t;
    const auto open = t.find('<');
    const auto close = t.find('>');
    if (open != std::string_view::npos || close != std::string_view::npos) {
        if (open == std::string_view::npos || close == std::string_view::npos || close != t.size() - 1 ||
            close < open || t.find('<', open + 1) != std::string_view::npos)
            return fail(refused("Unbalanced angle bracket"));
        std::string_view name = trim_ascii(t.substr(0, open));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        if (!name.empty()) m.name = std::string(name);
        address = trim_ascii(t.substr(open + 1, close - open - 1));
    }
    for (unsigned char c : address)
        if (c < 0x21 || c == 0x7F) return fail(refused("Invalid input"));
    if (m.name && common::has_control_char(*m.name)) return fail(refused("Invalid input"));
    const auto at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size())
        return fail(refused("Missing domain or user"));
    if (!valid_user(address.substr(0, at))) return fail(refused("Invalid email user"));
    if (!valid_domain(address.substr(at + 1))) return fail(refused("Invalid email domain"));
    m.address = std::string(address);
    return m;
}

Status send_email(const EmailSettings& s, const OutgoingMail& mail) {
    if (!s.smtp_host) return fail(refused("SMTP host not configured"));
    if (!s.smtp_username) return fail(refused("SMTP username not configured"));
    if (!s.smtp_password) return fail(refused("SMTP password not configured"));
    if (!s.from_email) return fail(refused("From email not configured"));
    // A stored form that slipped through undecrypted never goes out as the password.
    if (protection::is_encrypted(*s.smtp_password))
        return fail(AppError::validation(std::string(protection::kCredentialsLocked)).as_bare());
    // Stored or given before the settings' check refused such texts.
    TRY(header_safe(*s.from_email, "From email"));
    if (s.reply_to_email) TRY(header_safe(*s.reply_to_email, "Reply-to email"));
    TRY(header_safe(mail.to_address, "Recipient email"));

    // Name and address are joined and parsed again as one text. A name that holds an angle bracket
    // makes parse_mailbox fail, so it cannot put another address in front of the configured one.
    // Without a name, the address text may itself be a full "Name <address>" form.
    const std::string from_text =
        s.from_name ? fmt::format("{} <{}>", one_line(*s.from_name), *s.from_email) : *s.from_email;
    auto from = parse_mailbox(from_text);
    if (!from) return fail(refused("Invalid from address: " + from.error().message));
    const std::string to_text =
        mail.to_name ? fmt::format("{} <{}>", one_line(*mail.to_name), mail.to_address) : mail.to_address;
    auto to = parse_mailbox(to_text);
    if (!to) return fail(refused("Invalid to address: " + to.error().message));
    std::optional<Mailbox> reply_to;
    if (s.reply_to_email) {
        auto r = parse_mailbox(*s.reply_to_email);
        if (!r) return fail(refused("Invalid reply-to address: " + r.error().message));
        reply_to = std::move(*r);
    }

    net::init_curl();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return fail(refused("Failed to create SMTP transport: cannot start the mail client"));
    CURL* c = curl.get();

    // The server's address is put together by the URL parser, so a host
    // text can never bring a path, a user or another scheme with it.
    const bool implicit_tls = s.smtp_encryption == "ssl";
    const bool plain = s.smtp_encryption == "none";
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    const std::string port = std::to_string(static_cast<std::uint16_t>(s.smtp_port));
    // libcurl takes the path of an SMTP URL as the name it gives in its EHLO greeting.
    const std::string path = "/" + ehlo_name();
    if (!url || curl_url_set(url.get(), CURLUPART_SCHEME, implicit_tls ? "smtps" : "smtp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK)
        return fail(refused("Failed to create SMTP transport: cannot form the server address"));
    // Set apart from the other URL parts because the host is the user's own text: a bad one is
    // reported with the URL parser's reason and not as a general failure.
    if (auto rc = curl_url_set(url.get(), CURLUPART_HOST, s.smtp_host->c_str(), 0); rc != CURLUE_OK)
        return fail(refused(fmt::format("Failed to send email: {}", curl_url_strerror(rc))));

    if (!net::apply_tls_trust(c)) return fail(refused("Failed to create SMTP transport: TLS settings refused"));
    char error_text[CURL_ERROR_SIZE] = {};
    ServerReplies replies;
    const long wait = static_cast<long>(g_network_wait_s.load());
    const std::string mail_from = "<" + from->address + ">";
    // libcurl keeps only a pointer to this list, as it does for the headers and the MIME tree, so
    // they stay in this scope until the transfer has ended.
    List rcpt;
    append(rcpt, "<" + to->address + ">");
    List headers;
    append(headers, "From: " + mailbox_header(*from));
    append(headers, "To: " + mailbox_header(*to));
    append(headers, "Subject: " + header_text(one_line(mail.subject)));
    if (reply_to) append(headers, "Reply-To: " + mailbox_header(*reply_to));
    append(headers, date_header());
    append(headers, "MIME-Version: 1.0");

    std::unique_ptr<curl_mime, MimeFree> mime(curl_mime_init(c));
    if (!mime) return fail(refused("Failed to build email: cannot start the message"));
    const std::string plain_body = mail.body_text.value_or(kNoPlainBody);
    const bool attach = mail.attachment && mail.attachment_name;
    // Needs both the file and its name; with only one of them the mail goes out without an
    // attachment.
    if (attach) {
        // multipart/mixed: the alternative texts, then the PDF.
        curl_mime* alt = curl_mime_init(c);
        if (!alt) return fail(refused("Failed to build email: cannot start the message"));
        Status texts = text_part(alt, plain_body, "text/plain; charset=utf-8");
        if (texts) texts = text_part(alt, mail.body_html, "text/html; charset=utf-8");
        curl_mimepart* alt_part = curl_mime_addpart(mime.get());
        // Until curl_mime_subparts succeeds, alt belongs to this function and is freed by hand;
        // afterwards it belongs to the outer tree, and freeing it here would free it twice. An
        // error from text_part is passed on as it stands.
        if (!texts || !alt_part || curl_mime_subparts(alt_part, alt) != CURLE_OK) {
            curl_mime_free(alt);
            return texts ? fail(refused("Failed to build email: cannot nest the texts")) : texts;
        }
        if (curl_mime_type(alt_part, "multipart/alternative") != CURLE_OK)
            return fail(refused("Failed to build email: cannot nest the texts"));
        curl_mimepart* pdf = curl_mime_addpart(mime.get());
        const std::string name = one_line(*mail.attachment_name);
        bool ok = pdf &&
                  curl_mime_data(pdf, reinterpret_cast<const char*>(mail.attachment->data()),
                                 mail.attachment->size()) == CURLE_OK &&
                  curl_mime_type(pdf, "application/pdf") == CURLE_OK && curl_mime_encoder(pdf, "base64") == CURLE_OK;
        if (ok && is_ascii(name)) {
            ok = curl_mime_filename(pdf, name.c_str()) == CURLE_OK;
        } else if (ok) {
            // A non-ASCII name cannot go into the plain filename parameter, so the disposition
            // header is written by hand. The last argument, 1, gives the list to the MIME part,
            // which frees it.
            curl_slist* h =
                curl_slist_append(nullptr, ("Content-Disposition: attachment; filename*=" + rfc2231(name)).c_str());
            ok = h && curl_mime_headers(pdf, h, 1) == CURLE_OK;
        }
        if (!ok) return fail(refused("Failed to build email: cannot attach the file"));
    } else {
        TRY(text_part(mime.get(), plain_body, "text/plain; charset=utf-8"));
        TRY(text_part(mime.get(), mail.body_html, "text/html; charset=utf-8"));
        // Without a file the outermost MIME level holds the two texts itself, and this header
        // turns its type from mixed to alternative; libcurl adds the boundary. The HTML part comes
        // last because readers prefer the last form they can show.
        append(headers, "Content-Type: multipart/alternative");
    }

    // The chain stops at the first option refused, and nothing is sent then. NOSIGNAL keeps
    // timeouts from using signals, which threads would share. CURLUSESSL_ALL ends the session when
    // TLS cannot be had. The low-speed pair gives up after wait seconds below 1 byte per second.
    // VERBOSE has to be on, or libcurl would not call on_trace.
    bool set =
        curl_easy_setopt(c, CURLOPT_CURLU, url.get()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps") == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_USE_SSL,
                         plain ? static_cast<long>(CURLUSESSL_NONE) : static_cast<long>(CURLUSESSL_ALL)) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_USERNAME, s.smtp_username->c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_PASSWORD, s.smtp_password->c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN") == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_MAIL_FROM, mail_from.c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, wait) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, wait) == CURLE_OK &&
        // A server that stops answering a command (the greeting, DATA, the
        // end of the body) is not moving bytes the low-speed limit sees.
        curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, wait) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, on_trace) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, &replies) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L) == CURLE_OK;
    if (!set) return fail(refused("Failed to create SMTP transport: the mail client refused a setting"));

    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // Some failures leave the error buffer empty. The general text for the code is used then,
        // and explain adds the refusal in full.
        const bool client_words = error_text[0] != '\0';
        const std::string why = client_words ? std::string(error_text) : std::string(curl_easy_strerror(rc));
        return fail(refused("Failed to send email: " + replies.explain(why, client_words)));
    }
    return {};
}

// A send already under way keeps the wait it read at its start; the new value counts from the next
// one.
void set_smtp_network_wait(std::chrono::seconds wait) { g_network_wait_s = wait.count(); }

std::chrono::seconds smtp_network_wait() { return std::chrono::seconds(g_network_wait_s.load()); }

}  // namespace corvanta::email
