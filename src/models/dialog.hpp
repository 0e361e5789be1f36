#pragma once
#include "core/record.hpp"

#include <string>
#include <vector>

namespace corvanta {

// One file type of a native file dialog.
struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

}  // namespace corvanta

template <>
struct corvanta::json::RecordTraits<corvanta::DialogFilter> {
    static constexpr std::string_view name = "DialogFilter";
    static const auto& fields() {
        static const auto f = make_fields(field("name", &DialogFilter::name),
                                          field("extensions", &DialogFilter::extensions));
        return f;
    }
};
