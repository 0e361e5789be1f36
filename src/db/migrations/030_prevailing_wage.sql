-- Prevailing wages: the base rate and the fringe benefits of each allocation,
-- each fringe paid either as a benefit or as cash.
ALTER TABLE payroll_wage_allocations ADD COLUMN work_state TEXT;
ALTER TABLE payroll_wage_allocations ADD COLUMN base_rate REAL NOT NULL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN health_welfare_rate REAL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN health_welfare_as_cash INTEGER DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN pension_rate REAL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN pension_as_cash INTEGER DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN training_rate REAL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN training_as_cash INTEGER DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN other_fringe_rate REAL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN other_fringe_as_cash INTEGER DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN taxable_amount REAL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN employer_fringe_amount REAL DEFAULT 0;

ALTER TABLE payroll_items ADD COLUMN employer_fringe_cost REAL DEFAULT 0;
