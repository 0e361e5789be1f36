// How the stored texts of the purchase enumerations read back: in any
// letter case, and a text no status names as the first status.
#include "models/enums.hpp"

#include "core/text.hpp"

namespace corvanta::json {

namespace {
// The stored text as written is tried first: lists read it on every row.
template <StoredEnum E>
E any_case_or(std::string_view text, E fallback) {
    if (auto e = enum_from_text<E>(text)) return *e;
    return enum_from_text<E>(text::to_lower_full(text)).value_or(fallback);
}
}  // namespace

BillStatus EnumTraits<BillStatus>::from_stored(std::string_view text) { return any_case_or(text, BillStatus::unpaid); }

PurchaseOrderStatus EnumTraits<PurchaseOrderStatus>::from_stored(std::string_view text) {
    return any_case_or(text, PurchaseOrderStatus::draft);
}

ReceiptStatus EnumTraits<ReceiptStatus>::from_stored(std::string_view text) {
    return any_case_or(text, ReceiptStatus::pending);
}

}  // namespace corvanta::json
