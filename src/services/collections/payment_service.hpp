#pragma once
// The payment service's settings (its two secrets as stored credentials)
// and the payment links recorded for invoices. Nothing here talks to the
// payment service.
#include "core/error.hpp"
#include "core/states.hpp"
#include "db/connection.hpp"
#include "models/collections.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::collections {

// What the page gets for a secret that is stored; sent back, it keeps the
// stored one. A secret never leaves the back end once saved.
inline constexpr std::string_view kSecretConfigured = "configured";

// Row 1, or the empty record (id 0) when there is none.
Result<PaymentSettings> get_payment_settings(db::Database& db);
// Secrets through the credential service (refused while it is locked);
// answers the record as sent with its secrets masked.
Result<PaymentSettings> update_payment_settings(db::Database& db, const SessionKey& key, PaymentSettings s);

Result<std::int64_t> create_payment_link(db::Database& db, std::int64_t invoice_id, const std::string& link_url,
                                         double amount);
// The newest active link that has not expired.
Result<std::optional<PaymentLink>> get_active_payment_link(db::Database& db, std::int64_t invoice_id);
Result<std::vector<PaymentLink>> get_invoice_payment_links(db::Database& db, std::int64_t invoice_id);
Status update_payment_link_status(db::Database& db, std::int64_t link_id, const std::string& status);

}  // namespace corvanta::collections
