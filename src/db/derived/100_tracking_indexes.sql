-- Deleting a class or a location first asks whether a line or a time entry
-- names it. Without these each delete read every journal line; as partial
-- indexes they hold only the tagged rows, so untagged writes cost nothing.
CREATE INDEX IF NOT EXISTS idx_invoice_items_class ON invoice_line_items(class_id) WHERE class_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_invoice_items_location ON invoice_line_items(location_id) WHERE location_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_bill_items_class ON bill_line_items(class_id) WHERE class_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_bill_items_location ON bill_line_items(location_id) WHERE location_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_journal_lines_class ON journal_entry_lines(class_id) WHERE class_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_journal_lines_location ON journal_entry_lines(location_id) WHERE location_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_time_entries_class ON time_entries(class_id) WHERE class_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_time_entries_location ON time_entries(location_id) WHERE location_id IS NOT NULL;
