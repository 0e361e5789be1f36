/*
 * Declares the result records of four period or year reports and describes them to the generic
 * record layer. Each report struct holds its period or year, its totals and one or two lists of
 * line records, so a line type is defined before the report that contains it. The traits follow
 * the same order and give each member its text name, which lets a report be written out together
 * with its nested lines. No arithmetic happens here: whoever fills a report must keep totals and
 * lines in agreement. PartyReportRecords lists the eight records for generic use.
 */
#pragma once
// Records of the reports built from documents rather than the journal:
// income per customer and expense per vendor over a period, the margins of
// what was sold, and the 1099 payments of a tax year. Only written.
#include "core/money.hpp"
#include "core/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// One customer's line. The three amounts are separate values and none is derived here, so the code
// that fills the line must keep outstanding in step with the other two.
struct CustomerIncome {
    std::int64_t customer_id = 0;
    std::string customer_name;
    std::int64_t invoice_count = 0;
    Money total_invoiced;
    Money total_paid;
    Money outstanding;
};

struct IncomeByCustomerReport {
    // The period is repeated in the report as text, so that the written result says which days its
    // figures cover without the request beside it.
    std::string start_date;
    std::string end_date;
    std::vector<CustomerIncome> customers;
    Money total_income;
};

// Mirrors CustomerIncome on the purchase side, but its amounts have other names: total_amount and
// paid_amount here, total_invoiced and total_paid there. Code shared between the two cannot rely
// on equal names.
struct VendorExpense {
    std::int64_t vendor_id = 0;
    std::string vendor_name;
    std::int64_t bill_count = 0;
    Money total_amount;
    Money paid_amount;
    Money outstanding;
};

struct ExpenseByVendorReport {
    std::string start_date;
    std::string end_date;
    std::vector<VendorExpense> vendors;
    Money total_expenses;
};

struct ProfitMarginItem {
    // Products and services share this type, and nothing here makes an id unique across both; read
    // it together with item_type or the list the item is in.
    std::int64_t id = 0;
    std::optional<std::string> sku_or_code;
    std::string name;
    // The unit cost and the units are doubles while the amounts are Money: a cost such as 0.125
    // each or a quantity of 2.5 need not be a whole number of cents or units.
    double unit_cost = 0;
    double units_sold = 0;
    Money total_revenue;
    Money total_cost;
    Money gross_profit;
    // A percentage, not an amount. A margin is profit over revenue, so an item with no revenue has
    // no defined margin and its filler must choose a value; the 0 here is the starting one.
    double profit_margin_pct = 0;
    std::string item_type;
};

struct ProfitMarginReport {
    std::string start_date;
    std::string end_date;
    std::vector<ProfitMarginItem> products;
    std::vector<ProfitMarginItem> services;
    Money total_revenue;
    Money total_cost;
    Money total_profit;
    // Not to be rebuilt by averaging the items' margins. Items earning 50 on 200 (25%) and 400 on
    // 800 (50%) make 450 on 1,000, which is 45%, not 37.5%.
    double overall_margin_pct = 0;
};

struct Vendor1099Item {
    std::int64_t vendor_id = 0;
    // The vendor's number, contact, address parts and tax id may each be missing, and empty says
    // so plainly; an empty string would look like a recorded value.
    std::optional<std::string> vendor_number;
    std::string company_name;
    std::optional<std::string> contact_name;
    std::optional<std::string> address_line1;
    std::optional<std::string> address_line2;
    std::optional<std::string> city;
    std::optional<std::string> state;
    std::optional<std::string> postal_code;
    std::optional<std::string> tax_id;
    // Unlike tax_id this is not optional, so its presence does not prove that a tax id is there.
    std::string tax_id_type;
    Money total_payments;
    std::int32_t payment_count = 0;
};

struct Vendor1099Report {
    std::int32_t tax_year = 0;
    // Carried with the result so that a reader can see which amount the vendors were measured
    // against, and that vendors_above_threshold depends on it.
    Money threshold;
    std::int32_t total_vendors = 0;
    std::int32_t vendors_above_threshold = 0;
    Money total_reportable_payments;
    std::vector<Vendor1099Item> vendors;
};

}  // namespace corvanta

namespace corvanta::json {

// A specialisation has to be declared before anything makes the compiler instantiate the general
// template for that type; hence the traits stand ahead of the record list at the end.
template <>
struct RecordTraits<CustomerIncome> {
    static constexpr std::string_view name = "CustomerIncome";
    static const auto& fields() {
        using C = CustomerIncome;
        // No default is listed in this or the other traits of these reports: defaults help a
        // reader fill in absent values, and these records are written, not read.
        static const auto f =
            make_fields(field("customer_id", &C::customer_id), field("customer_name", &C::customer_name),
                        field("invoice_count", &C::invoice_count), field("total_invoiced", &C::total_invoiced),
                        field("total_paid", &C::total_paid), field("outstanding", &C::outstanding));
        return f;
    }
};

template <>
struct RecordTraits<IncomeByCustomerReport> {
    static constexpr std::string_view name = "IncomeByCustomerReport";
    static const auto& fields() {
        using R = IncomeByCustomerReport;
        // customers is a list of records, so writing it relies on the traits of CustomerIncome
        // above.
        static const auto f = make_fields(field("start_date", &R::start_date), field("end_date", &R::end_date),
                                          field("customers", &R::customers), field("total_income", &R::total_income));
        return f;
    }
};

template <>
struct RecordTraits<VendorExpense> {
    static constexpr std::string_view name = "VendorExpense";
    static const auto& fields() {
        using V = VendorExpense;
        static const auto f = make_fields(field("vendor_id", &V::vendor_id), field("vendor_name", &V::vendor_name),
                                          field("bill_count", &V::bill_count), field("total_amount", &V::total_amount),
                                          field("paid_amount", &V::paid_amount), field("outstanding", &V::outstanding));
        return f;
    }
};

template <>
struct RecordTraits<ExpenseByVendorReport> {
    static constexpr std::string_view name = "ExpenseByVendorReport";
    static const auto& fields() {
        using R = ExpenseByVendorReport;
        static const auto f = make_fields(field("start_date", &R::start_date), field("end_date", &R::end_date),
                                          field("vendors", &R::vendors), field("total_expenses", &R::total_expenses));
        return f;
    }
};

template <>
struct RecordTraits<ProfitMarginItem> {
    static constexpr std::string_view name = "ProfitMarginItem";
    static const auto& fields() {
        using P = ProfitMarginItem;
        // Both lists of the margin report are written with this one field list, so a field added
        // for services also appears on products.
        static const auto f =
            make_fields(field("id", &P::id), field("sku_or_code", &P::sku_or_code), field("name", &P::name),
                        field("unit_cost", &P::unit_cost), field("units_sold", &P::units_sold),
                        field("total_revenue", &P::total_revenue), field("total_cost", &P::total_cost),
                        field("gross_profit", &P::gross_profit), field("profit_margin_pct", &P::profit_margin_pct),
                        field("item_type", &P::item_type));
        return f;
    }
};

template <>
struct RecordTraits<ProfitMarginReport> {
    static constexpr std::string_view name = "ProfitMarginReport";
    static const auto& fields() {
        using R = ProfitMarginReport;
        // products and services are two fields of the same element type; item_type in each element
        // repeats the distinction for a reader who merges the lists.
        static const auto f =
            make_fields(field("start_date", &R::start_date), field("end_date", &R::end_date),
                        field("products", &R::products), field("services", &R::services),
                        field("total_revenue", &R::total_revenue), field("total_cost", &R::total_cost),
                        field("total_profit", &R::total_profit), field("overall_margin_pct", &R::overall_margin_pct));
        return f;
    }
};

template <>
struct RecordTraits<Vendor1099Item> {
    static constexpr std::string_view name = "Vendor1099Item";
    static const auto& fields() {
        using V = Vendor1099Item;
        // The names are the written form of the report; renaming a C++ member is harmless to its
        // readers, renaming the text beside it is not.
        static const auto f =
            make_fields(field("vendor_id", &V::vendor_id), field("vendor_number", &V::vendor_number),
                        field("company_name", &V::company_name), field("contact_name", &V::contact_name),
                        field("address_line1", &V::address_line1), field("address_line2", &V::address_line2),
                        field("city", &V::city), field("state", &V::state), field("postal_code", &V::postal_code),
                        field("tax_id", &V::tax_id), field("tax_id_type", &V::tax_id_type),
                        field("total_payments", &V::total_payments), field("payment_count", &V::payment_count));
        return f;
    }
};

template <>
struct RecordTraits<Vendor1099Report> {
    static constexpr std::string_view name = "Vendor1099Report";
    static const auto& fields() {
        using R = Vendor1099Report;
        // The vendors come last, after the year, threshold and totals that sum them up.
        static const auto f = make_fields(
            field("tax_year", &R::tax_year), field("threshold", &R::threshold),
            field("total_vendors", &R::total_vendors), field("vendors_above_threshold", &R::vendors_above_threshold),
            field("total_reportable_payments", &R::total_reportable_payments), field("vendors", &R::vendors));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using PartyReportRecords =
    json::RecordList<CustomerIncome, IncomeByCustomerReport, VendorExpense, ExpenseByVendorReport, ProfitMarginItem,
                     ProfitMarginReport, Vendor1099Item, Vendor1099Report>;
}  // namespace corvanta
