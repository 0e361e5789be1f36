-- When a bank transaction last changed. No default: an added column cannot
-- take datetime('now'), so the stamp stays NULL until the first change.
ALTER TABLE bank_transactions ADD COLUMN updated_at TEXT;
