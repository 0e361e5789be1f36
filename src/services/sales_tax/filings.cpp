// Sales-tax filings and the period list of tax collected. Each change is
// one statement; a failed one leaves the table as it was.
#include "services/sales_tax/filings.hpp"

#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "services/common/validators.hpp"
#include "services/sales/invoice_posting.hpp"

#include <string>

namespace corvanta::sales_tax {

namespace {

// Stores and reads sales-tax filings, and lists the tax rows collected on invoices. The SQL texts
// are built once at start-up from the record types' columns, and rows are read back through the
// same record mapping. The functions that run SQL here hold the database lock while they do. A
// filing's period and figures pass one check before an insert or a full update, while marking it
// filed or paid writes just the status and its stamps. A collected row is checked here, then
// handed to the sales code to insert.
const std::string kListFilings =
    "SELECT " + db::column_list<SalesTaxFilingSummary>("stf") +
    ", tj.name AS jurisdiction_name FROM sales_tax_filings stf JOIN tax_jurisdictions tj ON tj.id = stf.jurisdiction_id"
    " WHERE 1=1";

// The inner join means a filing whose jurisdiction row is gone yields no row here, so loading it
// ends as not found.
const std::string kFilingById =
    "SELECT " + db::column_list<SalesTaxFiling>("stf") +
    ", tj.name AS jurisdiction_name FROM sales_tax_filings stf JOIN tax_jurisdictions tj ON tj.id = stf.jurisdiction_id"
    " WHERE stf.id = ?1";

// A new filing is a draft of figures: the filing and payment stamps and the
// confirmation come with marking it filed or paid.
const db::WrittenColumns<SalesTaxFiling> kSalesTaxFilingInserted({"id", "filed_at", "paid_at", "confirmation_number",
                                                                  "created_at"});
// Built from the column set above, so it must stay below it: constants in one file are initialised
// in the order they are written.
const std::string kInsertFiling = kSalesTaxFilingInserted.insert_into("sales_tax_filings");
// Unlike the insert, this writes the status, both stamps and the confirmation number from the
// record, so a caller changing one figure must send the stored values of the others too.
const db::WrittenColumns<SalesTaxFiling> kSalesTaxFilingUpdated({"id", "created_at"});
const std::string kUpdateFiling = kSalesTaxFilingUpdated.update_by_id("sales_tax_filings");

// Rows whose jurisdiction or invoice no longer exists drop out through the inner joins.
const std::string kCollectedByPeriod =
    "SELECT " + db::column_list<SalesTaxCollected>("stc") +
    ", tj.name AS jurisdiction_name, i.invoice_number AS invoice_number FROM sales_tax_collected stc"
    " JOIN tax_jurisdictions tj ON tj.id = stc.jurisdiction_id JOIN invoices i ON i.id = stc.invoice_id"
    " WHERE stc.invoice_date >= ?1 AND stc.invoice_date <= ?2";

// A filing covers the days of its period, and the six figures it stores
// are whole cents within the range, so a return never holds an amount the
// books could not; its sales are never below nothing.
Status validate_filing_amounts(const SalesTaxFiling& f) {
    TRY(common::validate_period(f.period_start, f.period_end, "Period start", "Period end"));
    // The dates are compared as text, which is date order for year-first dates: "2024-03-31" sorts
    // before "2024-04-01". Equal dates pass, so a period may be a single day.
    if (f.period_end < f.period_start)
        return fail(AppError::validation("Period end cannot be before the period start"));
    TRY(common::validate_non_negative_amount(f.gross_sales, "Gross sales"));
    TRY(common::validate_non_negative_amount(f.taxable_sales, "Taxable sales"));
    TRY(common::validate_non_negative_amount(f.exempt_sales, "Exempt sales"));
    TRY(common::validate_amount(f.tax_collected, "Tax collected"));
    TRY(common::validate_amount(f.tax_due, "Tax due"));
    TRY(common::validate_amount(f.adjustments, "Adjustments"));
    return {};
}

}  // namespace

Result<std::vector<SalesTaxFilingSummary>> list_sales_tax_filings(db::Database& db, const SalesTaxFilingFilter& f) {
    sql::FilteredQuery q(kListFilings);
    if (f.jurisdiction_id) q.add(" AND stf.jurisdiction_id = ?", *f.jurisdiction_id);
    if (f.status) q.add(" AND stf.status = ?", *f.status);
    // With the end condition below, this keeps filings lying wholly inside the range: one for
    // 2024-01-01 to 2024-03-31 is left out when the range starts at 2024-02-01.
    if (f.period_start) q.add(" AND stf.period_start >= ?", *f.period_start);
    if (f.period_end) q.add(" AND stf.period_end <= ?", *f.period_end);
    q.append(" ORDER BY stf.period_end DESC, tj.name ASC");
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<SalesTaxFilingSummary>);
}

Result<SalesTaxFiling> load_sales_tax_filing(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<SalesTaxFiling>(g.connection(), kFilingById, "Sales tax filing", id);
}

Result<std::int64_t> create_sales_tax_filing(db::Database& db, const SalesTaxFiling& f) {
    TRY(validate_filing_amounts(f));
    // Held until the id is read, so no other insert made under this lock can change the last row
    // id in between.
    auto g = db.lock();
    TRY(kSalesTaxFilingInserted.execute(g.connection(), kInsertFiling, f));
    return g->last_insert_rowid();
}

Status update_sales_tax_filing(db::Database& db, const SalesTaxFiling& f) {
    // Must come before the write, which dereferences the optional id.
    TRY(db::require_id(f.id, "Filing"));
    TRY(validate_filing_amounts(f));
    auto g = db.lock();
    TRY(kSalesTaxFilingUpdated.execute(g.connection(), kUpdateFiling, f, *f.id));
    return {};
}

Status delete_sales_tax_filing(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // The status is exactly "draft" in the DELETE's own condition, so a
    // filing marked filed meanwhile is never removed.
    auto status = TRY(g->query_optional(
        "SELECT status FROM sales_tax_filings WHERE id = ?1",
        [](const db::Row& r) { return r.get<std::optional<std::string>>(0); }, id));
    // The outer optional is empty when no row has the id, the inner one when the stored status is
    // NULL; both are answered as not found.
    if (!status || !*status) return fail(db::not_found_error("Filing", id));
    if (**status != "draft") return fail(AppError::business_rule("Cannot delete a filed or paid tax filing"));
    TRY(g->execute("DELETE FROM sales_tax_filings WHERE id = ?1 AND status = 'draft'", id));
    return {};
}

Status mark_sales_tax_filing_filed(db::Database& db, std::int64_t id,
                                   const std::optional<std::string>& confirmation_number) {
    auto g = db.lock();
    // Marking again restamps the time, in UTC, and a call without a confirmation number clears the
    // stored one. An unknown id changes no row and still succeeds.
    TRY(g->execute("UPDATE sales_tax_filings SET status = 'filed', filed_at = datetime('now'),"
                   " confirmation_number = ?2 WHERE id = ?1",
                   id, confirmation_number));
    return {};
}

Status mark_sales_tax_filing_paid(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    // The filing stamp and confirmation number stay as stored.
    TRY(g->execute("UPDATE sales_tax_filings SET status = 'paid', paid_at = datetime('now') WHERE id = ?1", id));
    return {};
}

Result<std::int64_t> record_sales_tax_collected(db::Database& db, const SalesTaxCollected& row) {
    TRY(common::validate_amount(row.taxable_amount, "Taxable amount"));
    TRY(common::validate_amount(row.tax_amount, "Tax amount"));
    return sales::insert_sales_tax_collected(db, row);
}

Result<std::vector<SalesTaxCollected>> list_sales_tax_collected(db::Database& db, std::string_view period_start,
                                                                std::string_view period_end,
                                                                std::optional<std::int64_t> jurisdiction_id) {
    sql::FilteredQuery q(kCollectedByPeriod);
    // The two dates must be bound first, as ?1 and ?2; the bare ? of the jurisdiction condition
    // then takes the next number, 3.
    q.bind(std::string(period_start));
    q.bind(std::string(period_end));
    if (jurisdiction_id) q.add(" AND stc.jurisdiction_id = ?", *jurisdiction_id);
    q.append(" ORDER BY stc.invoice_date DESC");
    auto g = db.lock();
    return q.all(g.connection(), db::read_record<SalesTaxCollected>);
}

}  // namespace corvanta::sales_tax
