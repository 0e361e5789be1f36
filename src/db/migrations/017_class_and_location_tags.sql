-- Lines and time entries can be tagged with a class and a location. The two
-- tables and their indexes exist since the first migration.
ALTER TABLE invoice_line_items ADD COLUMN class_id INTEGER REFERENCES classes(id);
ALTER TABLE invoice_line_items ADD COLUMN location_id INTEGER REFERENCES locations(id);
ALTER TABLE bill_line_items ADD COLUMN class_id INTEGER REFERENCES classes(id);
ALTER TABLE bill_line_items ADD COLUMN location_id INTEGER REFERENCES locations(id);
ALTER TABLE journal_entry_lines ADD COLUMN class_id INTEGER REFERENCES classes(id);
ALTER TABLE journal_entry_lines ADD COLUMN location_id INTEGER REFERENCES locations(id);
ALTER TABLE time_entries ADD COLUMN class_id INTEGER REFERENCES classes(id);
ALTER TABLE time_entries ADD COLUMN location_id INTEGER REFERENCES locations(id);
