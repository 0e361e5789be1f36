-- The vendor list sums each vendor's open balances from this index alone,
-- without reading the bills.
CREATE INDEX IF NOT EXISTS idx_bills_vendor_status_balance ON bills(vendor_id, status, balance_due);
-- The bill list walks the dates in order (newest first, the id breaking
-- ties) instead of sorting every bill, and a month is a range of it.
CREATE INDEX IF NOT EXISTS idx_bills_bill_date ON bills(bill_date);
-- The same walk for the list of one status and of one vendor: a page's ids
-- are read off these alone, so neither a filter nor a far page sorts or
-- reads the bills it passes over.
CREATE INDEX IF NOT EXISTS idx_bills_status_date ON bills(status, bill_date);
CREATE INDEX IF NOT EXISTS idx_bills_vendor_date ON bills(vendor_id, bill_date);
