-- The open bills' balances, kept beside the bills by triggers: per vendor
-- for the vendor list, and per status, bill date and due date for the bill
-- list's figures, the header's overdue bills and the dashboard's payables.
-- Summing the open bills themselves read 66,000 index entries (about 20 ms)
-- on the shared book; these hold 1,000 and 2,800 rows. Open is a stored
-- status neither 'paid' nor 'void', as the dashboard has always counted; a
-- reader that takes the status in any case tests the status it is keyed by.
-- Balances are summed exactly in millionths, each rounded as MONEY_SUM
-- rounds it. Derived data: filled from the bills below when made, and made
-- again whole when one of its parts is missing.
CREATE TABLE IF NOT EXISTS vendor_open_balances (
    vendor_id INTEGER PRIMARY KEY,
    balance_micros INTEGER NOT NULL,
    bill_count INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS open_bill_day_totals (
    status TEXT NOT NULL,
    bill_date TEXT NOT NULL,
    due_date TEXT NOT NULL,
    balance_micros INTEGER NOT NULL,
    bill_count INTEGER NOT NULL,
    PRIMARY KEY (status, bill_date, due_date)
) WITHOUT ROWID;
-- The day totals newest bill date first: the header finds the newest bill
-- date that has an overdue bill here, and its walk of the bills starts there
-- instead of passing over every open bill not yet due.
CREATE INDEX IF NOT EXISTS idx_open_bill_day_totals_date ON open_bill_day_totals (bill_date, due_date, status);
-- Per status by due date, with the count: the header's overdue count steps
-- from status to status and sums each one's days due before today off this
-- index, testing each status once instead of every row.
CREATE INDEX IF NOT EXISTS idx_open_bill_day_totals_due ON open_bill_day_totals (status, due_date, bill_count);

CREATE TRIGGER IF NOT EXISTS open_bill_totals_insert AFTER INSERT ON bills
WHEN NEW.status NOT IN ('paid', 'void')
BEGIN
    INSERT INTO vendor_open_balances (vendor_id, balance_micros, bill_count)
    VALUES (NEW.vendor_id, CAST(round(COALESCE(NEW.balance_due, 0) * 1000000) AS INTEGER), 1)
    ON CONFLICT (vendor_id) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
    INSERT INTO open_bill_day_totals (status, bill_date, due_date, balance_micros, bill_count)
    VALUES (NEW.status, NEW.bill_date, NEW.due_date, CAST(round(COALESCE(NEW.balance_due, 0) * 1000000) AS INTEGER), 1)
    ON CONFLICT (status, bill_date, due_date) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
END;

CREATE TRIGGER IF NOT EXISTS open_bill_totals_delete AFTER DELETE ON bills
WHEN OLD.status NOT IN ('paid', 'void')
BEGIN
    UPDATE vendor_open_balances
    SET balance_micros = balance_micros - CAST(round(COALESCE(OLD.balance_due, 0) * 1000000) AS INTEGER),
        bill_count = bill_count - 1
    WHERE vendor_id = OLD.vendor_id;
    DELETE FROM vendor_open_balances WHERE vendor_id = OLD.vendor_id AND bill_count <= 0;
    UPDATE open_bill_day_totals
    SET balance_micros = balance_micros - CAST(round(COALESCE(OLD.balance_due, 0) * 1000000) AS INTEGER),
        bill_count = bill_count - 1
    WHERE status = OLD.status AND bill_date = OLD.bill_date AND due_date = OLD.due_date;
    DELETE FROM open_bill_day_totals
    WHERE status = OLD.status AND bill_date = OLD.bill_date AND due_date = OLD.due_date AND bill_count <= 0;
END;

-- An edit takes the old row out and puts the new one in, each when open.
CREATE TRIGGER IF NOT EXISTS open_bill_totals_update_old
AFTER UPDATE OF vendor_id, status, bill_date, due_date, balance_due ON bills
WHEN OLD.status NOT IN ('paid', 'void')
BEGIN
    UPDATE vendor_open_balances
    SET balance_micros = balance_micros - CAST(round(COALESCE(OLD.balance_due, 0) * 1000000) AS INTEGER),
        bill_count = bill_count - 1
    WHERE vendor_id = OLD.vendor_id;
    DELETE FROM vendor_open_balances WHERE vendor_id = OLD.vendor_id AND bill_count <= 0;
    UPDATE open_bill_day_totals
    SET balance_micros = balance_micros - CAST(round(COALESCE(OLD.balance_due, 0) * 1000000) AS INTEGER),
        bill_count = bill_count - 1
    WHERE status = OLD.status AND bill_date = OLD.bill_date AND due_date = OLD.due_date;
    DELETE FROM open_bill_day_totals
    WHERE status = OLD.status AND bill_date = OLD.bill_date AND due_date = OLD.due_date AND bill_count <= 0;
END;

CREATE TRIGGER IF NOT EXISTS open_bill_totals_update_new
AFTER UPDATE OF vendor_id, status, bill_date, due_date, balance_due ON bills
WHEN NEW.status NOT IN ('paid', 'void')
BEGIN
    INSERT INTO vendor_open_balances (vendor_id, balance_micros, bill_count)
    VALUES (NEW.vendor_id, CAST(round(COALESCE(NEW.balance_due, 0) * 1000000) AS INTEGER), 1)
    ON CONFLICT (vendor_id) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
    INSERT INTO open_bill_day_totals (status, bill_date, due_date, balance_micros, bill_count)
    VALUES (NEW.status, NEW.bill_date, NEW.due_date, CAST(round(COALESCE(NEW.balance_due, 0) * 1000000) AS INTEGER), 1)
    ON CONFLICT (status, bill_date, due_date) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
END;

INSERT INTO vendor_open_balances (vendor_id, balance_micros, bill_count)
SELECT vendor_id, SUM(CAST(round(COALESCE(balance_due, 0) * 1000000) AS INTEGER)), COUNT(*)
FROM bills WHERE status NOT IN ('paid', 'void') GROUP BY vendor_id;
INSERT INTO open_bill_day_totals (status, bill_date, due_date, balance_micros, bill_count)
SELECT status, bill_date, due_date, SUM(CAST(round(COALESCE(balance_due, 0) * 1000000) AS INTEGER)), COUNT(*)
FROM bills WHERE status NOT IN ('paid', 'void') GROUP BY status, bill_date, due_date;
