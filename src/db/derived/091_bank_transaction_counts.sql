-- The bank transactions counted per bank account, kept by triggers on the
-- transactions. A far page of an account's list is read from the list's
-- other end, which needs the count of the rows the filter matches: counted
-- from the transactions that walks the account's whole index, from here
-- one row (and, for the list of every account, one row an account).
-- Derived data: filled from the transactions below when made, and made
-- again whole when one of its parts is missing.
CREATE TABLE IF NOT EXISTS bank_account_transaction_counts (
    bank_account_id INTEGER PRIMARY KEY,
    transaction_count INTEGER NOT NULL
);

CREATE TRIGGER IF NOT EXISTS bank_account_transaction_counts_insert AFTER INSERT ON bank_transactions
BEGIN
    INSERT INTO bank_account_transaction_counts (bank_account_id, transaction_count)
    VALUES (NEW.bank_account_id, 1)
    ON CONFLICT (bank_account_id) DO UPDATE SET transaction_count = transaction_count + 1;
END;

CREATE TRIGGER IF NOT EXISTS bank_account_transaction_counts_delete AFTER DELETE ON bank_transactions
BEGIN
    UPDATE bank_account_transaction_counts SET transaction_count = transaction_count - 1
    WHERE bank_account_id = OLD.bank_account_id;
    DELETE FROM bank_account_transaction_counts
    WHERE bank_account_id = OLD.bank_account_id AND transaction_count <= 0;
END;

CREATE TRIGGER IF NOT EXISTS bank_account_transaction_counts_update
AFTER UPDATE OF bank_account_id ON bank_transactions
WHEN NEW.bank_account_id IS NOT OLD.bank_account_id
BEGIN
    UPDATE bank_account_transaction_counts SET transaction_count = transaction_count - 1
    WHERE bank_account_id = OLD.bank_account_id;
    DELETE FROM bank_account_transaction_counts
    WHERE bank_account_id = OLD.bank_account_id AND transaction_count <= 0;
    INSERT INTO bank_account_transaction_counts (bank_account_id, transaction_count)
    VALUES (NEW.bank_account_id, 1)
    ON CONFLICT (bank_account_id) DO UPDATE SET transaction_count = transaction_count + 1;
END;

INSERT INTO bank_account_transaction_counts (bank_account_id, transaction_count)
SELECT bank_account_id, COUNT(*) FROM bank_transactions GROUP BY bank_account_id;
