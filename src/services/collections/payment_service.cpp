// Payment settings and payment links.
#include "services/collections/payment_service.hpp"

#include "db/record_rows.hpp"
#include "services/common/validators.hpp"
#include "services/protection/credential_service.hpp"

namespace corvanta::collections {

namespace {

// A null currency or status is read as its default, so the record gets a value for both.
constexpr const char* kLinkColumns =
    "id, invoice_id, stripe_payment_link_id, stripe_payment_intent_id, link_url, amount, "
    "COALESCE(currency, 'usd') AS currency, COALESCE(status, 'active') AS status, expires_at, created_at";

// The one row of settings; its stamps are the database's.
const db::WrittenColumns<PaymentSettings> kSettingsWritten({"id", "created_at", "updated_at"});
const std::string kUpdateSettings =
    "UPDATE payment_settings SET " + kSettingsWritten.assignments() + ", updated_at = datetime('now') WHERE id = 1";

// A link is recorded active, in US dollars; the payment service's own ids and
// the expiry come later, from the service.
const db::WrittenColumns<PaymentLink> kLinkWritten({"id", "stripe_payment_link_id", "stripe_payment_intent_id",
                                                    "expires_at", "created_at"});
const std::string kInsertLink = kLinkWritten.insert_into("invoice_payment_links");

// Replaces a stored secret with the fixed mask, so a reader learns that one is set but not its
// text. An absent or empty secret passes through unchanged and shows as not set.
std::optional<std::string> masked(const std::optional<std::string>& stored) {
    if (stored && !stored->empty()) return std::string(kSecretConfigured);
    return stored;
}

// The text to store for a secret the page sent: the mask keeps what is
// stored; anything else goes through the credential service.
Result<std::optional<std::string>> secret_to_store(db::Database& db, const SessionKey& key,
                                                   const std::optional<std::string>& sent,
                                                   const std::optional<std::string>& stored) {
    // An absent secret is stored as absent, which clears the one held before.
    if (!sent) return std::optional<std::string>{};
    // The page was given the mask in place of the secret and sends it back when the user changes
    // nothing. Encrypting it would overwrite the real secret with the mask, so the stored text is
    // returned as it is, without a second encryption.
    if (*sent == kSecretConfigured) return stored;
    return std::optional<std::string>(TRY(protection::encrypt_credential(db, key, *sent)));
}

// An empty optional means the settings row does not exist, which callers treat as default
// settings; a failed query stays an error. The secrets come back as stored, so a caller must mask
// them before passing them on.
Result<std::optional<PaymentSettings>> stored_settings(db::Database& db) {
    auto g = db.lock();
    auto rows = TRY(g->query_all("SELECT " + db::column_list<PaymentSettings>() + " FROM payment_settings WHERE id = 1",
                                 db::read_record<PaymentSettings>));
    if (rows.empty()) return std::optional<PaymentSettings>{};
    return std::optional<PaymentSettings>(std::move(rows.front()));
}

}  // namespace

Result<PaymentSettings> get_payment_settings(db::Database& db) {
    auto s = TRY(stored_settings(db));
    // Without a row the caller gets default settings rather than an error.
    if (!s) return PaymentSettings{};
    s->stripe_secret_key = masked(s->stripe_secret_key);
    s->stripe_webhook_secret = masked(s->stripe_webhook_secret);
    return *s;
}

// The lock is held from the read to the write, so a secret kept by its mask is the one stored at
// that moment. Both secrets are worked out before the update, so a failed encryption leaves the
// row as it was.
Result<PaymentSettings> update_payment_settings(db::Database& db, const SessionKey& key, PaymentSettings s) {
    auto g = db.lock();
    const PaymentSettings stored = TRY(stored_settings(db)).value_or(PaymentSettings{});
    const auto secret = TRY(secret_to_store(db, key, s.stripe_secret_key, stored.stripe_secret_key));
    const auto webhook = TRY(secret_to_store(db, key, s.stripe_webhook_secret, stored.stripe_webhook_secret));
    // Two copies part ways here: row takes the secrets as they are to be stored, while s gets only
    // their masks and is what the caller receives.
    PaymentSettings row = s;
    row.stripe_secret_key = secret;
    row.stripe_webhook_secret = webhook;
    TRY(kSettingsWritten.execute(g.connection(), kUpdateSettings, row));
    s.stripe_secret_key = masked(secret);
    s.stripe_webhook_secret = masked(webhook);
    return s;
}

// The amount arrives as a double and is rounded to cents before it is stored, so 19.999 becomes
// 20.00. The link's id is read under the same lock as the insert, before another insert can
// replace it.
Result<std::int64_t> create_payment_link(db::Database& db, std::int64_t invoice_id, const std::string& link_url,
                                         double amount) {
    TRY(common::validate_amount(amount, "Amount"));
    PaymentLink link;
    link.invoice_id = invoice_id;
    link.link_url = link_url;
    // A stored amount is whole cents, rounded once where it arises.
    link.amount = Money::round(amount).units();
    link.currency = "usd";
    link.status = "active";
    auto g = db.lock();
    TRY(kLinkWritten.execute(g.connection(), kInsertLink, link));
    return g->last_insert_rowid();
}

Result<std::optional<PaymentLink>> get_active_payment_link(db::Database& db, std::int64_t invoice_id) {
    auto g = db.lock();
    // A link without an expiry stays usable, and one whose expiry equals the current time does
    // not. Two links created in the same second tie on created_at, so the higher id decides which
    // is newest.
    auto rows = TRY(g->query_all(std::string("SELECT ") + kLinkColumns +
                                     " FROM invoice_payment_links WHERE invoice_id = ?1 AND status = 'active' "
                                     "AND (expires_at IS NULL OR expires_at > datetime('now')) "
                                     "ORDER BY created_at DESC, id DESC LIMIT 1",
                                 db::read_record<PaymentLink>, invoice_id));
    if (rows.empty()) return std::optional<PaymentLink>{};
    return std::optional<PaymentLink>(std::move(rows.front()));
}

// Lists links of every status, expired ones included, with the same newest-first order as the
// active lookup.
Result<std::vector<PaymentLink>> get_invoice_payment_links(db::Database& db, std::int64_t invoice_id) {
    auto g = db.lock();
    return g->query_all(std::string("SELECT ") + kLinkColumns +
                            " FROM invoice_payment_links WHERE invoice_id = ?1 ORDER BY created_at DESC, id DESC",
                        db::read_record<PaymentLink>, invoice_id);
}

// The status is stored as given. Any text other than 'active' takes the link out of
// get_active_payment_link, and an unknown id changes nothing and still succeeds.
Status update_payment_link_status(db::Database& db, std::int64_t link_id, const std::string& status) {
    auto g = db.lock();
    TRY(g->execute("UPDATE invoice_payment_links SET status = ?1 WHERE id = ?2", status, link_id));
    return {};
}

}  // namespace corvanta::collections
