#pragma once
// The currency list and the dated exchange rates between currency codes,
// with the rate lookup and conversion. Rates name currencies by code only:
// nothing ties them to the list.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/tracking.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::tracking {

// In code order.
Result<std::vector<CurrencyListItem>> list_currencies(db::Database& db, const CurrencyFilter& filter);
// "Currency {} not found" when there is no such row.
Result<Currency> load_currency(db::Database& db, std::int64_t id);
// The code exactly as given: codes compare case-sensitively.
Result<Currency> find_currency_by_code(db::Database& db, const std::string& code);
// Stores the code upper-cased; gives the stored currency.
Result<Currency> create_currency(db::Database& db, const Currency& c);
// Writes its audit row even for an unknown id, then answers its not-found.
Result<Currency> update_currency(db::Database& db, const Currency& c);
// Refused while an invoice, bill, customer or vendor names the code.
Status delete_currency(db::Database& db, std::int64_t id);

// Newest first, then by the two codes.
Result<std::vector<ExchangeRateListItem>> list_exchange_rates(db::Database& db, const ExchangeRateFilter& filter);
// "Exchange rate {} not found" when there is no such row.
Result<ExchangeRate> load_exchange_rate(db::Database& db, std::int64_t id);
// The rate of `from` in `to` on `date`: 1 for equal codes; else the newest
// stored rate of the pair on or before the date; else the inverse of the
// newest reverse one. A stored rate not above zero is passed over.
Result<ExchangeRate> find_exchange_rate(db::Database& db, const std::string& from, const std::string& to,
                                        const std::string& date);
// Saving the pair and date of a stored rate replaces that row (a new id).
Result<ExchangeRate> create_exchange_rate(db::Database& db, const ExchangeRate& rate);
Result<ExchangeRate> update_exchange_rate(db::Database& db, const ExchangeRate& rate);
Status delete_exchange_rate(db::Database& db, std::int64_t id);
// The amount times the rate found, unrounded.
Result<CurrencyConversion> convert_currency(db::Database& db, const std::string& from, const std::string& to,
                                            double amount, const std::string& date);

}  // namespace corvanta::tracking
