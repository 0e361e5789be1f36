-- State income-tax withholding tables and state unemployment (SUTA) settings.
-- Rates here are fractions (0.044 is 4.4 %). The built-in tables are seeded by
-- the application at start-up, not here.

CREATE TABLE IF NOT EXISTS state_tax_tables (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    state_code TEXT NOT NULL,
    tax_year INTEGER NOT NULL,
    tax_type TEXT NOT NULL DEFAULT 'flat_rate',
    flat_rate REAL,
    standard_deduction_single REAL DEFAULT 0,
    standard_deduction_married REAL DEFAULT 0,
    standard_deduction_head_of_household REAL DEFAULT 0,
    allowance_value REAL DEFAULT 0,
    additional_exemption REAL DEFAULT 0,
    minimum_withholding_threshold REAL DEFAULT 0,
    supplemental_rate REAL,
    notes TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now')),
    UNIQUE(state_code, tax_year)
);

CREATE INDEX IF NOT EXISTS idx_state_tax_tables_state ON state_tax_tables(state_code);
CREATE INDEX IF NOT EXISTS idx_state_tax_tables_year ON state_tax_tables(tax_year);
CREATE INDEX IF NOT EXISTS idx_state_tax_tables_active ON state_tax_tables(is_active);

CREATE TABLE IF NOT EXISTS state_tax_brackets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    state_tax_table_id INTEGER NOT NULL REFERENCES state_tax_tables(id) ON DELETE CASCADE,
    filing_status TEXT NOT NULL,
    threshold REAL NOT NULL,
    rate REAL NOT NULL,
    base_tax REAL DEFAULT 0,
    bracket_order INTEGER NOT NULL,
    UNIQUE(state_tax_table_id, filing_status, bracket_order)
);

CREATE INDEX IF NOT EXISTS idx_state_tax_brackets_table ON state_tax_brackets(state_tax_table_id);
CREATE INDEX IF NOT EXISTS idx_state_tax_brackets_status ON state_tax_brackets(filing_status);

CREATE TABLE IF NOT EXISTS state_suta_tables (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    state_code TEXT NOT NULL,
    tax_year INTEGER NOT NULL,
    wage_base REAL NOT NULL DEFAULT 7000,
    min_rate REAL NOT NULL DEFAULT 0.001,
    max_rate REAL NOT NULL DEFAULT 0.10,
    new_employer_rate REAL NOT NULL DEFAULT 0.027,
    schedule TEXT,
    notes TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now')),
    UNIQUE(state_code, tax_year)
);

CREATE INDEX IF NOT EXISTS idx_state_suta_tables_state ON state_suta_tables(state_code);
CREATE INDEX IF NOT EXISTS idx_state_suta_tables_year ON state_suta_tables(tax_year);
