-- Customers by their list's sort key (NOCASE is built in), so a page is read
-- off the index in order instead of sorting every customer.
CREATE INDEX IF NOT EXISTS idx_customers_sort_name ON customers(
    COALESCE(NULLIF(company_name, ''), last_name || ' ' || first_name) COLLATE NOCASE);
-- A product's movements by time, so its history is read newest first without
-- sorting all of them.
CREATE INDEX IF NOT EXISTS idx_stock_adjustments_product_time ON stock_adjustments(product_id, adjusted_at, id);
-- The movements of an invoice by product, so a save reads what stock the
-- invoice holds from its own few rows.
CREATE INDEX IF NOT EXISTS idx_stock_adjustments_invoice ON stock_adjustments(reference_id, product_id, quantity_change)
    WHERE reference_type = 'invoice';
