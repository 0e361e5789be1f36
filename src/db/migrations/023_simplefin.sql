-- The SimpleFIN bank-data feed: its connection and which feed account fills
-- which bank account. access_url is empty text while not connected.

CREATE TABLE IF NOT EXISTS simplefin_connection (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    access_url TEXT NOT NULL,
    is_active INTEGER DEFAULT 1,
    last_synced_at TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO simplefin_connection (id, access_url, is_active) VALUES (1, '', 0);

CREATE TABLE IF NOT EXISTS simplefin_account_mappings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    simplefin_account_id TEXT NOT NULL UNIQUE,
    bank_account_id INTEGER NOT NULL REFERENCES bank_accounts(id) ON DELETE CASCADE,
    simplefin_account_name TEXT,
    simplefin_org_name TEXT,
    simplefin_currency TEXT DEFAULT 'USD',
    is_active INTEGER DEFAULT 1,
    last_synced_at TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_sfin_mapping_bank ON simplefin_account_mappings(bank_account_id);
CREATE INDEX IF NOT EXISTS idx_sfin_mapping_sfin ON simplefin_account_mappings(simplefin_account_id);
