-- The lists run newest first, whole or by status or customer; without these
-- every page sorts all matching rows. The date order also holds the number
-- and the customer, so a search walks it testing each invoice from the index
-- and reads only the rows it shows (a search that matched nothing read every
-- invoice row: a second on the shared book).
CREATE INDEX IF NOT EXISTS idx_invoices_date_search ON invoices(invoice_date, id, invoice_number, customer_id);
CREATE INDEX IF NOT EXISTS idx_invoices_status_date ON invoices(status, invoice_date, id);
CREATE INDEX IF NOT EXISTS idx_invoices_customer_date ON invoices(customer_id, invoice_date, id);
CREATE INDEX IF NOT EXISTS idx_estimates_date_id ON estimates(estimate_date, id);
CREATE INDEX IF NOT EXISTS idx_estimates_status_date ON estimates(status, estimate_date, id);
CREATE INDEX IF NOT EXISTS idx_estimates_customer_date ON estimates(customer_id, estimate_date, id);
CREATE INDEX IF NOT EXISTS idx_payments_date ON payments(payment_date, id);
-- The lines that name a service, so a service's delete asks them alone
-- whether it is in use.
CREATE INDEX IF NOT EXISTS idx_invoice_items_service ON invoice_line_items(service_id) WHERE service_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_estimate_items_service ON estimate_line_items(service_id) WHERE service_id IS NOT NULL;
