-- The sales-tax report sums each active jurisdiction's rows of a period:
-- with the figures and the invoice in the index, a month or a year is one
-- key range per jurisdiction, and no row of the table is read.
CREATE INDEX IF NOT EXISTS idx_sales_tax_collected_report
    ON sales_tax_collected(jurisdiction_id, invoice_date, taxable_amount, tax_amount, invoice_id);
-- Gross sales of a period sum the nets of its invoices that are not void,
-- read from idx_invoices_party_sums alone (050_report_indexes.sql).
