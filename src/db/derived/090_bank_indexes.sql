-- Matching asks of every journal entry in a week whether a bank transaction
-- claims it; without this index each asks the whole table.
CREATE INDEX IF NOT EXISTS idx_bank_txn_matched_entry ON bank_transactions(matched_journal_entry_id);
