-- Whether a vendor's W-9 form is on file, and what a bill relates to.
ALTER TABLE vendors ADD COLUMN w9_received INTEGER NOT NULL DEFAULT 0;
ALTER TABLE vendors ADD COLUMN w9_received_date TEXT;
ALTER TABLE bills ADD COLUMN related_invoice_id INTEGER REFERENCES invoices(id);
ALTER TABLE bills ADD COLUMN project_id INTEGER REFERENCES projects(id);
