-- The audit log read newest first by table and time, and by record: without
-- these a page of one table's changes in a date range sorts every row of
-- the table, and a record's history sorts all of its rows.
CREATE INDEX IF NOT EXISTS idx_audit_log_table_time ON audit_log(table_name, timestamp);
CREATE INDEX IF NOT EXISTS idx_audit_log_record_time ON audit_log(table_name, record_id, timestamp);
