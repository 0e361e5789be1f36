-- A product's preferred vendor.
ALTER TABLE products ADD COLUMN vendor_id INTEGER REFERENCES vendors(id);
