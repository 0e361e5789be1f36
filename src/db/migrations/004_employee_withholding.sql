-- W-4 withholding inputs and direct-deposit details.
ALTER TABLE employees ADD COLUMN filing_status TEXT DEFAULT 'single';
ALTER TABLE employees ADD COLUMN multiple_jobs INTEGER DEFAULT 0;
ALTER TABLE employees ADD COLUMN dependent_credit REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN other_income REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN deductions REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN extra_withholding REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN state_filing_status TEXT;
ALTER TABLE employees ADD COLUMN state_extra_withholding REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN bank_account_type TEXT;
ALTER TABLE employees ADD COLUMN ssn_last_four TEXT;
