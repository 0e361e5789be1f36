-- The journal's entries counted per entry date and posted flag, kept by
-- triggers on the entries. A far page of the journal list is read from the
-- list's other end, which needs the count of the entries the filter
-- matches: counted from the entries themselves that walks the whole list
-- index (millions of rows on years of books), from here a few thousand
-- days. A flag the list cannot filter on (NULL) is kept as -1, which no
-- filter matches either. Derived data: filled from the entries below when
-- made, and made again whole when one of its parts is missing.
CREATE TABLE IF NOT EXISTS journal_day_counts (
    entry_date TEXT NOT NULL,
    is_posted INTEGER NOT NULL,
    entry_count INTEGER NOT NULL,
    PRIMARY KEY (entry_date, is_posted)
) WITHOUT ROWID;

CREATE TRIGGER IF NOT EXISTS journal_day_counts_insert AFTER INSERT ON journal_entries
BEGIN
    INSERT INTO journal_day_counts (entry_date, is_posted, entry_count)
    VALUES (NEW.entry_date, COALESCE(NEW.is_posted, -1), 1)
    ON CONFLICT (entry_date, is_posted) DO UPDATE SET entry_count = entry_count + 1;
END;

CREATE TRIGGER IF NOT EXISTS journal_day_counts_delete AFTER DELETE ON journal_entries
BEGIN
    UPDATE journal_day_counts SET entry_count = entry_count - 1
    WHERE entry_date = OLD.entry_date AND is_posted = COALESCE(OLD.is_posted, -1);
    DELETE FROM journal_day_counts
    WHERE entry_date = OLD.entry_date AND is_posted = COALESCE(OLD.is_posted, -1) AND entry_count <= 0;
END;

CREATE TRIGGER IF NOT EXISTS journal_day_counts_update AFTER UPDATE OF entry_date, is_posted ON journal_entries
BEGIN
    UPDATE journal_day_counts SET entry_count = entry_count - 1
    WHERE entry_date = OLD.entry_date AND is_posted = COALESCE(OLD.is_posted, -1);
    DELETE FROM journal_day_counts
    WHERE entry_date = OLD.entry_date AND is_posted = COALESCE(OLD.is_posted, -1) AND entry_count <= 0;
    INSERT INTO journal_day_counts (entry_date, is_posted, entry_count)
    VALUES (NEW.entry_date, COALESCE(NEW.is_posted, -1), 1)
    ON CONFLICT (entry_date, is_posted) DO UPDATE SET entry_count = entry_count + 1;
END;

INSERT INTO journal_day_counts (entry_date, is_posted, entry_count)
SELECT entry_date, COALESCE(is_posted, -1), COUNT(*) FROM journal_entries
GROUP BY entry_date, COALESCE(is_posted, -1);
