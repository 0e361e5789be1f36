-- Estimate and invoice lines may name a service instead of a product.
ALTER TABLE estimate_line_items ADD COLUMN service_id INTEGER REFERENCES services(id);
ALTER TABLE invoice_line_items ADD COLUMN service_id INTEGER REFERENCES services(id);
