-- Payment reminders and late fees: their state per invoice and their settings
-- per company. idx_invoices_due_date, which the reminder queries also use,
-- exists since the first migration.
ALTER TABLE invoices ADD COLUMN last_reminder_sent_at TEXT;
ALTER TABLE invoices ADD COLUMN reminder_count INTEGER DEFAULT 0;
ALTER TABLE invoices ADD COLUMN next_reminder_date TEXT;
ALTER TABLE invoices ADD COLUMN late_fee_amount REAL DEFAULT 0;
ALTER TABLE invoices ADD COLUMN late_fee_applied_at TEXT;

ALTER TABLE company_settings ADD COLUMN late_fee_enabled INTEGER DEFAULT 0;
ALTER TABLE company_settings ADD COLUMN late_fee_type TEXT DEFAULT 'percent';
ALTER TABLE company_settings ADD COLUMN late_fee_value REAL DEFAULT 0;
ALTER TABLE company_settings ADD COLUMN late_fee_grace_days INTEGER DEFAULT 0;
ALTER TABLE company_settings ADD COLUMN reminder_enabled INTEGER DEFAULT 0;
ALTER TABLE company_settings ADD COLUMN reminder_days_before_due INTEGER DEFAULT 3;
ALTER TABLE company_settings ADD COLUMN reminder_days_after_due TEXT DEFAULT '1,7,14';
ALTER TABLE company_settings ADD COLUMN reminder_auto_send INTEGER DEFAULT 0;

CREATE INDEX IF NOT EXISTS idx_invoices_next_reminder ON invoices(next_reminder_date);
CREATE INDEX IF NOT EXISTS idx_invoices_status_balance ON invoices(status, balance_due);
