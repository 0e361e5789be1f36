-- Some states give married people filing separately a deduction of its own.
ALTER TABLE state_tax_tables ADD COLUMN standard_deduction_married_separately REAL DEFAULT 0;
