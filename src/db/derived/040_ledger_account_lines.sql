-- Each account's journal lines in date order, for the general ledger's pages:
-- keyed by account, entry date, entry and line, so a page of an account is
-- one range of the key instead of an entry lookup per line. Triggers on the
-- journal's tables keep it exact in every transaction, and a rollback takes
-- it back with the rows. Derived data: filled from the journal below when
-- made, and made again whole when one of its parts is missing.
CREATE TABLE IF NOT EXISTS ledger_account_lines (
    account_id INTEGER NOT NULL,
    entry_date TEXT NOT NULL,
    journal_entry_id INTEGER NOT NULL,
    line_id INTEGER NOT NULL,
    debit_amount REAL NOT NULL,
    credit_amount REAL NOT NULL,
    PRIMARY KEY (account_id, entry_date, journal_entry_id, line_id)
) WITHOUT ROWID;

CREATE TRIGGER IF NOT EXISTS ledger_account_lines_insert AFTER INSERT ON journal_entry_lines
BEGIN
    INSERT INTO ledger_account_lines (account_id, entry_date, journal_entry_id, line_id, debit_amount, credit_amount)
    SELECT NEW.account_id, je.entry_date, NEW.journal_entry_id, NEW.id,
           COALESCE(NEW.debit_amount, 0), COALESCE(NEW.credit_amount, 0)
    FROM journal_entries je WHERE je.id = NEW.journal_entry_id;
END;

-- While its entry still exists; in a cascade from the entry, the entry's own
-- trigger has taken the line out already.
CREATE TRIGGER IF NOT EXISTS ledger_account_lines_delete AFTER DELETE ON journal_entry_lines
BEGIN
    DELETE FROM ledger_account_lines WHERE account_id = OLD.account_id
        AND entry_date = (SELECT entry_date FROM journal_entries WHERE id = OLD.journal_entry_id)
        AND journal_entry_id = OLD.journal_entry_id AND line_id = OLD.id;
END;

CREATE TRIGGER IF NOT EXISTS ledger_account_lines_update
AFTER UPDATE OF id, journal_entry_id, account_id, debit_amount, credit_amount ON journal_entry_lines
BEGIN
    DELETE FROM ledger_account_lines WHERE account_id = OLD.account_id
        AND entry_date = (SELECT entry_date FROM journal_entries WHERE id = OLD.journal_entry_id)
        AND journal_entry_id = OLD.journal_entry_id AND line_id = OLD.id;
    INSERT INTO ledger_account_lines (account_id, entry_date, journal_entry_id, line_id, debit_amount, credit_amount)
    SELECT NEW.account_id, je.entry_date, NEW.journal_entry_id, NEW.id,
           COALESCE(NEW.debit_amount, 0), COALESCE(NEW.credit_amount, 0)
    FROM journal_entries je WHERE je.id = NEW.journal_entry_id;
END;

CREATE TRIGGER IF NOT EXISTS ledger_account_lines_entry_delete BEFORE DELETE ON journal_entries
BEGIN
    DELETE FROM ledger_account_lines
    WHERE account_id IN (SELECT account_id FROM journal_entry_lines WHERE journal_entry_id = OLD.id)
        AND entry_date = OLD.entry_date AND journal_entry_id = OLD.id;
END;

CREATE TRIGGER IF NOT EXISTS ledger_account_lines_entry_redate AFTER UPDATE OF entry_date ON journal_entries
WHEN OLD.entry_date IS NOT NEW.entry_date
BEGIN
    UPDATE ledger_account_lines SET entry_date = NEW.entry_date
    WHERE account_id IN (SELECT account_id FROM journal_entry_lines WHERE journal_entry_id = OLD.id)
        AND entry_date = OLD.entry_date AND journal_entry_id = OLD.id;
END;

INSERT INTO ledger_account_lines (account_id, entry_date, journal_entry_id, line_id, debit_amount, credit_amount)
SELECT l.account_id, je.entry_date, l.journal_entry_id, l.id, COALESCE(l.debit_amount, 0), COALESCE(l.credit_amount, 0)
FROM journal_entry_lines l JOIN journal_entries je ON je.id = l.journal_entry_id;
