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

-- The rate list runs newest first, then by the two codes: read in that order
-- off this index with every listed column in it, the list needs no sort and
-- no visit to the table.
CREATE INDEX IF NOT EXISTS idx_exchange_rates_list
    ON exchange_rates(effective_date DESC, from_currency_code, to_currency_code, rate, source);
