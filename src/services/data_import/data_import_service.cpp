// The import run's frame and the five kinds whose rows become one record
// each: customers, vendors, products, services and accounts.
#include "services/data_import/data_import_service.hpp"

#include "core/text.hpp"
#include "core/written_number.hpp"
#include "db/transaction.hpp"
#include "services/common/validators.hpp"
#include "services/data_import/document_import.hpp"
#include "services/data_import/import_vocabulary.hpp"
#include "services/ledger/accounts.hpp"
#include "services/purchases/vendor_service.hpp"
#include "services/sales/customer_service.hpp"
#include "services/sales/product_service.hpp"
#include "services/sales/service_items.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>

namespace corvanta::data_import {

namespace {

// run_import refuses any type not listed here before it picks an importer. A type added here also
// needs its branch in row_importer, which otherwise hands its rows to import_account.
constexpr std::array<std::string_view, 7> kEntityTypes = {"customers",         "vendors",  "products", "services",
                                                          "chart_of_accounts", "invoices", "bills"};

// A count that fails reads as no duplicate, so the row goes on to its
// insert (whose own error, if any, is then reported).
template <typename... A>
bool counts_any(db::Connection& c, const char* sql, const A&... args) {
    auto n = c.query_value<std::int64_t>(sql, args...);
    return n && *n > 0;
}

Status duplicate(std::string_view kind, std::string_view name) {
    return fail(AppError::validation(fmt::format("Duplicate: {} '{}' already exists", kind, name)));
}

// The check and the insert of one row in one transaction under the lock:
// two imports of one file at once cannot both find no duplicate.
template <typename Body>
Status in_row_transaction(db::Database& db, Body&& body) {
    // The guard is held until the transaction has ended, so the count in `body` and the insert
    // after it see the same rows. A duplicate leaves as a failed Status, which run_import turns
    // into that row's error.
    auto g = db.lock();
    return db::with_transaction(g.connection(), [&]() -> Status { return body(g.connection()); });
}

// A missing amount is 0, but one that cannot be read fails the whole row, unlike a quantity or
// payment terms, which are dropped with a warning.
Result<double> row_amount(const RowRecord& rec, std::string_view key) {
    auto v = amount_of(rec, key);
    if (!v) return fail(AppError::validation(unreadable_amount(v.error())));
    return *v;
}

// A typed cell the import could not read, or does not take: the row is
// saved without it, and the result names the row, the column and the text
// (with `why` when the cell read well but is not the import's to take).
struct Unread {
    // The target field's key, not the file's header; run_import finds the header with column_of
    // when it words the warning.
    std::string field;
    std::string text;
    // Empty means the text could not be read, and picks the wording of unread_cell over
    // untaken_cell. It is only a view, so it has to point at text that outlives the row, such as a
    // literal.
    std::string_view why;
};
using Unreads = std::vector<Unread>;

// No cell and an unreadable cell both give nothing, but only the second is noted in `unread`, so a
// row without terms brings no warning.
std::optional<std::int32_t> terms_of(const RowRecord& rec, Unreads& unread) {
    auto text = given(rec, "payment_terms");
    if (!text) return std::nullopt;
    if (auto days = read_payment_terms(*text)) return days;
    unread.push_back({"payment_terms", *text});
    return std::nullopt;
}

std::optional<double> quantity_of(const RowRecord& rec, std::string_view key, Unreads& unread) {
    auto text = given(rec, key);
    if (!text) return std::nullopt;
    // The plain form is tried first and takes signs and exponents, as in "1e3"; text with grouping
    // commas stops it and goes on to the reader of written numbers.
    if (auto v = plain_float(*text)) return v;
    if (auto v = read_written_number(*text)) return v;  // "1,000"
    unread.push_back({std::string(key), *text});
    return std::nullopt;
}

// Any one of the company, first or last name is enough. The record is built and validated before
// the lock is taken, so a refused row never opens a transaction.
Status import_customer(db::Database& db, const RowRecord& rec, Unreads& unread) {
    auto company = given(rec, "company_name");
    auto first = given(rec, "first_name");
    auto last = given(rec, "last_name");
    if (!company && !first && !last) return fail(AppError::validation("Customer name is required"));
    auto email = given(rec, "email");

    Customer c;
    c.company_name = company;
    c.first_name = first;
    c.last_name = last;
    c.email = email;
    c.phone = given(rec, "phone");
    c.billing_address_line1 = given(rec, "billing_address_line1");
    c.billing_city = given(rec, "billing_city");
    c.billing_state = given(rec, "billing_state");
    c.billing_postal_code = given(rec, "billing_postal_code");
    c.billing_country = given(rec, "billing_country");
    c.payment_terms = terms_of(rec, unread);
    c.notes = given(rec, "notes");
    c.shipping_same_as_billing = true;
    c.tax_exempt = false;
    c.is_active = true;
    // What the customer form refuses, the import refuses too.
    TRY(sales::validate_customer(c));

    return in_row_transaction(db, [&](db::Connection& conn) -> Status {
        // The company name is compared first, and the email only when that found nothing. A row
        // with neither, just a person's name, is not compared with the stored customers at all.
        bool dup = company &&
                   counts_any(conn, "SELECT COUNT(*) FROM customers WHERE LOWER(company_name) = LOWER(?1)", *company);
        if (!dup && email)
            dup = counts_any(conn, "SELECT COUNT(*) FROM customers WHERE LOWER(email) = LOWER(?1)", *email);
        // A row matched by its email may have no company: the message then names the first name,
        // or "Unknown" when only a last name was given.
        if (dup) return duplicate("customer", company ? *company : first ? *first : "Unknown");
        TRY(sales::insert_customer(db, c));
        return {};
    });
}

// Unlike a customer, a vendor needs a company name; a contact name alone does not do. Either the
// same company name or the same email, case aside, makes the row a duplicate.
Status import_vendor(db::Database& db, const RowRecord& rec, Unreads& unread) {
    auto company = given(rec, "company_name");
    if (!company) return fail(AppError::validation("Vendor name is required"));
    auto email = given(rec, "email");

    Vendor v;
    v.company_name = *company;
    v.contact_name = given(rec, "contact_name");
    v.email = email;
    v.phone = given(rec, "phone");
    v.address_line1 = given(rec, "address_line1");
    v.city = given(rec, "city");
    v.state = given(rec, "state");
    v.postal_code = given(rec, "postal_code");
    v.country = given(rec, "country");
    v.notes = given(rec, "notes");
    v.payment_terms = terms_of(rec, unread);
    v.is_1099_eligible = false;
    v.w9_received = false;
    v.is_active = true;
    // What the vendor form refuses, the import refuses too.
    TRY(purchases::validate_vendor(v));

    return in_row_transaction(db, [&](db::Connection& conn) -> Status {
        bool dup = counts_any(conn, "SELECT COUNT(*) FROM vendors WHERE LOWER(company_name) = LOWER(?1)", *company);
        if (!dup && email)
            dup = counts_any(conn, "SELECT COUNT(*) FROM vendors WHERE LOWER(email) = LOWER(?1)", *email);
        if (dup) return duplicate("vendor", *company);
        TRY(purchases::insert_vendor(db, v));
        return {};
    });
}

Status import_product(db::Database& db, const RowRecord& rec, Unreads& unread) {
    auto name = given(rec, "name");
    if (!name) return fail(AppError::validation("Product name is required"));
    auto sku = given(rec, "sku");
    auto quantity = quantity_of(rec, "quantity_on_hand", unread);
    auto reorder = quantity_of(rec, "reorder_point", unread);

    Product p;
    p.name = *name;
    p.sku = sku;
    p.description = given(rec, "description");
    p.unit_price = TRY(row_amount(rec, "unit_price"));
    p.cost_price = TRY(row_amount(rec, "cost_price"));
    // The presence of a readable quantity decides tracking, not its size: a cell of "0" gives a
    // tracked product with none on hand, while an empty or unreadable cell gives an untracked one.
    p.track_inventory = quantity.has_value();
    p.quantity_on_hand = quantity.value_or(0);
    p.reorder_point = reorder.value_or(0);
    p.reorder_quantity = 0;
    p.unit_of_measure = given(rec, "unit_of_measure").value_or("each");
    p.is_taxable = true;
    p.is_service = false;
    p.is_active = true;
    // What the product form refuses, the import refuses too.
    TRY(sales::validate_product(p));

    return in_row_transaction(db, [&](db::Connection& conn) -> Status {
        // With a SKU, a match on either the name or the SKU is a duplicate, so the same name under
        // a new SKU is still refused. Without one, only the name is compared.
        const bool dup = sku ? counts_any(conn,
                                          "SELECT COUNT(*) FROM products WHERE LOWER(name) = LOWER(?1) "
                                          "OR (sku IS NOT NULL AND LOWER(sku) = LOWER(?2))",
                                          *name, *sku)
                             : counts_any(conn, "SELECT COUNT(*) FROM products WHERE LOWER(name) = LOWER(?1)", *name);
        if (dup) return duplicate("product", *name);
        TRY(sales::insert_product(db, p));
        return {};
    });
}

// The last parameter is unused, since no cell of a service is dropped with a warning: an
// unreadable price fails the row. It stays so that the signature fits RowImporter.
Status import_service(db::Database& db, const RowRecord& rec, Unreads&) {
    auto name = given(rec, "name");
    if (!name) return fail(AppError::validation("Service name is required"));

    Service s;
    s.name = *name;
    s.code = given(rec, "code");
    s.description = given(rec, "description");
    s.default_price = TRY(row_amount(rec, "default_price"));
    s.is_taxable = true;
    s.is_active = true;
    // What the service form refuses, the import refuses too.
    TRY(sales::validate_service(s));

    return in_row_transaction(db, [&](db::Connection& conn) -> Status {
        if (counts_any(conn, "SELECT COUNT(*) FROM services WHERE LOWER(name) = LOWER(?1)", *name))
            return duplicate("service", *name);
        TRY(sales::insert_service(db, s));
        return {};
    });
}

Status import_account(db::Database& db, const RowRecord& rec, Unreads& unread) {
    auto number = given(rec, "account_number");
    auto name = given(rec, "name");
    if (!number || !name) return fail(AppError::validation("Account name and number are required"));

    // A mapped opening balance is not taken: a balance comes only from
    // posted entries, so the row says where to enter it.
    if (auto balance = given(rec, "opening_balance"); balance && read_written_number(*balance) != 0.0)
        unread.push_back({"opening_balance", *balance, "opening balances are entered as a journal entry"});
    Account a;
    a.account_number = *number;
    a.name = *name;
    a.description = given(rec, "description");
    a.account_type_id = infer_account_type(given(rec, "account_type").value_or(""));
    a.is_system_account = false;
    a.is_active = true;

    // Only the account number is compared here, and exactly, without folding case; the name plays
    // no part in the duplicate test.
    return in_row_transaction(db, [&](db::Connection& conn) -> Status {
        if (counts_any(conn, "SELECT COUNT(*) FROM accounts WHERE account_number = ?1", *number))
            return duplicate("account number", *number);
        TRY(ledger::insert_account(db, a));
        return {};
    });
}

using RowImporter = Status (*)(db::Database&, const RowRecord&, Unreads&);

// The last return stands for "chart_of_accounts": run_import has by then refused unknown types and
// sent invoices and bills to import_documents.
RowImporter row_importer(std::string_view type) {
    if (type == "customers") return import_customer;
    if (type == "vendors") return import_vendor;
    if (type == "products") return import_product;
    if (type == "services") return import_service;
    return import_account;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (text.find(w) != std::string_view::npos) return true;
    return false;
}

// Plain ASCII digits only. std::isdigit would need a cast for negative char values, which the
// bytes of UTF-8 text can be, and depends on the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits from `at`; gives how many were read.
std::size_t skip_digits(std::string_view s, std::size_t& at) {
    const std::size_t from = at;
    while (at < s.size() && is_digit(s[at])) ++at;
    return at - from;
}

// The header of the column that gave `key` its text: the last mapping of
// the key at a non-empty cell, as record_of_row takes it.
std::string column_of(std::span<const ColumnMapping> mappings, const CsvRow& row, std::string_view key) {
    std::string header;
    for (const auto& m : mappings)
        if (m.target_field == key && m.source_index < row.size() && !row[m.source_index].empty())
            header = m.source_header;
    return header;
}

// Falls back to the key itself, so a warning still names the field when the type has no target
// fields or the key is not among them.
std::string label_of(std::span<const ImportTargetField> fields, std::string_view key) {
    for (const auto& f : fields)
        if (f.key == key) return f.label;
    return std::string(key);
}

}  // namespace

std::optional<std::string> given(const RowRecord& rec, std::string_view key) {
    auto it = rec.find(key);
    if (it == rec.end()) return std::nullopt;
    return it->second;
}

// A missing key is 0.0 and not an error. The error carries the raw cell text alone, so that each
// caller can word its own message, as row_amount does through unreadable_amount.
std::expected<double, std::string> amount_of(const RowRecord& rec, std::string_view key) {
    auto it = rec.find(key);
    if (it == rec.end()) return 0.0;
    if (auto v = read_written_number(it->second)) return *v;
    return std::unexpected(it->second);
}

std::string unreadable_amount(std::string_view text) { return fmt::format("unreadable amount '{}'", text); }

std::string unread_cell(std::string_view column, std::string_view text, std::string_view field) {
    return fmt::format("Column '{}': '{}' could not be read as {}; imported without it", column, text, field);
}

std::string untaken_cell(std::string_view column, std::string_view text, std::string_view why) {
    return fmt::format("Column '{}': '{}' was not imported; {}", column, text, why);
}

// Walks the whole text by hand before converting it, because from_chars would also take "inf" and
// "nan" and refuses a leading '+'. For "-1.5e2" `body` is 1, two digits are counted and the
// exponent has one, so from_chars reads "1.5e2" as 150 and the sign is put back to give -150.
std::optional<double> plain_float(std::string_view s) {
    std::size_t at = 0;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    const std::size_t body = at;
    std::size_t digits = skip_digits(s, at);
    if (at < s.size() && s[at] == '.') {
        ++at;
        digits += skip_digits(s, at);
    }
    // Digits on either side of the point will do, so "5." and ".5" pass, while "", "-" and "."
    // stop here. Past this line the text is known not to be empty, which the read of s[0] at the
    // end relies on.
    if (digits == 0) return std::nullopt;
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        ++at;
        if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
        if (skip_digits(s, at) == 0) return std::nullopt;
    }
    if (at != s.size()) return std::nullopt;
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data() + body, s.data() + s.size(), v);
    // The shape is already right here, so this mainly catches size: "1e999" is out of range for a
    // double and gives nothing instead of infinity.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return s[0] == '-' ? -v : v;
}

// Reads the due days in steps: tidy the blanks, match the phrases that mean at once, cut the unit,
// then cut all up to the last "net". "2% 10 Net 30 Days" becomes "2% 10 net 30 days", then "2% 10
// net 30", then " 30", and gives 30.
std::optional<std::int32_t> read_payment_terms(std::string_view text) {
    // Lower case, one blank between words: "NET  30 Days" reads "net 30 days".
    std::string t;
    for (char c : text::to_lower_full(text)) {
        const bool blank = c == ' ' || c == '\t';
        // Drops leading blanks and any blank after another, so at most one can be left at the end,
        // which the line after the loop removes.
        if (blank && (t.empty() || t.back() == ' ')) continue;
        t += blank ? ' ' : c;
    }
    if (!t.empty() && t.back() == ' ') t.pop_back();
    for (std::string_view now : {"due on receipt", "due upon receipt", "upon receipt", "on receipt", "receipt",
                                 "due immediately", "immediately", "cod", "c.o.d."})
        if (t == now) return 0;
    std::string_view s = t;
    // The units with a leading blank come first: "net 30 days" must leave "net 30", since the
    // blank left by cutting just "days" would fail the digit test below.
    for (std::string_view unit : {" days", " day", "days", "day"})
        if (s.ends_with(unit)) {
            s.remove_suffix(unit.size());
            break;
        }
    // "Net 30", "Net30", "net-30", "N30", and "2% 10 Net 30" (the discount
    // aside, the bill is due in 30); else a bare whole number, its sign
    // kept for the form's checks to judge.
    bool prefixed = true;
    if (const auto net = s.rfind("net"); net != std::string_view::npos) s = s.substr(net + 3);
    else if (s.starts_with("n")) s.remove_prefix(1);
    else prefixed = false;
    if (prefixed) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '-')) s.remove_prefix(1);
        // After a prefix only digits may remain, so "net", "none" and "net 30 eom" give nothing
        // and are reported as unread, not guessed at.
        if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit)) return std::nullopt;
    }
    return text::parse_i32(s);
}

// Text with a slash is read as month, day and four-digit year: "3/7/2024" gives "2024-03-07".
// Other text is kept as it is, and both forms must then pass validate_date.
std::optional<std::string> read_import_date(std::string_view text) {
    std::string iso;
    if (text.find('/') != std::string_view::npos) {
        std::size_t at = 0;
        const std::size_t m_len = skip_digits(text, at);
        if (m_len < 1 || m_len > 2 || at >= text.size() || text[at] != '/') return std::nullopt;
        const std::string_view month = text.substr(0, m_len);
        // `at` stands on the slash here; the increment steps over it and marks where the day
        // begins, and the same is done for the year below.
        const std::size_t d_from = ++at;
        const std::size_t d_len = skip_digits(text, at);
        if (d_len < 1 || d_len > 2 || at >= text.size() || text[at] != '/') return std::nullopt;
        const std::string_view day = text.substr(d_from, d_len);
        const std::size_t y_from = ++at;
        // Exactly four digits must end the text, so "3/7/24" and "3/7/2024 10:00" are both
        // refused.
        if (skip_digits(text, at) != 4 || at != text.size()) return std::nullopt;
        iso = fmt::format("{}-{:0>2}-{:0>2}", text.substr(y_from, 4), month, day);
    } else {
        iso = std::string(text);
    }
    // Month and day were checked only for their number of digits, so "13/45/2024" gets this far as
    // "2024-13-45". The validator's message is dropped, leaving the caller to word the failure.
    if (!common::validate_date(iso, "Date")) return std::nullopt;
    return iso;
}

// Picks the account type's id from words in the text. The first match wins, so the order of the
// tests is part of the rule: "Sales Tax Payable" must meet "tax payable" (8) before "payable" (6)
// and "sales" (12).
std::int64_t infer_account_type(std::string_view type_text) {
    const std::string t = text::to_lower_full(type_text);
    if (contains_any(t, {"bank", "cash"})) return 1;
    if (contains_any(t, {"receivable"})) return 2;
    if (contains_any(t, {"inventory"})) return 3;
    if (contains_any(t, {"fixed asset", "property"})) return 4;
    if (contains_any(t, {"other current asset", "prepaid"})) return 5;
    if (contains_any(t, {"tax payable"})) return 8;
    // Text with "long" in it is let through to the tests below, so "Long Term Notes Payable" ends
    // as 9 and not 6.
    if (contains_any(t, {"payable"}) && !contains_any(t, {"long"})) return 6;
    if (contains_any(t, {"credit card"})) return 7;
    if (contains_any(t, {"current liab"})) return 8;
    // Has to stand before the bare "payroll" test, which would otherwise give "Payroll Expense"
    // the 8 meant for the likes of "Payroll Liabilities".
    if (contains_any(t, {"payroll expense"})) return 16;
    if (contains_any(t, {"payroll"})) return 8;
    if (contains_any(t, {"long term", "loan", "mortgage"})) return 9;
    if (contains_any(t, {"equity", "owner", "capital"})) return 10;
    if (contains_any(t, {"retained"})) return 11;
    // Tested before the plain "income" below, which both phrases contain.
    if (contains_any(t, {"other income", "interest income"})) return 13;
    if (contains_any(t, {"income", "revenue", "sales"})) return 12;
    if (contains_any(t, {"cost of", "cogs"})) return 14;
    // Also the answer for empty text, so an account row without a type cell is still imported.
    return 15;
}

// Fails as a whole only when the type, the range or the file itself is refused, before any row is
// stored. After that each row stands alone: one that fails is listed in the result, the rows
// before it stay imported, and the call still succeeds.
Result<ImportResult> run_import(db::Database& db, std::string_view entity_type, std::string_view content,
                                std::span<const ColumnMapping> mappings, const ImportRange& range) {
    if (std::find(kEntityTypes.begin(), kEntityTypes.end(), entity_type) == kEntityTypes.end())
        return fail(AppError::validation(fmt::format("Unsupported import type: {}", entity_type)));
    if (range.from < 0) return fail(AppError::validation("The first row to import cannot be negative"));
    if (range.count && *range.count < 1)
        return fail(AppError::validation("The number of rows to import must be at least 1"));
    TRY(check_import_size(content));
    TRY(csv::check_bounds(content));
    CsvFile file = TRY(read_rows(content));

    ImportResult result;
    result.entity_type = std::string(entity_type);
    if (entity_type == "invoices" || entity_type == "bills") {
        // These two kinds leave at once, so apart from entity_type all they report in `result` has
        // to be filled in by import_documents.
        import_documents(db, entity_type == "invoices" ? DocumentKind::invoice : DocumentKind::bill, file, mappings,
                         range, result);
        return result;
    }

    const RowImporter import_row = row_importer(entity_type);
    const auto fields = target_fields(entity_type).value_or(std::vector<ImportTargetField>{});
    const std::size_t width = file.header.size();
    for (const csv::RecordText& text : in_range(std::span<const csv::RecordText>(file.rows), range)) {
        // Rows are held as text and split one at a time as their turn comes. Fitting to the
        // header's width comes before the blank test and the mapping, so both work on the same
        // cells.
        CsvRow row = csv::split_record(text.text);
        fit_row_to_width(row, width);
        if (is_blank_row(row)) {
            // A blank row counts as skipped but leaves no error, so `skipped` can be larger than
            // the number of errors.
            ++result.skipped;
            continue;
        }
        Unreads unread;
        // The dropped cells become warnings only when the row was saved. Their wording speaks of
        // an imported row, so for a failed row they are discarded and its error alone is reported.
        if (auto st = import_row(db, record_of_row(row, mappings), unread); st) {
            ++result.imported;
            for (const auto& u : unread) {
                const std::string column = column_of(mappings, row, u.field);
                result.warnings.push_back({text.line, u.why.empty()
                                                          ? unread_cell(column, u.text, label_of(fields, u.field))
                                                          : untaken_cell(column, u.text, u.why)});
            }
        } else {
            ++result.skipped;
            result.errors.push_back({text.line, st.error().display()});
        }
    }
    // Counts every row of the file, not just those in `range`: importing 50 rows out of 500 still
    // reports 500, while `imported` and `skipped` cover only the rows visited.
    result.total_rows = file.rows.size();
    return result;
}

}  // namespace corvanta::data_import
