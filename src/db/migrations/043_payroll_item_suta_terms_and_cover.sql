-- The state unemployment rate and wage base a payroll line was figured with,
-- and whether they came from the user's SUTA table (1) or the built-in
-- default (0), so a processed run shows what its lines used; and the
-- shareholder health cover inside the line's gross pay, which is income-tax
-- wages only.
ALTER TABLE payroll_items ADD COLUMN suta_rate REAL;
ALTER TABLE payroll_items ADD COLUMN suta_wage_base REAL;
ALTER TABLE payroll_items ADD COLUMN suta_from_table INTEGER;
ALTER TABLE payroll_items ADD COLUMN shareholder_health REAL;
