#pragma once
// What the fuzz targets share: a failed check aborts, so libFuzzer keeps
// the input; and a record with every kind of field the readers know, beside
// the real ones.
#include "core/json_read.hpp"
#include "models/dialog.hpp"
#include "models/enums.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::fuzz {

[[noreturn]] inline void fault(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "fuzz check failed: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void expect(bool ok, std::string_view what, std::string_view detail = {}) {
    if (!ok) fault(what, detail);
}

// A stored preset: an enumeration, a free map, a defaulted text, a list of
// records and every number kind.
struct Preset {
    std::string label;
    InvoiceStatus status = InvoiceStatus::draft;
    std::optional<json::Value> options;
    std::string separator = ",";
    std::vector<DialogFilter> filters;
    std::uint64_t limit = 0;
    std::optional<std::int32_t> skip;
    std::optional<double> scale;
    std::vector<std::optional<std::int64_t>> columns;
};

}  // namespace corvanta::fuzz

template <>
struct corvanta::json::RecordTraits<corvanta::fuzz::Preset> {
    static constexpr std::string_view name = "Preset";
    static const auto& fields() {
        using corvanta::fuzz::Preset;
        static const auto f = make_fields(
            field("label", &Preset::label), field("status", &Preset::status, corvanta::InvoiceStatus::draft),
            field("options", &Preset::options), field("separator", &Preset::separator, ","),
            field("filters", &Preset::filters), field("limit", &Preset::limit, std::uint64_t{0}),
            field("skip", &Preset::skip), field("scale", &Preset::scale), field("columns", &Preset::columns));
        return f;
    }
};
