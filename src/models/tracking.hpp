/*
 * Gives classes, locations, currencies and exchange rates three shapes each: a full record, a
 * filter made of optionals, and a list row with a plain id and no timestamps. A conversion has a
 * single result type. All are plain aggregates that check nothing, so the code filling them
 * answers for valid codes, dates and rates. The traits further down name the fields for generic
 * record code and mark those that are not the record's own columns. A member left out of the
 * traits is invisible to code that works through them.
 */
#pragma once
// The tracking dimensions and the currencies: the class tree, locations,
// currencies, dated exchange rates, their filters, list rows and the
// result of a conversion.
#include "core/record.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace corvanta {

struct Class {
    std::optional<std::int64_t> id;
    std::string name;
    std::optional<std::string> description;
    // Points to the class one level up; no value means a class at the top. The tree exists only
    // through these ids, so finding all ancestors means following them one record at a time.
    std::optional<std::int64_t> parent_id;
    // Starts false, so a class built in code is inactive until this is set.
    bool is_active = false;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct ClassFilter {
    std::optional<std::string> search;
    // No value is not the same as false: false asks for inactive classes.
    std::optional<bool> is_active;
    // An optional has one empty state, so it cannot express both "any parent" and "no parent".
    std::optional<std::int64_t> parent_id;
};

struct ClassListItem {
    // A list row stands for a record that already exists, hence no optional; the 0 is just the
    // value before the row is filled.
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::int64_t> parent_id;
    std::optional<std::string> parent_name;
    bool is_active = false;
    // Whoever fills the row has to work out depth and full_name, which come from no column. Left
    // alone they stay 0 and empty.
    std::int32_t depth = 0;
    std::string full_name;
};

// Flat, unlike Class: there is no parent, so its list row needs no depth, full name or parent
// name.
struct Location {
    std::optional<std::int64_t> id;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> address;
    bool is_active = false;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

struct LocationFilter {
    std::optional<std::string> search;
    std::optional<bool> is_active;
};

struct LocationListItem {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> address;
    bool is_active = false;
};

struct Currency {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::string symbol;
    // Digits after the decimal point: with 2, an amount of 21.989 rounds to 21.99, with 0 to 22.
    // The initial 0 is a real setting and not "unknown", so a currency with fractions needs it
    // set.
    std::int32_t decimal_places = 0;
    bool is_active = false;
    std::optional<std::string> created_at;
};

// The positional form reads (is_active, search).
struct CurrencyFilter {
    // Stands before the search text, while ClassFilter and LocationFilter have the search text
    // first. A positional initialiser can therefore not be carried over from one filter to
    // another.
    std::optional<bool> is_active;
    std::optional<std::string> search;
};

struct CurrencyListItem {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::string symbol;
    std::int32_t decimal_places = 0;
    bool is_active = false;
};

// One unit of `from_currency_code` is worth `rate` units of
// `to_currency_code` from `effective_date` on. A rate is a factor, not an
// amount of money: it keeps its full precision.
struct ExchangeRate {
    std::optional<std::int64_t> id;
    std::string from_currency_code;
    std::string to_currency_code;
    // At 1.25, 100 units of the first currency are worth 125 of the second. The factor holds in
    // that direction only: the way back is 1 / 1.25 = 0.8. The initial 0 would turn an amount into
    // 0, so it has to be replaced.
    double rate = 0;
    // A rate has a first day but no last one, so several rows may exist for one pair of codes and
    // a reader has to choose between them by date.
    std::string effective_date;
    std::string source;
    std::optional<std::string> created_at;
};

struct ExchangeRateFilter {
    std::optional<std::string> from_currency_code;
    std::optional<std::string> to_currency_code;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
};

struct ExchangeRateListItem {
    // The list row repeats the rate's fields except created_at; a field added to ExchangeRate does
    // not appear here by itself.
    std::int64_t id = 0;
    std::string from_currency_code;
    std::string to_currency_code;
    double rate = 0;
    std::string effective_date;
    std::string source;
};

// Amounts here are in any currency and unrounded: a conversion answers the
// product as it is, for the caller to round to the currency's places.
struct CurrencyConversion {
    // Named without the "_code" ending that ExchangeRate uses, so the field names of the two types
    // are not interchangeable.
    std::string from_currency;
    std::string to_currency;
    // An original amount of 19.99 at a rate of 1.1 gives 21.989, and that is what converted_amount
    // holds.
    double original_amount = 0;
    double converted_amount = 0;
    // The rate and its date travel with the result, so the caller can tell which factor was
    // applied and from which day it holds.
    double rate = 0;
    std::string effective_date;
};

}  // namespace corvanta

namespace corvanta::json {

template <>
struct RecordTraits<Class> {
    static constexpr std::string_view name = "Class";
    static const auto& fields() {
        using C = Class;
        // Built once, on the first call, and shared by reference afterwards. No third argument is
        // passed for is_active, so the member's own false is the only default given here.
        static const auto f =
            make_fields(field("id", &C::id), field("name", &C::name), field("description", &C::description),
                        field("parent_id", &C::parent_id), field("is_active", &C::is_active),
                        field("created_at", &C::created_at), field("updated_at", &C::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<ClassFilter> {
    static constexpr std::string_view name = "ClassFilter";
    static const auto& fields() {
        static const auto f =
            make_fields(field("search", &ClassFilter::search), field("is_active", &ClassFilter::is_active),
                        field("parent_id", &ClassFilter::parent_id));
        return f;
    }
};

template <>
struct RecordTraits<ClassListItem> {
    static constexpr std::string_view name = "ClassListItem";
    static const auto& fields() {
        using C = ClassListItem;
        // Two kinds of mark: parent_name is joined, as it belongs to the parent's record, while
        // depth and full_name are not_stored, as they are worked out.
        static const auto f =
            make_fields(field("id", &C::id), field("name", &C::name), field("description", &C::description),
                        field("parent_id", &C::parent_id), field("parent_name", &C::parent_name).joined(),
                        field("is_active", &C::is_active), field("depth", &C::depth).not_stored(),
                        field("full_name", &C::full_name).not_stored());
        return f;
    }
};

template <>
struct RecordTraits<Location> {
    static constexpr std::string_view name = "Location";
    static const auto& fields() {
        using L = Location;
        // Without marks: each field is the location's own data.
        static const auto f =
            make_fields(field("id", &L::id), field("name", &L::name), field("description", &L::description),
                        field("address", &L::address), field("is_active", &L::is_active),
                        field("created_at", &L::created_at), field("updated_at", &L::updated_at));
        return f;
    }
};

template <>
struct RecordTraits<LocationFilter> {
    static constexpr std::string_view name = "LocationFilter";
    static const auto& fields() {
        static const auto f =
            make_fields(field("search", &LocationFilter::search), field("is_active", &LocationFilter::is_active));
        return f;
    }
};

template <>
struct RecordTraits<LocationListItem> {
    static constexpr std::string_view name = "LocationListItem";
    static const auto& fields() {
        using L = LocationListItem;
        static const auto f =
            make_fields(field("id", &L::id), field("name", &L::name), field("description", &L::description),
                        field("address", &L::address), field("is_active", &L::is_active));
        return f;
    }
};

template <>
struct RecordTraits<Currency> {
    static constexpr std::string_view name = "Currency";
    static const auto& fields() {
        using C = Currency;
        static const auto f = make_fields(field("id", &C::id), field("code", &C::code), field("name", &C::name),
                                          field("symbol", &C::symbol), field("decimal_places", &C::decimal_places),
                                          field("is_active", &C::is_active), field("created_at", &C::created_at));
        return f;
    }
};

template <>
struct RecordTraits<CurrencyFilter> {
    static constexpr std::string_view name = "CurrencyFilter";
    static const auto& fields() {
        // Follows the struct's order, is_active first.
        static const auto f =
            make_fields(field("is_active", &CurrencyFilter::is_active), field("search", &CurrencyFilter::search));
        return f;
    }
};

template <>
struct RecordTraits<CurrencyListItem> {
    static constexpr std::string_view name = "CurrencyListItem";
    static const auto& fields() {
        using C = CurrencyListItem;
        static const auto f = make_fields(field("id", &C::id), field("code", &C::code), field("name", &C::name),
                                          field("symbol", &C::symbol), field("decimal_places", &C::decimal_places),
                                          field("is_active", &C::is_active));
        return f;
    }
};

template <>
struct RecordTraits<ExchangeRate> {
    static constexpr std::string_view name = "ExchangeRate";
    static const auto& fields() {
        using E = ExchangeRate;
        // Names and member pointers are paired by hand. Both currency codes are strings, so
        // swapping their pointers would still compile and would turn each rate around.
        static const auto f = make_fields(field("id", &E::id), field("from_currency_code", &E::from_currency_code),
                                          field("to_currency_code", &E::to_currency_code), field("rate", &E::rate),
                                          field("effective_date", &E::effective_date), field("source", &E::source),
                                          field("created_at", &E::created_at));
        return f;
    }
};

template <>
struct RecordTraits<ExchangeRateFilter> {
    static constexpr std::string_view name = "ExchangeRateFilter";
    static const auto& fields() {
        using E = ExchangeRateFilter;
        static const auto f = make_fields(field("from_currency_code", &E::from_currency_code),
                                          field("to_currency_code", &E::to_currency_code),
                                          field("date_from", &E::date_from), field("date_to", &E::date_to));
        return f;
    }
};

template <>
struct RecordTraits<ExchangeRateListItem> {
    static constexpr std::string_view name = "ExchangeRateListItem";
    static const auto& fields() {
        using E = ExchangeRateListItem;
        // Has to keep the names used for ExchangeRate if a caller is to read both shapes alike.
        static const auto f = make_fields(field("id", &E::id), field("from_currency_code", &E::from_currency_code),
                                          field("to_currency_code", &E::to_currency_code), field("rate", &E::rate),
                                          field("effective_date", &E::effective_date), field("source", &E::source));
        return f;
    }
};

template <>
struct RecordTraits<CurrencyConversion> {
    static constexpr std::string_view name = "CurrencyConversion";
    static const auto& fields() {
        using C = CurrencyConversion;
        // Every field is marked not_stored, because a conversion is an answer worked out from a
        // rate and not a record of its own.
        static const auto f = make_fields(
            field("from_currency", &C::from_currency).not_stored(), field("to_currency", &C::to_currency).not_stored(),
            field("original_amount", &C::original_amount).not_stored(),
            field("converted_amount", &C::converted_amount).not_stored(), field("rate", &C::rate).not_stored(),
            field("effective_date", &C::effective_date).not_stored());
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using TrackingRecords = json::RecordList<Class, ClassFilter, ClassListItem, Location, LocationFilter, LocationListItem,
                                         Currency, CurrencyFilter, CurrencyListItem, ExchangeRate, ExchangeRateFilter,
                                         ExchangeRateListItem, CurrencyConversion>;
}  // namespace corvanta
