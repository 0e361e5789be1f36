-- The pay schedule a pay run was made for (NULL: every active employee, as
-- runs made before schedules were), the names of the employees the user left
-- out of it, and what each line could not take of its deductions because the
-- pay ran out.
ALTER TABLE pay_runs ADD COLUMN pay_frequency TEXT;
ALTER TABLE pay_runs ADD COLUMN left_out_employees TEXT;
ALTER TABLE payroll_items ADD COLUMN deductions_not_taken REAL;
