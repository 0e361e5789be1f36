#include "services/email/template_values.hpp"

#include "services/email/template_scanner.hpp"

#include <cmath>
#include <cstdlib>

namespace corvanta::email::template_language {

namespace {

std::optional<double> parse_number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || is_space(s.front())) return std::nullopt;
    return d;
}

}  // namespace

bool truthy(const Json& v, bool include_zero) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return v.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: {
            double d = v.get<double>();
            if (include_zero) return !std::isnan(d);
            return std::isnormal(d);
        }
        case Json::value_t::string:
            return !v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !v.empty();
        default:
            return false;
    }
}

std::string as_text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return {};
        case Json::value_t::string:
            return v.get<std::string>();
        case Json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        case Json::value_t::array: {
            std::string out = "[";
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) out += ", ";
                out += as_text(v[i]);
            }
            return out + "]";
        }
        case Json::value_t::object:
            return "[object]";
        default:
            return v.dump();
    }
}

std::optional<int> compare(const Json& a, const Json& b) {
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.is_number() && b.is_number()) return cmp(a.get<double>(), b.get<double>());
    if (a.is_string() && b.is_string()) return cmp(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
    if (a.is_boolean() && b.is_boolean()) return cmp(int(a.get<bool>()), int(b.get<bool>()));
    if (a.is_number() && b.is_string()) {
        auto n = parse_number(b.get<std::string>());
        if (!n) return std::nullopt;
        return cmp(a.get<double>(), *n);
    }
    if (a.is_string() && b.is_number()) {
        auto n = parse_number(a.get<std::string>());
        if (!n) return std::nullopt;
        return cmp(*n, b.get<double>());
    }
    return std::nullopt;
}

}  // namespace corvanta::email::template_language
