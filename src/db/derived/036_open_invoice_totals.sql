-- The open invoices' balances, kept beside the invoices by triggers as the
-- open bills' are (035): per status and due date for the dashboard's
-- receivables and their 30/60/90-day windows, and, of the invoices with a
-- balance left, per customer and due date with the due date's Julian day for
-- the aging (the receivable aging and the dashboard chart's). An aging reads
-- the days due within its last 90 (and after) plus each customer's total:
-- whatever lies before is over 90 days, so years of open invoices cost a
-- few months of days, not a read of every one. Open is a stored status
-- neither 'paid', 'void' nor 'draft', as the dashboard has always counted;
-- the aging takes those with a balance above 0. A due date that does not
-- start with a digit ('now' and such) has no stored day: its age is worked
-- out when read. Balances are summed exactly in millionths, each rounded as
-- MONEY_SUM rounds it. Derived data: filled from the invoices below when
-- made, and made again whole when one of its parts is missing.
CREATE TABLE IF NOT EXISTS open_invoice_day_totals (
    status TEXT NOT NULL,
    due_date TEXT NOT NULL,
    balance_micros INTEGER NOT NULL,
    invoice_count INTEGER NOT NULL,
    PRIMARY KEY (status, due_date)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS open_invoice_aging_days (
    customer_id INTEGER NOT NULL,
    due_date TEXT NOT NULL,
    due_day REAL,
    balance_micros INTEGER NOT NULL,
    invoice_count INTEGER NOT NULL,
    PRIMARY KEY (customer_id, due_date)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_open_invoice_aging_days_due ON open_invoice_aging_days (due_day, balance_micros);
CREATE TABLE IF NOT EXISTS customer_aging_totals (
    customer_id INTEGER PRIMARY KEY,
    balance_micros INTEGER NOT NULL,
    invoice_count INTEGER NOT NULL
);

CREATE TRIGGER IF NOT EXISTS open_invoice_totals_insert AFTER INSERT ON invoices
WHEN NEW.status NOT IN ('paid', 'void', 'draft')
BEGIN
    INSERT INTO open_invoice_day_totals (status, due_date, balance_micros, invoice_count)
    VALUES (NEW.status, NEW.due_date, CAST(round(COALESCE(NEW.balance_due, 0) * 1000000) AS INTEGER), 1)
    ON CONFLICT (status, due_date) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        invoice_count = invoice_count + 1;
    INSERT INTO open_invoice_aging_days (customer_id, due_date, due_day, balance_micros, invoice_count)
    SELECT NEW.customer_id, NEW.due_date, CASE WHEN NEW.due_date GLOB '[0-9]*' THEN julianday(NEW.due_date) END,
        CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.balance_due > 0
    ON CONFLICT (customer_id, due_date) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        invoice_count = invoice_count + 1;
    INSERT INTO customer_aging_totals (customer_id, balance_micros, invoice_count)
    SELECT NEW.customer_id, CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.balance_due > 0
    ON CONFLICT (customer_id) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        invoice_count = invoice_count + 1;
END;

CREATE TRIGGER IF NOT EXISTS open_invoice_totals_delete AFTER DELETE ON invoices
WHEN OLD.status NOT IN ('paid', 'void', 'draft')
BEGIN
    UPDATE open_invoice_day_totals
    SET balance_micros = balance_micros - CAST(round(COALESCE(OLD.balance_due, 0) * 1000000) AS INTEGER),
        invoice_count = invoice_count - 1
    WHERE status = OLD.status AND due_date = OLD.due_date;
    DELETE FROM open_invoice_day_totals WHERE status = OLD.status AND due_date = OLD.due_date AND invoice_count <= 0;
    UPDATE open_invoice_aging_days
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER),
        invoice_count = invoice_count - 1
    WHERE OLD.balance_due > 0 AND customer_id = OLD.customer_id AND due_date = OLD.due_date;
    DELETE FROM open_invoice_aging_days
    WHERE customer_id = OLD.customer_id AND due_date = OLD.due_date AND invoice_count <= 0;
    UPDATE customer_aging_totals
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER),
        invoice_count = invoice_count - 1
    WHERE OLD.balance_due > 0 AND customer_id = OLD.customer_id;
    DELETE FROM customer_aging_totals WHERE customer_id = OLD.customer_id AND invoice_count <= 0;
END;

-- The day's turn of many invoices to overdue (their status alone changes)
-- moves the day totals by each due date's sums in one statement instead of
-- the edit's triggers below; a row in open_invoice_overdue_turns (the due
-- dates before its day) says so while its UPDATE runs, in the same
-- transaction. The customers' sums stay as they are.
CREATE TABLE IF NOT EXISTS open_invoice_overdue_turns (due_before TEXT NOT NULL);

-- An edit takes the old row out and puts the new one in, each when open.
CREATE TRIGGER IF NOT EXISTS open_invoice_totals_update_old
AFTER UPDATE OF customer_id, status, due_date, balance_due ON invoices
WHEN OLD.status NOT IN ('paid', 'void', 'draft')
    AND NOT (OLD.status IN ('sent', 'viewed', 'partial') AND NEW.status = 'overdue' AND NEW.id = OLD.id
    AND NEW.customer_id IS OLD.customer_id AND NEW.invoice_date IS OLD.invoice_date AND NEW.due_date IS OLD.due_date
    AND NEW.balance_due IS OLD.balance_due AND NEW.total IS OLD.total
    AND EXISTS (SELECT 1 FROM open_invoice_overdue_turns WHERE NEW.due_date < due_before))
BEGIN
    UPDATE open_invoice_day_totals
    SET balance_micros = balance_micros - CAST(round(COALESCE(OLD.balance_due, 0) * 1000000) AS INTEGER),
        invoice_count = invoice_count - 1
    WHERE status = OLD.status AND due_date = OLD.due_date;
    DELETE FROM open_invoice_day_totals WHERE status = OLD.status AND due_date = OLD.due_date AND invoice_count <= 0;
    UPDATE open_invoice_aging_days
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER),
        invoice_count = invoice_count - 1
    WHERE OLD.balance_due > 0 AND customer_id = OLD.customer_id AND due_date = OLD.due_date;
    DELETE FROM open_invoice_aging_days
    WHERE customer_id = OLD.customer_id AND due_date = OLD.due_date AND invoice_count <= 0;
    UPDATE customer_aging_totals
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER),
        invoice_count = invoice_count - 1
    WHERE OLD.balance_due > 0 AND customer_id = OLD.customer_id;
    DELETE FROM customer_aging_totals WHERE customer_id = OLD.customer_id AND invoice_count <= 0;
END;

CREATE TRIGGER IF NOT EXISTS open_invoice_totals_update_new
AFTER UPDATE OF customer_id, status, due_date, balance_due ON invoices
WHEN NEW.status NOT IN ('paid', 'void', 'draft')
    AND NOT (OLD.status IN ('sent', 'viewed', 'partial') AND NEW.status = 'overdue' AND NEW.id = OLD.id
    AND NEW.customer_id IS OLD.customer_id AND NEW.invoice_date IS OLD.invoice_date AND NEW.due_date IS OLD.due_date
    AND NEW.balance_due IS OLD.balance_due AND NEW.total IS OLD.total
    AND EXISTS (SELECT 1 FROM open_invoice_overdue_turns WHERE NEW.due_date < due_before))
BEGIN
    INSERT INTO open_invoice_day_totals (status, due_date, balance_micros, invoice_count)
    VALUES (NEW.status, NEW.due_date, CAST(round(COALESCE(NEW.balance_due, 0) * 1000000) AS INTEGER), 1)
    ON CONFLICT (status, due_date) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        invoice_count = invoice_count + 1;
    INSERT INTO open_invoice_aging_days (customer_id, due_date, due_day, balance_micros, invoice_count)
    SELECT NEW.customer_id, NEW.due_date, CASE WHEN NEW.due_date GLOB '[0-9]*' THEN julianday(NEW.due_date) END,
        CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.balance_due > 0
    ON CONFLICT (customer_id, due_date) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        invoice_count = invoice_count + 1;
    INSERT INTO customer_aging_totals (customer_id, balance_micros, invoice_count)
    SELECT NEW.customer_id, CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.balance_due > 0
    ON CONFLICT (customer_id) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        invoice_count = invoice_count + 1;
END;

INSERT INTO open_invoice_day_totals (status, due_date, balance_micros, invoice_count)
SELECT status, due_date, SUM(CAST(round(COALESCE(balance_due, 0) * 1000000) AS INTEGER)), COUNT(*)
FROM invoices WHERE status NOT IN ('paid', 'void', 'draft') GROUP BY status, due_date;
INSERT INTO open_invoice_aging_days (customer_id, due_date, due_day, balance_micros, invoice_count)
SELECT customer_id, due_date, CASE WHEN due_date GLOB '[0-9]*' THEN julianday(due_date) END,
    SUM(CAST(round(balance_due * 1000000) AS INTEGER)), COUNT(*)
FROM invoices WHERE status NOT IN ('paid', 'void', 'draft') AND balance_due > 0 GROUP BY customer_id, due_date;
INSERT INTO customer_aging_totals (customer_id, balance_micros, invoice_count)
SELECT customer_id, SUM(CAST(round(balance_due * 1000000) AS INTEGER)), COUNT(*)
FROM invoices WHERE status NOT IN ('paid', 'void', 'draft') AND balance_due > 0 GROUP BY customer_id;

-- The aging read the open invoices through these before; nothing does now,
-- and every invoice write kept them.
DROP INDEX IF EXISTS idx_invoices_open_age;
DROP INDEX IF EXISTS idx_invoices_open_odd_due;
