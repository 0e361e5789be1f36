/*
 * Pairs plain value structs with RecordTraits specializations that list each member as a text key
 * and a pointer to member, so generic record code can walk the fields without knowing the struct.
 * The structs hold data only and check nothing. A member added to a struct joins that walk only
 * once fields() lists it as well. The request and result types mark their fields not_stored; the
 * settings, template and log types do not. EmailRecords gathers the six types in one list.
 */
#pragma once
// Records of invoice delivery: the SMTP account, the stored templates, the
// requests that send a document or a test message, their outcome and the
// log of attempts.
#include "core/record.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace corvanta {

struct EmailSettings {
    std::int64_t id = 0;
    std::optional<std::string> smtp_host;
    // Starts at 0, which is not a usable SMTP port, so a default-built record needs a real number
    // before anything can connect with it.
    std::int32_t smtp_port = 0;
    std::optional<std::string> smtp_username;
    // Stored plain or in the "ENC:" form of the credential service.
    std::optional<std::string> smtp_password;
    // Starts as an empty text, which is none of the three values, so whoever builds the record has
    // to choose one.
    std::string smtp_encryption;  // "none", "ssl" or "tls"
    std::optional<std::string> from_email;
    std::optional<std::string> from_name;
    std::optional<std::string> reply_to_email;
    // A flag of its own: filling in the host, port or sender does not change it.
    bool is_configured = false;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct EmailTemplate {
    // Optional, unlike the id of EmailSettings, so a template can exist before it has a number,
    // and "no id" stays distinct from 0.
    std::optional<std::int64_t> id;
    std::string template_type;
    std::string subject;
    std::string body_html;
    // Absent and empty differ: nullopt says there is no plain-text body, an empty string says
    // there is one without characters.
    std::optional<std::string> body_text;
    bool is_active = true;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct SendEmailRequest {
    std::string entity_type;  // "invoice" or "estimate"
    // Read together with entity_type, since the number alone does not tell which of the two kinds
    // of document is meant.
    std::int64_t entity_id = 0;
    std::string recipient_email;
    std::optional<std::string> recipient_name;
    // The subject and both bodies can be left out one by one, whereas EmailTemplate always holds a
    // subject and an HTML body.
    std::optional<std::string> subject;
    std::optional<std::string> body_html;
    std::optional<std::string> body_text;
    bool attach_pdf = false;
};

struct TestEmailRequest {
    std::string recipient_email;
};

struct EmailSendResult {
    bool success = false;
    std::string message;
    // The type does not tie this to success, so test it before use after either outcome.
    std::optional<std::int64_t> log_id;
};

struct EmailLog {
    std::optional<std::int64_t> id;
    std::string entity_type;
    std::int64_t entity_id = 0;
    std::string recipient_email;
    std::optional<std::string> recipient_name;
    // Not optional, unlike the subject of SendEmailRequest: a log record needs the text filled in
    // even when the request carried none.
    std::string subject;
    std::optional<std::string> template_type;
    // Because the default is "sent", code that logs a failure must overwrite it; setting
    // error_message alone leaves the record reading as sent.
    std::string status = "sent";  // "sent" or "failed"
    std::optional<std::string> error_message;
    std::optional<std::string> sent_at;
};

}  // namespace corvanta

namespace corvanta::json {

template <>
struct RecordTraits<EmailSettings> {
    static constexpr std::string_view name = "EmailSettings";
    // The table is a function-local static: built on the first call, guarded by the language
    // against concurrent first calls, then shared by reference. Its type depends on the listed
    // members, hence auto. The other fields() functions work the same way.
    static const auto& fields() {
        using S = EmailSettings;
        static const auto f =
            make_fields(field("id", &S::id), field("smtp_host", &S::smtp_host), field("smtp_port", &S::smtp_port),
                        field("smtp_username", &S::smtp_username), field("smtp_password", &S::smtp_password),
                        field("smtp_encryption", &S::smtp_encryption), field("from_email", &S::from_email),
                        field("from_name", &S::from_name), field("reply_to_email", &S::reply_to_email),
                        field("is_configured", &S::is_configured), field("created_at", &S::created_at),
                        field("updated_at", &S::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<EmailTemplate> {
    static constexpr std::string_view name = "EmailTemplate";
    static const auto& fields() {
        using T = EmailTemplate;
        static const auto f = make_fields(field("id", &T::id), field("template_type", &T::template_type),
                                          field("subject", &T::subject), field("body_html", &T::body_html),
                                          field("body_text", &T::body_text), field("is_active", &T::is_active),
                                          field("created_at", &T::created_at), field("updated_at", &T::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<SendEmailRequest> {
    static constexpr std::string_view name = "SendEmailRequest";
    static const auto& fields() {
        using R = SendEmailRequest;
        // The mark is set on each field and not on the record, so a member added here needs its
        // own not_stored().
        static const auto f = make_fields(
            field("entity_type", &R::entity_type).not_stored(), field("entity_id", &R::entity_id).not_stored(),
            field("recipient_email", &R::recipient_email).not_stored(),
            field("recipient_name", &R::recipient_name).not_stored(), field("subject", &R::subject).not_stored(),
            field("body_html", &R::body_html).not_stored(), field("body_text", &R::body_text).not_stored(),
            field("attach_pdf", &R::attach_pdf).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<TestEmailRequest> {
    static constexpr std::string_view name = "TestEmailRequest";
    static const auto& fields() {
        static const auto f = make_fields(field("recipient_email", &TestEmailRequest::recipient_email).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<EmailSendResult> {
    static constexpr std::string_view name = "EmailSendResult";
    static const auto& fields() {
        using R = EmailSendResult;
        static const auto f =
            make_fields(field("success", &R::success).not_stored(), field("message", &R::message).not_stored(),
                        field("log_id", &R::log_id).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<EmailLog> {
    static constexpr std::string_view name = "EmailLog";
    static const auto& fields() {
        using L = EmailLog;
        static const auto f = make_fields(
            field("id", &L::id), field("entity_type", &L::entity_type), field("entity_id", &L::entity_id),
            field("recipient_email", &L::recipient_email), field("recipient_name", &L::recipient_name),
            field("subject", &L::subject), field("template_type", &L::template_type), field("status", &L::status),
            field("error_message", &L::error_message), field("sent_at", &L::sent_at));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using EmailRecords =
    json::RecordList<EmailSettings, EmailTemplate, SendEmailRequest, TestEmailRequest, EmailSendResult, EmailLog>;
}  // namespace corvanta
