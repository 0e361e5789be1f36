-- City, county and school-district taxes: their brackets, which employees
-- they apply to, and the amounts of each payroll item. Rates are fractions.

CREATE TABLE IF NOT EXISTS local_tax_definitions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    jurisdiction TEXT,
    tax_type TEXT NOT NULL DEFAULT 'flat',
    default_rate REAL NOT NULL DEFAULT 0,
    wage_base_limit REAL,
    is_employer_paid INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    display_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS local_tax_brackets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    local_tax_id INTEGER NOT NULL,
    min_income REAL NOT NULL DEFAULT 0,
    max_income REAL,
    rate REAL NOT NULL DEFAULT 0,
    flat_amount REAL NOT NULL DEFAULT 0,
    display_order INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (local_tax_id) REFERENCES local_tax_definitions(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_local_tax_brackets_tax ON local_tax_brackets(local_tax_id);

CREATE TABLE IF NOT EXISTS employee_local_taxes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL,
    local_tax_id INTEGER NOT NULL,
    rate_override REAL,
    is_active INTEGER NOT NULL DEFAULT 1,
    effective_date TEXT,
    end_date TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    FOREIGN KEY (employee_id) REFERENCES employees(id) ON DELETE CASCADE,
    FOREIGN KEY (local_tax_id) REFERENCES local_tax_definitions(id) ON DELETE CASCADE,
    UNIQUE(employee_id, local_tax_id)
);

CREATE INDEX IF NOT EXISTS idx_employee_local_taxes_employee ON employee_local_taxes(employee_id);
CREATE INDEX IF NOT EXISTS idx_employee_local_taxes_tax ON employee_local_taxes(local_tax_id);

CREATE TABLE IF NOT EXISTS payroll_local_taxes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payroll_item_id INTEGER NOT NULL,
    local_tax_id INTEGER NOT NULL,
    taxable_wages REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    is_employer_paid INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (payroll_item_id) REFERENCES payroll_items(id) ON DELETE CASCADE,
    FOREIGN KEY (local_tax_id) REFERENCES local_tax_definitions(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_payroll_local_taxes_item ON payroll_local_taxes(payroll_item_id);
CREATE INDEX IF NOT EXISTS idx_payroll_local_taxes_tax ON payroll_local_taxes(local_tax_id);
