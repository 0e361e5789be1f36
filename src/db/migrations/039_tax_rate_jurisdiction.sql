-- The sales-tax jurisdiction whose rate a tax rate is.
ALTER TABLE tax_rates ADD COLUMN jurisdiction_id INTEGER REFERENCES tax_jurisdictions(id);
