#pragma once
// The numbers the books give what arrives without one, each kind in the
// scheme it has always had:
// - invoices and estimates: the company settings' prefix and counter as
//   they stand ("INV-1000"), stepped past numbers already taken, the
//   counter advanced past the one given;
// - bills and purchase orders: the prefix and one more than the highest
//   number of the series, in at least four digits ("BILL-0001", "PO-0001");
// - vendors: "V-" and the count of vendors plus one, in at least four
//   digits, stepped past numbers in use;
// - services: "SVC-" and one more than the highest id, in at least four
//   digits;
// - journal entries the services post, and pay runs: the prefix and the
//   first eight hexadecimal digits, upper-cased, of a new random UUID
//   ("JE-1A2B3C4D", "PR-…").
// Hand-made journal entries come numbered from the page.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta::numbering {

enum class DocumentKind { invoice, estimate };

// "INV-1000": a counted number, the prefix and the counter as they stand.
std::string counted_number(std::string_view prefix, std::int64_t counter);

// The next free number of the kind and the counter advanced past it. Opens
// no transaction: inside the caller's, the advance commits or rolls back
// with it.
Result<std::string> next_document_number(db::Database& db, DocumentKind kind);

// "BILL-0001": the prefix and the number in at least four digits.
std::string series_number(std::string_view prefix, std::int64_t n);

// "BILL-" and one more than the highest number of the series.
Result<std::string> next_bill_number(db::Database& db);
// "PO-" and one more than the highest number of the series.
Result<std::string> next_po_number(db::Database& db);

// "V-0001": the count of vendors plus one, stepped up to the first number
// no vendor has. The caller holds the lock from here to its insert.
Result<std::string> next_vendor_number(db::Connection& c);

// "SVC-0001": one more than the highest service id (1 when that cannot be
// read). The caller's transaction holds it to the insert.
std::string next_service_code(db::Connection& c);

// "JE-" and the first eight hexadecimal digits of a new random UUID.
std::string new_journal_entry_number();
// "PR-" and the first eight hexadecimal digits of a new random UUID.
std::string new_pay_run_number();

}  // namespace corvanta::numbering
