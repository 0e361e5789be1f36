-- Owners who are shareholders (S corporations).
ALTER TABLE employees ADD COLUMN is_shareholder_owner INTEGER NOT NULL DEFAULT 0;
ALTER TABLE employees ADD COLUMN shareholder_health_insurance REAL NOT NULL DEFAULT 0;
