/*
 * Declares plain data records and gives each one a RecordTraits specialization that pairs a text
 * key with a pointer to each member. The structs do no work of their own: their initializers set
 * the state a record has before other code fills it in. Code handed a record type can go through
 * its name and fields() instead of naming members. ProtectionRecords at the end gathers the same
 * types, so a new record needs its struct, its traits and an entry there.
 */
#pragma once
// Records of data protection: the lock's status, the field encryption's
// status, exports' table counts, backups and the audit log's queries.
#include "core/record.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace corvanta {

struct AuthStatus {
    bool is_enabled = false;
    // Starts as true beside is_enabled = false: without a lock there is nothing to pass. Code that
    // reports a lock not yet passed has to set this to false itself.
    bool is_authenticated = true;
    std::optional<std::string> hint;
};

struct EncryptionStatus {
    bool enabled = false;
    // Holds a text even while enabled is false, so its presence does not show that encryption is
    // on; read enabled for that.
    std::string algorithm = "aes-256-gcm";
    bool key_set = false;
};

struct TableRowCount {
    std::string name;
    std::int64_t row_count = 0;
};

struct VerifiedBackupResult {
    std::string path;
    std::uint64_t size_bytes = 0;
    // False until a writer sets it, so a result filled in only partly does not claim a sound
    // backup.
    bool integrity_ok = false;
    std::string timestamp;
};

struct BackupFileEntry {
    std::string path;
    std::uint64_t size_bytes = 0;
    std::string created_at;
};

// Conditions of an audit-log query; each absent one is no condition.
struct AuditFilter {
    std::optional<std::string> table_name;
    std::optional<std::int64_t> record_id;
    std::optional<std::string> action;
    std::optional<std::string> date_from;  // compared with the stamp as text
    // In text order a text sorts before any longer one that begins with it: 2024-03-31 comes
    // before 2024-03-31 08:00:00. Compared that way, a bound given as a bare day lies before the
    // stamps that add a time to that day.
    std::optional<std::string> date_to;
    std::optional<std::int64_t> limit;  // 500 when absent; negative: no bound
};

struct AuditLogEntry {
    std::int64_t id = 0;
    std::string table_name;
    std::int64_t record_id = 0;
    std::string action;
    // The optional can say that an entry has no old values at all, which an empty string could not
    // tell from an empty value.
    std::optional<std::string> old_values;
    std::optional<std::string> new_values;
    std::optional<std::string> user_id;
    std::string timestamp;
};

namespace json {

template <>
struct RecordTraits<AuthStatus> {
    static constexpr std::string_view name = "AuthStatus";
    static const auto& fields() {
        // Built on the first call and kept until the program ends, so the returned reference stays
        // valid. The language runs this build once even when several threads arrive together.
        static const auto f =
            make_fields(field("is_enabled", &AuthStatus::is_enabled),
                        field("is_authenticated", &AuthStatus::is_authenticated), field("hint", &AuthStatus::hint));
        return f;
    }
};

template <>
struct RecordTraits<EncryptionStatus> {
    static constexpr std::string_view name = "EncryptionStatus";
    static const auto& fields() {
        static const auto f =
            make_fields(field("enabled", &EncryptionStatus::enabled), field("algorithm", &EncryptionStatus::algorithm),
                        field("key_set", &EncryptionStatus::key_set));
        return f;
    }
};

template <>
struct RecordTraits<TableRowCount> {
    static constexpr std::string_view name = "TableRowCount";
    static const auto& fields() {
        static const auto f =
            make_fields(field("name", &TableRowCount::name), field("row_count", &TableRowCount::row_count));
        return f;
    }
};

template <>
struct RecordTraits<VerifiedBackupResult> {
    static constexpr std::string_view name = "VerifiedBackupResult";
    static const auto& fields() {
        static const auto f = make_fields(field("path", &VerifiedBackupResult::path),
                                          field("size_bytes", &VerifiedBackupResult::size_bytes),
                                          field("integrity_ok", &VerifiedBackupResult::integrity_ok),
                                          field("timestamp", &VerifiedBackupResult::timestamp));
        return f;
    }
};

template <>
struct RecordTraits<BackupFileEntry> {
    static constexpr std::string_view name = "BackupFileEntry";
    static const auto& fields() {
        static const auto f =
            make_fields(field("path", &BackupFileEntry::path), field("size_bytes", &BackupFileEntry::size_bytes),
                        field("created_at", &BackupFileEntry::created_at));
        return f;
    }
};

template <>
struct RecordTraits<AuditFilter> {
    static constexpr std::string_view name = "AuditFilter";
    static const auto& fields() {
        // The keys are literals of their own: renaming a member leaves its key as it was, and the
        // two have to be changed separately.
        static const auto f =
            make_fields(field("table_name", &AuditFilter::table_name), field("record_id", &AuditFilter::record_id),
                        field("action", &AuditFilter::action), field("date_from", &AuditFilter::date_from),
                        field("date_to", &AuditFilter::date_to), field("limit", &AuditFilter::limit));
        return f;
    }
};

template <>
struct RecordTraits<AuditLogEntry> {
    static constexpr std::string_view name = "AuditLogEntry";
    static const auto& fields() {
        static const auto f = make_fields(
            field("id", &AuditLogEntry::id), field("table_name", &AuditLogEntry::table_name),
            field("record_id", &AuditLogEntry::record_id), field("action", &AuditLogEntry::action),
            field("old_values", &AuditLogEntry::old_values), field("new_values", &AuditLogEntry::new_values),
            field("user_id", &AuditLogEntry::user_id), field("timestamp", &AuditLogEntry::timestamp));
        return f;
    }
};

}  // namespace json

using ProtectionRecords = json::RecordList<AuthStatus, EncryptionStatus, TableRowCount, VerifiedBackupResult,
                                           BackupFileEntry, AuditFilter, AuditLogEntry>;

}  // namespace corvanta
