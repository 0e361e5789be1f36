-- Vendors paid as 1099 contractors.
ALTER TABLE vendors ADD COLUMN is_1099_eligible INTEGER DEFAULT 0;
ALTER TABLE vendors ADD COLUMN tax_id_type TEXT DEFAULT 'ein';

CREATE INDEX IF NOT EXISTS idx_vendors_1099 ON vendors(is_1099_eligible);
