-- The trial balance's sums per account and entry date. Grouping every
-- journal line with its entry's date costs one entry lookup per line
-- (seconds on a million lines, even with covering indexes); the journal is
-- append-only, so the sums are kept beside it by triggers on the journal's
-- tables: every writer of journal rows, in every transaction, keeps them
-- exact, and a rollback takes them back with the rows. Derived data: filled
-- from the journal below when made, and made again whole when one of its
-- parts is missing (a backup restored from before it existed).
CREATE TABLE IF NOT EXISTS ledger_day_totals (
    account_id INTEGER NOT NULL,
    entry_date TEXT NOT NULL,
    total_debits REAL NOT NULL DEFAULT 0,
    total_credits REAL NOT NULL DEFAULT 0,
    line_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account_id, entry_date)
) WITHOUT ROWID;

-- The new line on its entry's date.
CREATE TRIGGER IF NOT EXISTS ledger_day_totals_line_insert AFTER INSERT ON journal_entry_lines
BEGIN
    INSERT INTO ledger_day_totals (account_id, entry_date, total_debits, total_credits, line_count)
    SELECT NEW.account_id, je.entry_date, COALESCE(NEW.debit_amount, 0), COALESCE(NEW.credit_amount, 0), 1
    FROM journal_entries je WHERE je.id = NEW.journal_entry_id
    ON CONFLICT (account_id, entry_date) DO UPDATE SET total_debits = total_debits + excluded.total_debits,
        total_credits = total_credits + excluded.total_credits, line_count = line_count + excluded.line_count;
END;

-- The old line out while its entry still exists; in a cascade from the
-- entry, the entry is gone here and its own trigger has done it.
CREATE TRIGGER IF NOT EXISTS ledger_day_totals_line_delete AFTER DELETE ON journal_entry_lines
BEGIN
    UPDATE ledger_day_totals SET total_debits = total_debits - COALESCE(OLD.debit_amount, 0),
        total_credits = total_credits - COALESCE(OLD.credit_amount, 0), line_count = line_count - 1
    WHERE account_id = OLD.account_id
        AND entry_date = (SELECT entry_date FROM journal_entries WHERE id = OLD.journal_entry_id);
    DELETE FROM ledger_day_totals WHERE account_id = OLD.account_id AND line_count <= 0;
END;

CREATE TRIGGER IF NOT EXISTS ledger_day_totals_line_update
AFTER UPDATE OF journal_entry_id, account_id, debit_amount, credit_amount ON journal_entry_lines
BEGIN
    UPDATE ledger_day_totals SET total_debits = total_debits - COALESCE(OLD.debit_amount, 0),
        total_credits = total_credits - COALESCE(OLD.credit_amount, 0), line_count = line_count - 1
    WHERE account_id = OLD.account_id
        AND entry_date = (SELECT entry_date FROM journal_entries WHERE id = OLD.journal_entry_id);
    DELETE FROM ledger_day_totals WHERE account_id = OLD.account_id AND line_count <= 0;
    INSERT INTO ledger_day_totals (account_id, entry_date, total_debits, total_credits, line_count)
    SELECT NEW.account_id, je.entry_date, COALESCE(NEW.debit_amount, 0), COALESCE(NEW.credit_amount, 0), 1
    FROM journal_entries je WHERE je.id = NEW.journal_entry_id
    ON CONFLICT (account_id, entry_date) DO UPDATE SET total_debits = total_debits + excluded.total_debits,
        total_credits = total_credits + excluded.total_credits, line_count = line_count + excluded.line_count;
END;

-- Every line of the old entry out of its date.
CREATE TRIGGER IF NOT EXISTS ledger_day_totals_entry_delete BEFORE DELETE ON journal_entries
BEGIN
    UPDATE ledger_day_totals SET
        total_debits = total_debits - (SELECT COALESCE(SUM(l.debit_amount), 0) FROM journal_entry_lines l
            WHERE l.journal_entry_id = OLD.id AND l.account_id = ledger_day_totals.account_id),
        total_credits = total_credits - (SELECT COALESCE(SUM(l.credit_amount), 0) FROM journal_entry_lines l
            WHERE l.journal_entry_id = OLD.id AND l.account_id = ledger_day_totals.account_id),
        line_count = line_count - (SELECT COUNT(*) FROM journal_entry_lines l
            WHERE l.journal_entry_id = OLD.id AND l.account_id = ledger_day_totals.account_id)
    WHERE entry_date = OLD.entry_date
        AND account_id IN (SELECT account_id FROM journal_entry_lines WHERE journal_entry_id = OLD.id);
    DELETE FROM ledger_day_totals WHERE entry_date = OLD.entry_date AND line_count <= 0;
END;

-- The entry's lines out of the old date and onto the new one.
CREATE TRIGGER IF NOT EXISTS ledger_day_totals_entry_redate AFTER UPDATE OF entry_date ON journal_entries
WHEN OLD.entry_date IS NOT NEW.entry_date
BEGIN
    UPDATE ledger_day_totals SET
        total_debits = total_debits - (SELECT COALESCE(SUM(l.debit_amount), 0) FROM journal_entry_lines l
            WHERE l.journal_entry_id = OLD.id AND l.account_id = ledger_day_totals.account_id),
        total_credits = total_credits - (SELECT COALESCE(SUM(l.credit_amount), 0) FROM journal_entry_lines l
            WHERE l.journal_entry_id = OLD.id AND l.account_id = ledger_day_totals.account_id),
        line_count = line_count - (SELECT COUNT(*) FROM journal_entry_lines l
            WHERE l.journal_entry_id = OLD.id AND l.account_id = ledger_day_totals.account_id)
    WHERE entry_date = OLD.entry_date
        AND account_id IN (SELECT account_id FROM journal_entry_lines WHERE journal_entry_id = OLD.id);
    DELETE FROM ledger_day_totals WHERE entry_date = OLD.entry_date AND line_count <= 0;
    INSERT INTO ledger_day_totals (account_id, entry_date, total_debits, total_credits, line_count)
    SELECT l.account_id, NEW.entry_date, COALESCE(SUM(l.debit_amount), 0), COALESCE(SUM(l.credit_amount), 0),
        COUNT(*)
    FROM journal_entry_lines l WHERE l.journal_entry_id = NEW.id GROUP BY l.account_id
    ON CONFLICT (account_id, entry_date) DO UPDATE SET total_debits = total_debits + excluded.total_debits,
        total_credits = total_credits + excluded.total_credits, line_count = line_count + excluded.line_count;
END;

INSERT INTO ledger_day_totals (account_id, entry_date, total_debits, total_credits, line_count)
SELECT l.account_id, je.entry_date, COALESCE(SUM(l.debit_amount), 0), COALESCE(SUM(l.credit_amount), 0), COUNT(*)
FROM journal_entry_lines l JOIN journal_entries je ON je.id = l.journal_entry_id
GROUP BY l.account_id, je.entry_date;
