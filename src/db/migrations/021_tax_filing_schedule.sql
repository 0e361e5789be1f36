-- Upcoming sales-tax filings are found by their date. The sales-tax tables
-- exist since the first migration.
CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_next_filing ON tax_jurisdictions(next_filing_date);
