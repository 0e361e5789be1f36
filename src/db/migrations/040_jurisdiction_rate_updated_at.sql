-- When a jurisdiction's rate last changed.
ALTER TABLE tax_jurisdictions ADD COLUMN rate_updated_at TEXT;
