#pragma once
// Records of the data import: how a column of another program's CSV export
// feeds a target field, the importable kinds with their fields, the built-in
// presets of other programs' headers, a file as parse_import_file reads it,
// and what an import did with each row.
#include "core/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// In a preset, `source_index` is the mapping's position in its preset.
struct ColumnMapping {
    std::uint64_t source_index = 0;
    std::string source_header;
    std::string target_field;
};

struct ImportTargetField {
    std::string key;
    std::string label;
    bool required = false;
};

struct ImportEntityType {
    std::string id;
    std::string label;
    std::vector<ImportTargetField> fields;
};

struct ImportTemplate {
    std::string id;
    std::string vendor_name;
    std::string entity_type;
    std::vector<ColumnMapping> header_mappings;
};

struct ParsedImportFile {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;  // the preview, each as wide as the header
    std::uint64_t total_rows = 0;                // data lines, blank ones included
    std::optional<std::string> suggested_entity;
    std::optional<std::string> suggested_source;
    std::vector<ColumnMapping> suggested_mappings;
};

// `row` is the line's number in the file (the header is 1); 0 for a
// document of invoices or bills.
struct ImportRowError {
    std::uint64_t row = 0;
    std::string message;
};

struct ImportResult {
    std::string entity_type;
    std::uint64_t total_rows = 0;
    std::uint64_t imported = 0;
    std::uint64_t skipped = 0;
    std::vector<ImportRowError> errors;
    // Rows saved without a cell they could not read, naming the column and
    // the text.
    std::vector<ImportRowError> warnings;
};

}  // namespace corvanta

namespace corvanta::json {

template <>
struct RecordTraits<ColumnMapping> {
    static constexpr std::string_view name = "ColumnMapping";
    static const auto& fields() {
        static const auto f = make_fields(field("source_index", &ColumnMapping::source_index),
                                          field("source_header", &ColumnMapping::source_header),
                                          field("target_field", &ColumnMapping::target_field));
        return f;
    }
};

template <>
struct RecordTraits<ImportTargetField> {
    static constexpr std::string_view name = "ImportTargetField";
    static const auto& fields() {
        static const auto f =
            make_fields(field("key", &ImportTargetField::key), field("label", &ImportTargetField::label),
                        field("required", &ImportTargetField::required));
        return f;
    }
};

template <>
struct RecordTraits<ImportEntityType> {
    static constexpr std::string_view name = "ImportEntityType";
    static const auto& fields() {
        static const auto f = make_fields(field("id", &ImportEntityType::id), field("label", &ImportEntityType::label),
                                          field("fields", &ImportEntityType::fields));
        return f;
    }
};

template <>
struct RecordTraits<ImportTemplate> {
    static constexpr std::string_view name = "ImportTemplate";
    static const auto& fields() {
        static const auto f =
            make_fields(field("id", &ImportTemplate::id), field("vendor_name", &ImportTemplate::vendor_name),
                        field("entity_type", &ImportTemplate::entity_type),
                        field("header_mappings", &ImportTemplate::header_mappings));
        return f;
    }
};

template <>
struct RecordTraits<ParsedImportFile> {
    static constexpr std::string_view name = "ParsedImportFile";
    static const auto& fields() {
        static const auto f =
            make_fields(field("headers", &ParsedImportFile::headers), field("rows", &ParsedImportFile::rows),
                        field("total_rows", &ParsedImportFile::total_rows),
                        field("suggested_entity", &ParsedImportFile::suggested_entity),
                        field("suggested_source", &ParsedImportFile::suggested_source),
                        field("suggested_mappings", &ParsedImportFile::suggested_mappings));
        return f;
    }
};

template <>
struct RecordTraits<ImportRowError> {
    static constexpr std::string_view name = "ImportRowError";
    static const auto& fields() {
        static const auto f =
            make_fields(field("row", &ImportRowError::row), field("message", &ImportRowError::message));
        return f;
    }
};

template <>
struct RecordTraits<ImportResult> {
    static constexpr std::string_view name = "ImportResult";
    static const auto& fields() {
        static const auto f = make_fields(
            field("entity_type", &ImportResult::entity_type), field("total_rows", &ImportResult::total_rows),
            field("imported", &ImportResult::imported), field("skipped", &ImportResult::skipped),
            field("errors", &ImportResult::errors), field("warnings", &ImportResult::warnings));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using DataImportRecords = json::RecordList<ColumnMapping, ImportTargetField, ImportEntityType, ImportTemplate,
                                           ParsedImportFile, ImportRowError, ImportResult>;
}  // namespace corvanta
