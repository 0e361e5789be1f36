// Currencies and exchange rates. Each write and its audit row are one
// transaction; the stored record is read back after it.
#include "services/tracking/currencies.hpp"
#include "core/json_write.hpp"
#include "core/unicode_case.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "services/common/audit_text.hpp"
#include "services/common/referenced_rows.hpp"
#include "services/common/validators.hpp"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string>

namespace corvanta::tracking {

namespace {

// Stands above the statements that contain it, because objects at namespace scope are initialised
// in the order they are written.
const std::string kCurrencyColumns = db::column_list<Currency>();
const std::string kCurrencyById = "SELECT " + kCurrencyColumns + " FROM currencies WHERE id = ?1";
const std::string kCurrencyByCode = "SELECT " + kCurrencyColumns + " FROM currencies WHERE code = ?1";
// No WHERE condition of its own: "1=1" lets each filter be appended as " AND ..." whether or not
// another came before it.
const std::string kListCurrencies = "SELECT " + db::column_list<CurrencyListItem>() + " FROM currencies WHERE 1=1";

// Every row that names the currency's code, by the id as ?1.
constexpr const char* kCurrencyUses =
    "SELECT COUNT(*) FROM ("
    "SELECT 1 FROM invoices WHERE currency_code = (SELECT code FROM currencies WHERE id = ?1)"
    " UNION ALL SELECT 1 FROM bills WHERE currency_code = (SELECT code FROM currencies WHERE id = ?1)"
    " UNION ALL SELECT 1 FROM customers WHERE default_currency_code = (SELECT code FROM currencies WHERE id = ?1)"
    " UNION ALL SELECT 1 FROM vendors WHERE default_currency_code = (SELECT code FROM currencies WHERE id = ?1))";

// The columns named here are the ones not written, so an update keeps the currency's id and its
// creation time.
const db::WrittenColumns<Currency> kCurrencyWritten({"id", "created_at"});
const std::string kInsertCurrency = kCurrencyWritten.insert_into("currencies");
const std::string kUpdateCurrency = kCurrencyWritten.update_by_id("currencies");

const std::string kRateColumns = db::column_list<ExchangeRate>();
const std::string kRateById = "SELECT " + kRateColumns + " FROM exchange_rates WHERE id = ?1";
// The newest usable rate of one ordered pair on or before a date, off the
// unique key (pair, date).
const std::string kNewestRate = "SELECT " + kRateColumns +
                                " FROM exchange_rates WHERE from_currency_code = ?1 AND to_currency_code = ?2"
                                " AND effective_date <= ?3 AND rate > 0 ORDER BY effective_date DESC LIMIT 1";
const std::string kListRates = "SELECT " + db::column_list<ExchangeRateListItem>() + " FROM exchange_rates WHERE 1=1";
// A rate for a pair and day already stored replaces it.
const db::WrittenColumns<ExchangeRate> kRateWritten({"id", "created_at"});
// Built from the column names because the OR REPLACE form is wanted. SQLite removes the clashing
// row and inserts a new one, and since the id is not among the written columns, the replaced rate
// comes back under a new id.
const std::string kInsertRate = fmt::format("INSERT OR REPLACE INTO exchange_rates ({}) VALUES ({})",
                                            kRateWritten.names(), kRateWritten.placeholders());
// A plain UPDATE, without the replacing of the insert: moving a rate onto a pair and day that
// another row holds fails on the unique key.
const std::string kUpdateRate = kRateWritten.update_by_id("exchange_rates");

// Codes are stored in capitals; the audit keeps them as they were typed.
Currency stored_currency(const Currency& c) {
    // Works on a copy because the callers still need the record as typed for the audit text.
    Currency row = c;
    row.code = unicode::to_upper_full(c.code);
    return row;
}
// Both codes are capitalised, so pairs typed in different case meet on the same unique key.
ExchangeRate stored_rate(const ExchangeRate& r) {
    ExchangeRate row = r;
    row.from_currency_code = unicode::to_upper_full(r.from_currency_code);
    row.to_currency_code = unicode::to_upper_full(r.to_currency_code);
    return row;
}

// On an update the before text comes from the stored row and the after text from the input, so
// typing "usd" over USD shows as a change of case in the audit although the stored code stays the
// same.
std::string currency_audit(const std::string& code, const std::string& name) {
    json::Value v = json::Value::object();
    v["code"] = code;
    v["name"] = name;
    return json::to_text(v);
}

// Keys in alphabetical order, as the audit texts of rates keep them.
std::string rate_audit(const ExchangeRate& r) {
    json::Value v = json::Value::object();
    v["from_currency_code"] = r.from_currency_code;
    v["rate"] = audit::number(r.rate);
    v["to_currency_code"] = r.to_currency_code;
    return json::to_text(v);
}
// The deletion's form of the audit text: it names the pair and leaves the rate out.
std::string rate_pair_audit(const ExchangeRate& r) {
    json::Value v = json::Value::object();
    v["from_currency_code"] = r.from_currency_code;
    v["to_currency_code"] = r.to_currency_code;
    return json::to_text(v);
}

// A rate of zero or below would convert to nothing or to a sign-flipped
// amount, and its inverse would be infinite.
Status validate_rate(const ExchangeRate& r) {
    TRY(common::validate_date(r.effective_date, "Effective date"));
    // Written as a negated comparison so that NaN, which is not greater than zero, is refused as
    // well.
    if (!(r.rate > 0)) return fail(AppError::validation("Exchange rate must be greater than zero"));
    return {};
}

// Searches one direction only, so the caller asks twice with the codes swapped. The result keeps
// three cases apart: a failed query, no usable rate, and a rate.
Result<std::optional<ExchangeRate>> newest_rate(db::Connection& c, const std::string& from, const std::string& to,
                                                const std::string& date) {
    return c.query_optional(kNewestRate, db::read_record<ExchangeRate>, from, to, date);
}

}  // namespace

// ---- currencies ---------------------------------------------------------

Result<std::vector<CurrencyListItem>> list_currencies(db::Database& db, const CurrencyFilter& f) {
    const auto pattern = TRY(common::search_pattern(f.search));
    sql::FilteredQuery q(kListCurrencies);
    // The unary plus keeps SQLite from choosing an index on this column for the condition and has
    // no effect on the result.
    if (auto active = sql::flag_param(f.is_active)) q.add(" AND +is_active = ?", *active);
    if (pattern) q.add(" AND (code LIKE ? OR name LIKE ?)", *pattern);
    q.append(" ORDER BY code");
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<CurrencyListItem>);
}

Result<Currency> load_currency(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<Currency>(g.connection(), kCurrencyById, "Currency", id);
}

// The code is bound as given; stored codes are in capitals, and nothing here converts the
// argument.
Result<Currency> find_currency_by_code(db::Database& db, const std::string& code) {
    auto g = db.lock();
    return db::load_or_not_found<Currency>(g.connection(), kCurrencyByCode, "Currency", code);
}

namespace {

// The code's uniqueness is the table's own guard; its refusal is worded
// for the user.
// The places an amount of the currency is written with: none to four.
Status validate_currency(const Currency& c) {
    if (c.decimal_places < 0 || c.decimal_places > 4)
        return fail(AppError::validation("Decimal places must be between 0 and 4"));
    return {};
}

// Only a uniqueness failure is reworded; every other error passes through unchanged, so its cause
// is not hidden behind a message about the code.
AppError taken_code_or(AppError e, const std::string& code) {
    if (db::is_unique_violation(e)) return AppError::validation(fmt::format("Currency {} already exists", code));
    return e;
}

}  // namespace

Result<Currency> create_currency(db::Database& db, const Currency& c) {
    // Checked before the audited write begins, so a refused currency opens no transaction and
    // leaves no audit row.
    TRY(validate_currency(c));
    const Currency row = stored_currency(c);
    // The audit text takes the code as typed while the INSERT inside takes the capitalised row.
    auto id = db::audited_insert(db, "currencies", currency_audit(c.code, c.name), [&]() -> Result<std::int64_t> {
        auto g = db.lock();
        TRY(kCurrencyWritten.execute(g.connection(), kInsertCurrency, row));
        return g->last_insert_rowid();
    });
    // The message shows the capitalised code, the one that clashed: typing "usd" when USD is
    // stored reports that Currency USD already exists.
    if (!id) return fail(taken_code_or(id.error(), row.code));
    // Read back so that the caller gets the id and the columns the table fills in itself.
    return load_currency(db, *id);
}

Result<Currency> update_currency(db::Database& db, const Currency& c) {
    // Must come first, since the id is dereferenced below without another test.
    TRY(db::require_id(c.id, "Currency", db::Shown::bare));
    TRY(validate_currency(c));
    const std::int64_t id = *c.id;
    std::optional<std::string> before;
    // Read before the write, while the old values are still stored. When the row cannot be loaded,
    // before stays empty and the update goes on.
    if (auto old = load_currency(db, id)) before = currency_audit(old->code, old->name);
    const Currency row = stored_currency(c);
    auto written =
        db::audited_write(db, "currencies", id, "UPDATE", before, currency_audit(c.code, c.name), [&]() -> Status {
            auto g = db.lock();
            TRY(kCurrencyWritten.execute(g.connection(), kUpdateCurrency, row, id));
            return {};
        });
    // Renaming a currency to a code another one holds fails on the same unique key as a creation,
    // so it gets the same message.
    if (!written) return fail(taken_code_or(written.error(), row.code));
    // An UPDATE that matches no row is not an error in itself; for an unknown id it is this load
    // that reports that the currency was not found.
    return load_currency(db, id);
}

Status delete_currency(db::Database& db, std::int64_t id) {
    // Held from the reading of the old values through the check for uses and the delete, so
    // nothing can change between them. load_currency takes the lock again inside it, so the same
    // holder must be able to do that.
    auto g = db.lock();
    std::optional<std::string> before;
    if (auto old = load_currency(db, id)) before = currency_audit(old->code, old->name);
    return db::audited_delete(db, "currencies", id, before, [&]() -> Status {
        // Uses are found by code, not by id: the count looks the code up from the currency's row,
        // so it has to run while that row still exists.
        return references::delete_unless_referenced(db, kCurrencyUses, "DELETE FROM currencies WHERE id = ?1", id,
                                                    "Cannot delete currency that is in use. Deactivate it instead.");
    });
}

// ---- exchange rates -----------------------------------------------------

Result<std::vector<ExchangeRateListItem>> list_exchange_rates(db::Database& db, const ExchangeRateFilter& f) {
    sql::FilteredQuery q(kListRates);
    // The unary plus on both codes keeps SQLite from using an index on them for these conditions,
    // which leaves it free to use one for the date range or the order.
    if (f.from_currency_code) q.add(" AND +from_currency_code = ?", *f.from_currency_code);
    if (f.to_currency_code) q.add(" AND +to_currency_code = ?", *f.to_currency_code);
    // Both ends are included. The comparison is between texts, which matches calendar order for
    // dates written as YYYY-MM-DD.
    if (f.date_from) q.add(" AND effective_date >= ?", *f.date_from);
    if (f.date_to) q.add(" AND effective_date <= ?", *f.date_to);
    q.append(" ORDER BY effective_date DESC, from_currency_code, to_currency_code");
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<ExchangeRateListItem>);
}

Result<ExchangeRate> load_exchange_rate(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<ExchangeRate>(g.connection(), kRateById, "Exchange rate", id);
}

Result<ExchangeRate> find_exchange_rate(db::Database& db, const std::string& from, const std::string& to,
                                        const std::string& date) {
    // The same code on both sides needs no stored rate and no query. The comparison is exact, so
    // codes that differ only in case do not count as the same here.
    if (from == to) {
        ExchangeRate same;
        same.from_currency_code = from;
        same.to_currency_code = to;
        same.rate = 1.0;
        same.effective_date = date;
        same.source = "identity";
        return same;
    }
    // Both lookups see the same table.
    auto g = db.lock();
    if (auto direct = TRY(newest_rate(g.connection(), from, to, date))) return std::move(*direct);
    // A direct rate, however old, wins over a reverse one; only without one
    // is the reverse rate turned round.
    if (auto reverse = TRY(newest_rate(g.connection(), to, from, date))) {
        // The reverse row is reused, so the result keeps that row's id and effective date although
        // its pair, rate and source no longer match what is stored.
        ExchangeRate r = std::move(*reverse);
        r.from_currency_code = from;
        r.to_currency_code = to;
        // With only EUR to USD stored at 1.25, a request for USD to EUR gives 1 / 1.25 = 0.8. The
        // query takes only rates above zero, so this never divides by zero.
        r.rate = 1.0 / r.rate;
        r.source = "inverse:" + r.source;
        return r;
    }
    // Reached only when both lookups ran and found nothing; a failed query has already returned
    // its own error through TRY.
    return fail(
        AppError::not_found(fmt::format("No exchange rate found for {} to {} on or before {}", from, to, date)));
}

Result<ExchangeRate> create_exchange_rate(db::Database& db, const ExchangeRate& r) {
    TRY(validate_rate(r));
    std::int64_t id = TRY(db::audited_insert(db, "exchange_rates", rate_audit(r), [&]() -> Result<std::int64_t> {
        auto g = db.lock();
        TRY(kRateWritten.execute(g.connection(), kInsertRate, stored_rate(r)));
        // When the insert replaced an older rate, this is the id of the new row, so the load below
        // finds the rate just written.
        return g->last_insert_rowid();
    }));
    return load_exchange_rate(db, id);
}

Result<ExchangeRate> update_exchange_rate(db::Database& db, const ExchangeRate& r) {
    TRY(db::require_id(r.id, "Exchange rate", db::Shown::bare));
    TRY(validate_rate(r));
    const std::int64_t id = *r.id;
    // A failed load only leaves the before text empty; an id with no row is reported by the load
    // at the end.
    auto old = load_exchange_rate(db, id);
    const std::string before = old ? rate_audit(*old) : std::string();
    TRY(db::audited_write(db, "exchange_rates", id, "UPDATE", before, rate_audit(r), [&]() -> Status {
        auto g = db.lock();
        TRY(kRateWritten.execute(g.connection(), kUpdateRate, stored_rate(r), id));
        return {};
    }));
    return load_exchange_rate(db, id);
}

Status delete_exchange_rate(db::Database& db, std::int64_t id) {
    // Read before the delete, after which the pair could no longer be named in the audit.
    auto old = load_exchange_rate(db, id);
    const std::string before = old ? rate_pair_audit(*old) : std::string();
    return db::audited_delete(db, "exchange_rates", id, before, [&]() -> Status {
        auto g = db.lock();
        TRY(g->execute("DELETE FROM exchange_rates WHERE id = ?1", id));
        return {};
    });
}

// Leaves the choice of rate to find_exchange_rate, so direct, reverse and same-currency
// conversions all follow its rules, and its error for a missing rate reaches the caller unchanged.
Result<CurrencyConversion> convert_currency(db::Database& db, const std::string& from, const std::string& to,
                                            double amount, const std::string& date) {
    ExchangeRate r = TRY(find_exchange_rate(db, from, to, date));
    CurrencyConversion out;
    out.from_currency = from;
    out.to_currency = to;
    out.original_amount = amount;
    // Not rounded to the currency's decimal places: 100 at a rate of 0.8 gives 80, and 10 at
    // 0.3333 gives about 3.333.
    out.converted_amount = amount * r.rate;
    // An amount past what a double holds converts to nothing a page can show.
    if (!std::isfinite(out.converted_amount)) return fail(AppError::validation("Converted amount is out of range"));
    out.rate = r.rate;
    // The day of the rate that was used, which can be earlier than the date asked for. For two
    // equal codes it is the date asked for.
    out.effective_date = std::move(r.effective_date);
    return out;
}

}  // namespace corvanta::tracking
