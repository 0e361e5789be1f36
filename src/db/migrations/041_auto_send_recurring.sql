-- Whether generated recurring invoices are e-mailed at once.
ALTER TABLE company_settings ADD COLUMN auto_send_recurring_invoices INTEGER DEFAULT 0;
