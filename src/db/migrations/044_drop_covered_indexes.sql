-- Indexes that are the first columns of another index on the same table:
-- every query that read them reads the wider one as well, so each was only
-- one more write at every posting (an invoice of ten lines wrote each of
-- them once per row: the invoice, its lines, its stock movements, its tax
-- rows, its entry and its audit row). The wider ones are kept beside the
-- schema (src/db/derived) and made at every open:
--   idx_invoices_status          in idx_invoices_status_date (and idx_invoices_status_balance)
--   idx_invoices_customer        in idx_invoices_customer_date
--   idx_invoice_items_invoice    in idx_invoice_items_margin_net
--   idx_stock_adjustments_product in idx_stock_adjustments_product_time
--   idx_sales_tax_collected_jurisdiction in idx_sales_tax_collected_report
--   idx_journal_entries_date     in idx_journal_entries_list
--   idx_audit_log_table          in idx_audit_log_record_time
DROP INDEX IF EXISTS idx_invoices_status;
DROP INDEX IF EXISTS idx_invoices_customer;
DROP INDEX IF EXISTS idx_invoice_items_invoice;
DROP INDEX IF EXISTS idx_stock_adjustments_product;
DROP INDEX IF EXISTS idx_sales_tax_collected_jurisdiction;
DROP INDEX IF EXISTS idx_journal_entries_date;
DROP INDEX IF EXISTS idx_audit_log_table;
