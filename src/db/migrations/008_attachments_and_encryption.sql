-- File attachments on any record, and the field-encryption settings row.

-- entity_id points into the table that entity_type names, so it has no
-- reference.
CREATE TABLE IF NOT EXISTS attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_type TEXT NOT NULL,
    entity_id INTEGER NOT NULL,
    file_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    mime_type TEXT,
    description TEXT,
    is_encrypted INTEGER DEFAULT 0,
    uploaded_by TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_attachments_entity ON attachments(entity_type, entity_id);
CREATE INDEX IF NOT EXISTS idx_attachments_created ON attachments(created_at);

CREATE TABLE IF NOT EXISTS encryption_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    encryption_enabled INTEGER DEFAULT 0,
    key_salt TEXT,
    key_hash TEXT,
    algorithm TEXT DEFAULT 'aes-256-gcm',
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO encryption_settings (id, encryption_enabled) VALUES (1, 0);
