/*
 * Makes the text of new document numbers in three ways. Invoices and estimates draw on a counter
 * kept in the settings row, which is read, stepped and written back under one lock hold. Bills,
 * purchase orders, vendors and services work their number out from rows already stored, so the
 * same call gives the same number again until the new row is inserted. Journal entries and pay
 * runs use random digits and need no database.
 */
#include "services/common/numbering.hpp"

#include "services/common/files.hpp"

#include <fmt/format.h>

#include <cctype>

namespace corvanta::numbering {

namespace {

// The statements of one kind of counted number. Only these fixed texts
// name the columns; the candidate and the counter are always parameters.
struct NumberingStatements {
    // Must select the prefix first and the counter second: they are read by position.
    const char* read;
    const char* taken;
    // ?1 is the new counter value itself, not a step to add.
    const char* advance;
};

constexpr NumberingStatements kInvoiceNumbering{
    "SELECT invoice_prefix, next_invoice_number FROM company_settings WHERE id = 1",
    "SELECT EXISTS(SELECT 1 FROM invoices WHERE invoice_number = ?1)",
    "UPDATE company_settings SET next_invoice_number = ?1, updated_at = datetime('now') WHERE id = 1"};
constexpr NumberingStatements kEstimateNumbering{
    "SELECT estimate_prefix, next_estimate_number FROM company_settings WHERE id = 1",
    "SELECT EXISTS(SELECT 1 FROM estimates WHERE estimate_number = ?1)",
    "UPDATE company_settings SET next_estimate_number = ?1, updated_at = datetime('now') WHERE id = 1"};

// Runs a "MAX(...) + 1" statement of a series and writes its number.
Result<std::string> next_in_series(db::Database& db, const char* sql, std::string_view prefix) {
    auto g = db.lock();
    // The SQL has already added the one: with BILL-0007 the highest, it yields 8 and the result is
    // "BILL-0008".
    return series_number(prefix, TRY(g->query_value<std::int64_t>(sql)));
}

// Eight characters reach just up to the first hyphen of a UUID, so the prefix brings the only
// hyphen in the number.
std::string random_number(std::string_view prefix) {
    std::string n(prefix);
    // The text form starts with the hexadecimal digits of the first 32 bits.
    for (const char c : files::new_uuid().substr(0, 8))
        n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n;
}

}  // namespace

std::string counted_number(std::string_view prefix, std::int64_t counter) {
    return fmt::format("{}{}", prefix, counter);
}

Result<std::string> next_document_number(db::Database& db, DocumentKind kind) {
    // Whatever is not an invoice takes the estimate statements, so a further DocumentKind needs
    // its own choice here.
    const NumberingStatements& sql = kind == DocumentKind::invoice ? kInvoiceNumbering : kEstimateNumbering;
    // Held over the read, the search and the update, so two callers sharing this database object
    // cannot both take the same counter value.
    auto g = db.lock();
    struct Counter {
        std::string prefix;
        std::int64_t next;
    };
    Counter c = TRY(g->query_row(sql.read, [](const db::Row& r) -> Result<Counter> {
        return Counter{TRY(r.get<std::string>(0)), TRY(r.get<std::int32_t>(1))};
    }));
    std::string candidate;
    // With the counter at 1000 and INV-1000 and INV-1001 taken, this stops at INV-1002 and the
    // counter is stored as 1003.
    for (;; ++c.next) {
        candidate = counted_number(c.prefix, c.next);
        if (TRY(g->query_value<std::int64_t>(sql.taken, candidate)) == 0) break;
    }
    TRY(g->execute(sql.advance, c.next + 1));
    return candidate;
}

// Four is a minimum width: 7 becomes "0007", while 12345 keeps its five digits.
std::string series_number(std::string_view prefix, std::int64_t n) { return fmt::format("{}{:04}", prefix, n); }

Result<std::string> next_bill_number(db::Database& db) {
    // SUBSTR counts from 1, so 6 is the first character after "BILL-". The cast makes MAX compare
    // numbers, not text, which ranks 10000 above 9999. With no bills MAX is NULL, COALESCE makes
    // it 0 and the series starts at BILL-0001.
    return next_in_series(db,
                          "SELECT COALESCE(MAX(CAST(SUBSTR(bill_number, 6) AS INTEGER)), 0) + 1 FROM bills "
                          "WHERE bill_number LIKE 'BILL-%'",
                          "BILL-");
}

Result<std::string> next_po_number(db::Database& db) {
    // As for bills, but the digits start at position 4, after the three characters of "PO-".
    return next_in_series(db,
                          "SELECT COALESCE(MAX(CAST(SUBSTR(po_number, 4) AS INTEGER)), 0) + 1 "
                          "FROM purchase_orders WHERE po_number LIKE 'PO-%'",
                          "PO-");
}

Result<std::string> next_vendor_number(db::Connection& c) {
    // Count + 1 falls behind the numbers in use once any vendor but the
    // newest is deleted; step up to the first free one.
    std::int64_t n = TRY(c.query_value<std::int64_t>("SELECT COUNT(*) + 1 FROM vendors"));
    // With V-0001 deleted and V-0002 and V-0003 left, the count gives 3; V-0003 is in use, so
    // V-0004 is returned.
    for (;; ++n) {
        std::string number = series_number("V-", n);
        if (!TRY(c.query_value<std::int64_t>("SELECT EXISTS(SELECT 1 FROM vendors WHERE vendor_number = ?1)", number)))
            return number;
    }
}

std::string next_service_code(db::Connection& c) {
    // Follows the row id, not the codes in use, so a code changed by hand does not move the
    // series.
    auto next = c.query_value<std::int64_t>("SELECT COALESCE(MAX(id), 0) + 1 FROM services");
    return series_number("SVC-", next.value_or(1));
}

std::string new_journal_entry_number() { return random_number("JE-"); }

std::string new_pay_run_number() { return random_number("PR-"); }

}  // namespace corvanta::numbering
