#pragma once
// The file type of the native dialogs, declared where the window's
// interface is, read and written as a record here.
#include "core/record.hpp"
#include "core/window.hpp"

template <>
struct corvanta::json::RecordTraits<corvanta::DialogFilter> {
    static constexpr std::string_view name = "DialogFilter";
    static const auto& fields() {
        static const auto f =
            make_fields(field("name", &DialogFilter::name), field("extensions", &DialogFilter::extensions));
        return f;
    }
};
