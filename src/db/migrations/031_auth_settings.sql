-- The application password, off until the user sets one.

CREATE TABLE IF NOT EXISTS auth_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    password_hash TEXT,
    is_enabled INTEGER NOT NULL DEFAULT 0,
    hint TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO auth_settings (id, is_enabled) VALUES (1, 0);
