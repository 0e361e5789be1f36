-- The benefit deductions, extra hours, leave and extra pay of a payroll item.
ALTER TABLE payroll_items ADD COLUMN retirement_employee REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN retirement_employer REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN health_insurance REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN dental_insurance REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN vision_insurance REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN hsa_contribution REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN double_time_hours REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN double_time_pay REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN vacation_hours REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN vacation_pay REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN sick_hours REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN sick_pay REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN work_state TEXT;
ALTER TABLE payroll_items ADD COLUMN bonus_pay REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN commission_pay REAL DEFAULT 0;
