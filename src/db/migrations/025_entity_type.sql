-- The legal form of the business.
ALTER TABLE company_settings ADD COLUMN entity_type TEXT NOT NULL DEFAULT 'sole_proprietorship';
