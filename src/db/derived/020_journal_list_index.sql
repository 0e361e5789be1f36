-- The journal list pages by OFFSET, which steps over every entry before the
-- page. With the posted flag beside the date and id in one index, the
-- entries passed over are read from the index alone, never from the table,
-- even when the list is filtered on the flag.
CREATE INDEX IF NOT EXISTS idx_journal_entries_list ON journal_entries (entry_date, id, is_posted);
