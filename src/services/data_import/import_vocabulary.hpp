#pragma once
// The fixed vocabulary of the data import: the seven importable kinds with
// their target fields, the fourteen presets of other programs' export
// headers, and the keywords that suggest a field when no preset fits.
// Constants of the program; nothing of them is stored.
#include "models/data_import.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace corvanta::data_import {

// The seven kinds, in the screen's order, each with its fields.
std::vector<ImportEntityType> entity_types();

// The fields of one kind, compared byte for byte; none for another text.
std::optional<std::vector<ImportTargetField>> target_fields(std::string_view entity_type);

// The presets in table order (the order decides ties when a file is
// recognised); each mapping's source_index is its place in its preset.
const std::vector<ImportTemplate>& templates();

// One row of the keyword table: a target field and the normalised headers
// that suggest it. Earlier rows win.
struct KeywordRow {
    std::string_view target_field;
    std::span<const std::string_view> keywords;
};
std::span<const KeywordRow> column_keywords();

}  // namespace corvanta::data_import
