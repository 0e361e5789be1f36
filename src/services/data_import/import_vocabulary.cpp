// The import's entity types, target fields, presets and keywords as tables.
#include "services/data_import/import_vocabulary.hpp"

#include <array>
#include <utility>

namespace corvanta::data_import {

namespace {

// Holds the import's vocabulary as tables of string literals and hands it out to the rest of the
// import. The kinds and the presets are each built once, on first use, and then only read; kinds
// are copied out into the model's owning types, while presets and keyword rows are lent from
// storage that lasts as long as the program. The tables meet only through their key strings,
// compared byte for byte, so a kind or field key renamed in one has to be renamed in the others.
struct FieldDef {
    std::string_view key;
    std::string_view label;
    bool required;
};

// One importable kind. The id is what target_fields compares and what a preset's entity_type
// names; the label is only passed on. The views point at literals, so copying a definition copies
// no text.
struct EntityDef {
    std::string_view id;
    std::string_view label;
    std::vector<FieldDef> fields;
};

// The table of kinds, built on the first call and shared by later ones. The size is part of the
// type: an eighth kind does not compile until the 7 is raised, and raising it without adding a row
// would leave an entry with an empty id. A field key has meaning only within its kind: unit_price
// is "Sales Price" for products and "Unit Price" for invoices.
const std::array<EntityDef, 7>& entity_defs() {
    static const std::array<EntityDef, 7> defs{{
        {"customers",
         "Customers",
         {{"company_name", "Company Name", true},
          {"first_name", "First Name", false},
          {"last_name", "Last Name", false},
          {"email", "Email", false},
          {"phone", "Phone", false},
          {"billing_address_line1", "Address Line 1", false},
          {"billing_city", "City", false},
          {"billing_state", "State", false},
          {"billing_postal_code", "Postal Code", false},
          {"billing_country", "Country", false},
          {"payment_terms", "Payment Terms (days)", false},
          {"notes", "Notes", false}}},
        {"vendors",
         "Vendors",
         {{"company_name", "Company Name", true},
          {"contact_name", "Contact Name", false},
          {"email", "Email", false},
          {"phone", "Phone", false},
          {"address_line1", "Address Line 1", false},
          {"city", "City", false},
          {"state", "State", false},
          {"postal_code", "Postal Code", false},
          {"country", "Country", false},
          {"payment_terms", "Payment Terms (days)", false},
          {"account_number", "Account Number", false},
          {"notes", "Notes", false}}},
        {"products",
         "Products",
         {{"name", "Product Name", true},
          {"sku", "SKU", false},
          {"description", "Description", false},
          {"unit_price", "Sales Price", false},
          {"cost_price", "Cost Price", false},
          {"quantity_on_hand", "Qty on Hand", false},
          {"reorder_point", "Reorder Point", false},
          {"unit_of_measure", "Unit of Measure", false},
          {"category", "Category", false}}},
        {"services",
         "Services",
         {{"name", "Service Name", true},
          {"code", "Code", false},
          {"description", "Description", false},
          {"default_price", "Default Price", false}}},
        {"chart_of_accounts",
         "Chart of Accounts",
         {{"account_number", "Account Number", true},
          {"name", "Account Name", true},
          {"account_type", "Account Type", true},
          {"description", "Description", false},
          {"opening_balance", "Opening Balance", false}}},
        {"invoices",
         "Invoices",
         {{"invoice_number", "Invoice Number", false},
          {"customer_name", "Customer Name", true},
          {"invoice_date", "Invoice Date", true},
          {"due_date", "Due Date", false},
          {"item_description", "Item Description", false},
          {"quantity", "Quantity", false},
          {"unit_price", "Unit Price", false},
          {"amount", "Amount", false},
          {"tax_amount", "Tax Amount", false},
          {"notes", "Notes", false},
          {"status", "Status", false}}},
        {"bills",
         "Bills",
         {{"bill_number", "Bill Number", false},
          {"vendor_name", "Vendor Name", true},
          {"bill_date", "Bill Date", true},
          {"due_date", "Due Date", false},
          {"item_description", "Item Description", false},
          {"quantity", "Quantity", false},
          {"unit_price", "Unit Price", false},
          {"amount", "Amount", false},
          {"notes", "Notes", false},
          {"status", "Status", false}}},
    }};
    return defs;
}

// Copies the views into strings of the caller's own, in table order, so a caller may change or
// keep its list without touching the shared table.
std::vector<ImportTargetField> fields_of(const EntityDef& e) {
    std::vector<ImportTargetField> out;
    out.reserve(e.fields.size());
    for (const auto& f : e.fields) out.push_back({std::string(f.key), std::string(f.label), f.required});
    return out;
}

using Pair = std::pair<std::string_view, std::string_view>;  // header, target field

// A preset as written in the table, before it is turned into the model's type. Several presets
// share a vendor_name, so only the id tells them apart; the vendor_name is what a recognised file
// reports as its suggested source.
struct TemplateDef {
    std::string_view id;
    std::string_view vendor_name;
    std::string_view entity_type;
    std::vector<Pair> mappings;
};

// Row order matters when two presets score alike. "Company Name", "Email" and "Phone" score 3 for
// both zoho_customers and zoho_vendors, and the customers preset wins because it stands first.
// Headers may be written in any case, but without outer spaces: the matching lower-cases them and
// does not trim them, while the file's own headers are trimmed.
std::vector<ImportTemplate> build_templates() {
    // Needed only while the presets are built; the result owns copies of the texts.
    const TemplateDef defs[] = {
        {"qb_customers",
         "QuickBooks",
         "customers",
         {{"Customer", "company_name"},
          {"First Name", "first_name"},
          {"Last Name", "last_name"},
          {"Email", "email"},
          {"Phone", "phone"},
          {"Billing Address Line 1", "billing_address_line1"},
          {"Billing City", "billing_city"},
          {"Billing State", "billing_state"},
          {"Billing ZIP", "billing_postal_code"},
          {"Billing Country", "billing_country"},
          {"Terms", "payment_terms"},
          {"Notes", "notes"}}},
        {"qb_vendors",
         "QuickBooks",
         "vendors",
         {{"Vendor", "company_name"},
          {"Contact", "contact_name"},
          {"Email", "email"},
          {"Phone", "phone"},
          {"Address Line 1", "address_line1"},
          {"City", "city"},
          {"State", "state"},
          {"ZIP", "postal_code"},
          {"Account No.", "account_number"}}},
        {"qb_products",
         "QuickBooks",
         "products",
         {{"Item Name", "name"},
          {"Item Description", "description"},
          {"Sales Price", "unit_price"},
          {"Cost", "cost_price"},
          {"Quantity On Hand", "quantity_on_hand"},
          {"Reorder Point", "reorder_point"}}},
        {"qb_coa",
         "QuickBooks",
         "chart_of_accounts",
         {{"Account", "name"},
          {"Type", "account_type"},
          {"Number", "account_number"},
          {"Description", "description"},
          {"Balance", "opening_balance"}}},
        {"fb_customers",
         "FreshBooks",
         "customers",
         {{"Organization", "company_name"},
          {"First Name", "first_name"},
          {"Last Name", "last_name"},
          {"Email", "email"},
          {"Phone", "phone"},
          {"Street", "billing_address_line1"},
          {"City", "billing_city"},
          {"Province/State", "billing_state"},
          {"Postal Code", "billing_postal_code"},
          {"Country", "billing_country"}}},
        {"fb_products",
         "FreshBooks",
         "services",
         {{"Item Name", "name"}, {"Description", "description"}, {"Rate", "default_price"}}},
        {"wave_customers",
         "Wave",
         "customers",
         {{"Customer Name", "company_name"},
          {"Email", "email"},
          {"Phone", "phone"},
          {"Address Line 1", "billing_address_line1"},
          {"City", "billing_city"},
          {"Province/State", "billing_state"},
          {"Postal Code/Zip Code", "billing_postal_code"},
          {"Country", "billing_country"}}},
        {"wave_vendors",
         "Wave",
         "vendors",
         {{"Vendor Name", "company_name"},
          {"Email", "email"},
          {"Phone", "phone"},
          {"Address Line 1", "address_line1"},
          {"City", "city"},
          {"Province/State", "state"},
          {"Postal Code/Zip Code", "postal_code"}}},
        {"wave_coa",
         "Wave",
         "chart_of_accounts",
         {{"Account Name", "name"},
          {"Account Type", "account_type"},
          {"Account Number", "account_number"},
          {"Description", "description"}}},
        {"sage_customers",
         "Sage",
         "customers",
         {{"Company Name", "company_name"},
          {"Contact First Name", "first_name"},
          {"Contact Last Name", "last_name"},
          {"Email Address", "email"},
          {"Telephone", "phone"},
          {"Address 1", "billing_address_line1"},
          {"City", "billing_city"},
          {"State", "billing_state"},
          {"Zip Code", "billing_postal_code"}}},
        {"sage_vendors",
         "Sage",
         "vendors",
         {{"Vendor Name", "company_name"},
          {"Contact Name", "contact_name"},
          {"Email Address", "email"},
          {"Telephone", "phone"},
          {"Address 1", "address_line1"},
          {"City", "city"},
          {"State", "state"},
          {"Zip Code", "postal_code"}}},
        {"zoho_customers",
         "Zoho Books",
         "customers",
         {{"Company Name", "company_name"},
          {"First Name", "first_name"},
          {"Last Name", "last_name"},
          {"Email", "email"},
          {"Phone", "phone"},
          {"Billing Address", "billing_address_line1"},
          {"Billing City", "billing_city"},
          {"Billing State", "billing_state"},
          {"Billing Code", "billing_postal_code"},
          {"Billing Country", "billing_country"},
          {"Payment Terms", "payment_terms"}}},
        {"zoho_vendors",
         "Zoho Books",
         "vendors",
         {{"Company Name", "company_name"},
          {"First Name", "first_name"},
          {"Last Name", "last_name"},
          {"Email", "email"},
          {"Phone", "phone"},
          {"Billing Address", "address_line1"},
          {"Billing City", "city"},
          {"Billing State", "state"},
          {"Billing Code", "postal_code"}}},
        {"zoho_products",
         "Zoho Books",
         "products",
         {{"Item Name", "name"},
          {"SKU", "sku"},
          {"Description", "description"},
          {"Rate", "unit_price"},
          {"Purchase Rate", "cost_price"},
          {"Stock on Hand", "quantity_on_hand"},
          {"Reorder Level", "reorder_point"},
          {"Unit", "unit_of_measure"}}},
    };
    std::vector<ImportTemplate> out;
    for (const auto& d : defs) {
        ImportTemplate t{std::string(d.id), std::string(d.vendor_name), std::string(d.entity_type), {}};
        // Numbers the mappings from 0 within each preset: in qb_products "Item Name" is 0 and
        // "Sales Price" is 2. This is not a column of an imported file; suggest_from_preset looks
        // that up by header.
        std::uint64_t position = 0;
        for (const auto& [header, target] : d.mappings)
            t.header_mappings.push_back({position++, std::string(header), std::string(target)});
        out.push_back(std::move(t));
    }
    return out;
}

// Keywords must be lower case and trimmed, since they are compared whole with normalised headers:
// "Customer" matches here, "Customer ID" does not. Customer and vendor words share one list
// because both kinds call the field company_name; other columns then decide which kind is guessed.
constexpr std::string_view kCompany[] = {"company", "company name", "organization", "customer",
                                         "vendor",  "vendor name",  "customer name"};
constexpr std::string_view kFirst[] = {"first name", "first", "given name"};
constexpr std::string_view kLast[] = {"last name", "last", "surname", "family name"};
constexpr std::string_view kEmail[] = {"email", "email address", "e-mail"};
constexpr std::string_view kPhone[] = {"phone", "telephone", "phone number", "work phone", "mobile"};
constexpr std::string_view kAddress[] = {"address",   "street",          "address line 1",
                                         "address 1", "billing address", "billing address line 1"};
constexpr std::string_view kCity[] = {"city", "billing city"};
constexpr std::string_view kState[] = {"state", "province", "billing state", "province/state"};
constexpr std::string_view kPostal[] = {"zip",         "postal code",  "zip code",
                                        "billing zip", "billing code", "postal code/zip code"};
constexpr std::string_view kCountry[] = {"country", "billing country"};
constexpr std::string_view kName[] = {"name", "item name", "product name", "service name"};
constexpr std::string_view kSku[] = {"sku", "item code", "product code"};
// "memo" is also listed in kNotes. The description row comes first, so a memo column becomes notes
// only when description is taken or is no field of the preset's kind.
constexpr std::string_view kDescription[] = {"description", "item description", "memo"};
constexpr std::string_view kPrice[] = {"price", "rate", "unit price", "sales price", "amount"};
constexpr std::string_view kCost[] = {"cost", "cost price", "purchase price", "purchase rate"};
constexpr std::string_view kQuantity[] = {"qty", "quantity", "quantity on hand", "stock on hand", "qty on hand"};
// The match is exact to the last character, which is why "account no" and "account no." are both
// listed.
constexpr std::string_view kAccountNumber[] = {"account number", "account no", "number", "acct no", "account no."};
constexpr std::string_view kAccountName[] = {"account name", "account"};
// Finding this field can settle the kind: "Name" and "Type" fit no preset well enough, and the
// keywords then suggest chart_of_accounts.
constexpr std::string_view kAccountType[] = {"account type", "type"};
constexpr std::string_view kNotes[] = {"notes", "note", "memo", "comment"};
constexpr std::string_view kTerms[] = {"terms", "payment terms"};
constexpr std::string_view kContact[] = {"contact", "contact name"};

// Tried from the top for each column, so the order decides for a keyword listed twice. Two rows
// lead to name, but a field is given out once: with "Name" and "Account" in that order, the first
// column takes it and the second gets no suggestion. The rows hold spans of the arrays above,
// which must therefore keep static storage.
constexpr KeywordRow kKeywordRows[] = {
    {"company_name", kCompany},
    {"first_name", kFirst},
    {"last_name", kLast},
    {"email", kEmail},
    {"phone", kPhone},
    {"billing_address_line1", kAddress},
    {"billing_city", kCity},
    {"billing_state", kState},
    {"billing_postal_code", kPostal},
    {"billing_country", kCountry},
    {"name", kName},
    {"sku", kSku},
    {"description", kDescription},
    {"unit_price", kPrice},
    {"cost_price", kCost},
    {"quantity_on_hand", kQuantity},
    {"account_number", kAccountNumber},
    {"name", kAccountName},
    {"account_type", kAccountType},
    {"notes", kNotes},
    {"payment_terms", kTerms},
    {"contact_name", kContact},
};

}  // namespace

std::vector<ImportEntityType> entity_types() {
    std::vector<ImportEntityType> out;
    for (const auto& e : entity_defs()) out.push_back({std::string(e.id), std::string(e.label), fields_of(e)});
    return out;
}

std::optional<std::vector<ImportTargetField>> target_fields(std::string_view entity_type) {
    for (const auto& e : entity_defs())
        if (e.id == entity_type) return fields_of(e);
    // Tells an unknown kind apart from one without fields. In parse_import_file an absent list
    // means that keywords are not limited to a kind.
    return std::nullopt;
}

// The reference and pointers to its elements stay good for the whole run, which best_preset relies
// on when it returns the address of a preset.
const std::vector<ImportTemplate>& templates() {
    static const std::vector<ImportTemplate> all = build_templates();
    return all;
}

// Lends a view of the constant table; nothing is copied, and the length follows the rows.
std::span<const KeywordRow> column_keywords() { return kKeywordRows; }

}  // namespace corvanta::data_import
