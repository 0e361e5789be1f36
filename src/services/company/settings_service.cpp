#include "services/company/settings_service.hpp"

#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/validators.hpp"
#include "services/company/combined_rates.hpp"

#include <fmt/format.h>

namespace corvanta::company {

namespace {

// The one row of settings. The counters only rise: MAX in the statement
// compares and writes in one step.
const db::WrittenColumns<CompanySettings> kSettingsWritten({"id", "next_invoice_number", "next_estimate_number",
                                                            "created_at", "updated_at"});
const std::string kUpdateSettings =
    fmt::format("UPDATE company_settings SET {}, next_invoice_number = MAX(next_invoice_number, {}), "
                "next_estimate_number = MAX(next_estimate_number, {}), updated_at = datetime('now') WHERE id = 1",
                kSettingsWritten.assignments(), kSettingsWritten.next_parameter(0), kSettingsWritten.next_parameter(1));

// Replacing the row re-creates it when it was missing (and stamps
// created_at anew, as a replacement does).
const db::WrittenColumns<AppSettings> kAppSettingsWritten({"id", "created_at", "updated_at"});
const std::string kReplaceAppSettings =
    fmt::format("INSERT OR REPLACE INTO app_settings (id, {}, updated_at) VALUES (1, {}, datetime('now'))",
                kAppSettingsWritten.names(), kAppSettingsWritten.placeholders());

}  // namespace

Result<CompanySettings> company_settings_from_row(const db::Row& r) { return db::read_record<CompanySettings>(r); }

Result<CompanySettings> load_company_settings(db::Database& db) {
    auto g = db.lock();
    return g->query_row(
        "SELECT id, company_name, address_line1, address_line2, city, state, postal_code, country, phone, email, "
        "website, tax_id, logo_path, currency_code, fiscal_year_start_month, invoice_prefix, estimate_prefix, "
        "next_invoice_number, next_estimate_number, default_payment_terms, created_at, updated_at, "
        "COALESCE(late_fee_enabled, 0) AS late_fee_enabled, COALESCE(late_fee_type, 'percent') AS late_fee_type, "
        "COALESCE(late_fee_value, 0) AS late_fee_value, COALESCE(late_fee_grace_days, 0) AS late_fee_grace_days, "
        "COALESCE(reminder_enabled, 0) AS reminder_enabled, "
        "COALESCE(reminder_days_before_due, 3) AS reminder_days_before_due, "
        "COALESCE(reminder_days_after_due, '1,7,14') AS reminder_days_after_due, "
        "COALESCE(reminder_auto_send, 0) AS reminder_auto_send, "
        "COALESCE(entity_type, 'sole_proprietorship') AS entity_type, "
        "COALESCE(auto_send_recurring_invoices, 0) AS auto_send_recurring_invoices "
        "FROM company_settings WHERE id = 1",
        company_settings_from_row);
}

Result<CompanySettings> update_company_settings(db::Database& db, const CompanySettings& s) {
    // A flat late fee is money; a percentage in the same field is held to
    // the same bound, which no sensible rate comes near.
    TRY(common::validate_amount(s.late_fee_value, "Late fee value"));
    // A grace below none would charge fees before the invoice falls due.
    if (s.late_fee_grace_days < 0) return fail(AppError::validation("Late fee grace days cannot be negative"));
    {
        auto g = db.lock();
        TRY(kSettingsWritten.execute(g.connection(), kUpdateSettings, s, s.next_invoice_number,
                                     s.next_estimate_number));
    }
    return load_company_settings(db);
}

Result<AppSettings> load_app_settings(db::Database& db) {
    auto g = db.lock();
    auto s = TRY(g->query_optional("SELECT " + db::column_list<AppSettings>() + " FROM app_settings WHERE id = 1",
                                   db::read_record<AppSettings>));
    return s ? std::move(*s) : AppSettings{};
}

Result<AppSettings> update_app_settings(db::Database& db, const AppSettings& s) {
    {
        auto g = db.lock();
        TRY(kAppSettingsWritten.execute(g.connection(), kReplaceAppSettings, s));
    }
    return load_app_settings(db);
}

namespace {
const db::WrittenColumns<TaxRate> kTaxRateColumns({"id", "created_at", "updated_at"});
const std::string kInsertTaxRate = kTaxRateColumns.insert_into("tax_rates");
const std::string kUpdateTaxRate = kTaxRateColumns.update_by_id("tax_rates", "updated_at = datetime('now')");
}  // namespace

Result<TaxRate> tax_rate_from_row(const db::Row& r) { return db::read_record<TaxRate>(r); }

Result<std::vector<TaxRate>> list_active_tax_rates(db::Database& db) {
    auto g = db.lock();
    static const std::string sql =
        "SELECT " + db::column_list<TaxRate>() + " FROM tax_rates WHERE is_active = 1 ORDER BY name";
    auto rates = TRY(g->query_all(sql, tax_rate_from_row));
    TRY(fill_components(db, rates));
    return rates;
}

namespace {
// A rate below nothing makes every invoice using it fail to balance; one
// above all of the price is a slip.
Status validate_sales_tax_rate(const TaxRate& t) { return common::validate_percent(t.rate, "Tax rate"); }
}  // namespace

// The rate, its components and the combined rates it is part of, written
// together.
Result<std::int64_t> create_tax_rate(db::Database& db, const TaxRate& t) {
    TRY(validate_sales_tax_rate(t));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Result<std::int64_t> {
        TRY(kTaxRateColumns.execute(g.connection(), kInsertTaxRate, t));
        const std::int64_t id = g->last_insert_rowid();
        TRY(write_rate_components(db, id, t.component_ids));
        return id;
    });
}

Status update_tax_rate(db::Database& db, const TaxRate& t) {
    TRY(db::require_id(t.id, "Tax rate"));
    TRY(validate_sales_tax_rate(t));
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status {
        TRY(check_component_jurisdiction(db, t));
        TRY(kTaxRateColumns.execute(g.connection(), kUpdateTaxRate, t, *t.id));
        if (g->changes() == 0) return {};
        TRY(write_rate_components(db, *t.id, t.component_ids));
        // Kept combined when sent without its components, at their sum.
        TRY(g->execute("UPDATE tax_rates SET rate = COALESCE((SELECT ROUND(SUM(c.rate), 6) FROM tax_rate_components k"
                       " JOIN tax_rates c ON c.id = k.component_rate_id WHERE k.combined_rate_id = ?1), rate),"
                       " jurisdiction_id = CASE WHEN EXISTS (SELECT 1 FROM tax_rate_components WHERE"
                       " combined_rate_id = ?1) THEN NULL ELSE jurisdiction_id END WHERE id = ?1",
                       *t.id));
        return refresh_combined_rates(db, *t.id);
    });
}

}  // namespace corvanta::company
