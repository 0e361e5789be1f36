-- Open invoices and bills, and documents by creation, for the dashboard, the
-- customer and vendor balances, the bill list's figures and the header's
-- notifications. The open indexes hold the status too: the engine does not
-- take a partial index's condition as read, so without it each open
-- document's row was looked up (11,636 invoices for the dashboard's sum, the
-- first one after start waiting on the disk for them). They replace the
-- open indexes without the status, which an older file still has.
DROP INDEX IF EXISTS idx_invoices_open;
DROP INDEX IF EXISTS idx_bills_open;
CREATE INDEX IF NOT EXISTS idx_invoices_open_balances ON invoices (customer_id, due_date, balance_due, status)
    WHERE status NOT IN ('paid', 'void', 'draft');
CREATE INDEX IF NOT EXISTS idx_bills_open_balances ON bills (vendor_id, due_date, balance_due, status, bill_date)
    WHERE status NOT IN ('paid', 'void');
-- The open bills newest first, with what makes one overdue: the header's
-- overdue bills are the first few of them due before today.
CREATE INDEX IF NOT EXISTS idx_bills_open_by_date ON bills (bill_date, id, due_date, status)
    WHERE status NOT IN ('paid', 'void');
CREATE INDEX IF NOT EXISTS idx_invoices_created ON invoices (created_at);
CREATE INDEX IF NOT EXISTS idx_bills_created ON bills (created_at);

-- The margin report reads a period's issued invoices and all their lines
-- from these alone, never from the rows: on years of books those row reads
-- were most of its time. The lines' index holds their tax, which the
-- report takes off the revenue; it replaces the one without it.
DROP INDEX IF EXISTS idx_invoice_items_margin;
CREATE INDEX IF NOT EXISTS idx_invoice_items_margin_net
    ON invoice_line_items (invoice_id, product_id, service_id, quantity, line_total, tax_amount);

-- A period's invoices with their figures: income by customer sums them
-- per customer, the margin report takes their ids and the sales-tax report
-- their nets from this alone. It replaces the narrower indexes of the same
-- key each of them had, which every invoice write kept as well.
DROP INDEX IF EXISTS idx_invoices_counted;
DROP INDEX IF EXISTS idx_invoices_gross;
CREATE INDEX IF NOT EXISTS idx_invoices_party_sums
    ON invoices (invoice_date, status, customer_id, total, balance_due, subtotal, discount_amount);


-- A period's bills with their figures: expense by vendor sums them per
-- vendor from this alone, as income by customer sums the invoices.
CREATE INDEX IF NOT EXISTS idx_bills_party_sums ON bills (bill_date, status, vendor_id, total, balance_due);
