-- A project's hour and amount totals are summed from this index alone,
-- without reading the entries' rows.
CREATE INDEX IF NOT EXISTS idx_time_entries_project_totals ON time_entries(project_id, duration_minutes, hourly_rate);
-- The invoice a voided or deleted invoice's entries are unbilled from.
CREATE INDEX IF NOT EXISTS idx_time_entries_invoice ON time_entries(invoice_id) WHERE invoice_id IS NOT NULL;
