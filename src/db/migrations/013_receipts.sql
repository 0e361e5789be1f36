-- Scanned receipts waiting to be reviewed and turned into bills.

CREATE TABLE IF NOT EXISTS receipts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    mime_type TEXT,
    status TEXT NOT NULL DEFAULT 'pending',
    vendor_name TEXT,
    amount REAL,
    receipt_date TEXT,
    category TEXT,
    notes TEXT,
    bill_id INTEGER REFERENCES bills(id),
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_receipts_status ON receipts(status);
CREATE INDEX IF NOT EXISTS idx_receipts_bill ON receipts(bill_id);
