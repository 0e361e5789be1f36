// How the stored texts of the banking enumerations read back.
#include "models/banking.hpp"

#include "core/text.hpp"

namespace corvanta::json {

// Letter case is ignored, and two further spellings are accepted: "CreditCard" becomes
// "creditcard", then credit_card. Unknown text gives other.
BankAccountType EnumTraits<BankAccountType>::from_stored(std::string_view text) {
    std::string t = text::to_lower_full(text);
    if (t == "credit" || t == "creditcard") return BankAccountType::credit_card;
    return enum_from_text<BankAccountType>(t).value_or(BankAccountType::other);
}

// Ignores letter case; text that matches no status reads as unreconciled instead of failing.
ReconciliationStatus EnumTraits<ReconciliationStatus>::from_stored(std::string_view text) {
    return enum_from_text<ReconciliationStatus>(text::to_lower_full(text)).value_or(ReconciliationStatus::unreconciled);
}

}  // namespace corvanta::json
