-- Customers by their list's sort key (NOCASE is built in), so a page is read
-- off the index in order instead of sorting every customer.
CREATE INDEX IF NOT EXISTS idx_customers_sort_name ON customers(
    COALESCE(NULLIF(company_name, ''), last_name || ' ' || first_name) COLLATE NOCASE);
-- A product's movements by time, so its history is read newest first without
-- sorting all of them.
CREATE INDEX IF NOT EXISTS idx_stock_adjustments_product_time ON stock_adjustments(product_id, adjusted_at, id);
