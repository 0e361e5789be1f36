-- When an estimate was sent.
ALTER TABLE estimates ADD COLUMN sent_at TEXT;
