-- How a payroll item's hours and pay divide among projects and wage rates.

CREATE TABLE IF NOT EXISTS payroll_wage_allocations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payroll_item_id INTEGER NOT NULL REFERENCES payroll_items(id) ON DELETE CASCADE,
    project_id INTEGER REFERENCES projects(id),
    description TEXT,
    hours REAL NOT NULL DEFAULT 0,
    rate REAL NOT NULL DEFAULT 0,
    amount REAL NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_wage_alloc_item ON payroll_wage_allocations(payroll_item_id);
CREATE INDEX IF NOT EXISTS idx_wage_alloc_project ON payroll_wage_allocations(project_id);
