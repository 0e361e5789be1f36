-- Matching asks of every journal entry in a week whether a bank transaction
-- claims it; without this index each asks the whole table.
CREATE INDEX IF NOT EXISTS idx_bank_txn_matched_entry ON bank_transactions(matched_journal_entry_id);

-- An account's list page walks its transactions newest first straight off
-- this index, without sorting the whole account for every page.
CREATE INDEX IF NOT EXISTS idx_bank_txn_account_date ON bank_transactions(bank_account_id, transaction_date, id);
