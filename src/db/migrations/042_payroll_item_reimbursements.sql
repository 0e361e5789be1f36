-- What a payroll line pays back with the wages (expenses the employee laid out),
-- so that the run posts reimbursements from the lines themselves.
ALTER TABLE payroll_items ADD COLUMN reimbursements REAL DEFAULT 0;
