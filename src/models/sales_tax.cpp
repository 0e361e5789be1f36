// How the stored texts of the sales-tax enumerations read back: lower-cased
// first, and a text no value names as the first value.
#include "models/enums.hpp"

#include "core/text.hpp"

namespace corvanta::json {

namespace {
template <StoredEnum E>
E lower_case_or_first(std::string_view text) {
    if (auto e = enum_from_text<E>(text)) return *e;
    return enum_from_text<E>(text::to_lower_full(text)).value_or(static_cast<E>(0));
}
}  // namespace

JurisdictionType EnumTraits<JurisdictionType>::from_stored(std::string_view text) {
    return lower_case_or_first<JurisdictionType>(text);
}

FilingFrequency EnumTraits<FilingFrequency>::from_stored(std::string_view text) {
    return lower_case_or_first<FilingFrequency>(text);
}

SalesTaxFilingStatus EnumTraits<SalesTaxFilingStatus>::from_stored(std::string_view text) {
    return lower_case_or_first<SalesTaxFilingStatus>(text);
}

}  // namespace corvanta::json
