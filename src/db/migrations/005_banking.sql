-- Bank accounts and their imported transactions.

CREATE TABLE IF NOT EXISTS bank_accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    institution_name TEXT,
    account_type TEXT DEFAULT 'checking',
    account_number_last4 TEXT,
    ledger_account_id INTEGER NOT NULL REFERENCES accounts(id),
    current_balance REAL DEFAULT 0,
    last_synced_at TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_bank_accounts_ledger ON bank_accounts(ledger_account_id);

CREATE TABLE IF NOT EXISTS bank_transactions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bank_account_id INTEGER NOT NULL REFERENCES bank_accounts(id) ON DELETE CASCADE,
    transaction_id TEXT,
    transaction_date TEXT NOT NULL,
    post_date TEXT,
    description TEXT NOT NULL,
    original_description TEXT,
    amount REAL NOT NULL,
    transaction_type TEXT,
    category TEXT,
    check_number TEXT,
    memo TEXT,
    payee TEXT,
    reconciliation_status TEXT DEFAULT 'unreconciled',
    matched_journal_entry_id INTEGER REFERENCES journal_entries(id),
    reconciled_at TEXT,
    reconciled_by TEXT,
    import_batch_id TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_bank_txn_account ON bank_transactions(bank_account_id);
CREATE INDEX IF NOT EXISTS idx_bank_txn_date ON bank_transactions(transaction_date);
CREATE INDEX IF NOT EXISTS idx_bank_txn_status ON bank_transactions(reconciliation_status);
-- Repeated imports are recognised by the bank's own transaction id.
CREATE INDEX IF NOT EXISTS idx_bank_txn_txnid ON bank_transactions(transaction_id);
CREATE INDEX IF NOT EXISTS idx_bank_txn_batch ON bank_transactions(import_batch_id);
