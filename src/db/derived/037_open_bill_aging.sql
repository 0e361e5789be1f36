-- The open bills with a balance left, per vendor and due date with the due
-- date's Julian day, and each vendor's total, kept beside the bills by
-- triggers for the payable aging and the dashboard chart's: an aging reads
-- the days due within its last 90 (and after) plus each vendor's total, as
-- the receivable one does (036). Open is a stored status neither 'paid' nor
-- 'void', as the bill totals (035) count, with a balance above 0. Derived
-- data: filled from the bills below when made, and made again whole when one
-- of its parts is missing.
CREATE TABLE IF NOT EXISTS open_bill_aging_days (
    vendor_id INTEGER NOT NULL,
    due_date TEXT NOT NULL,
    due_day REAL,
    balance_micros INTEGER NOT NULL,
    bill_count INTEGER NOT NULL,
    PRIMARY KEY (vendor_id, due_date)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_open_bill_aging_days_due ON open_bill_aging_days (due_day, balance_micros);
CREATE TABLE IF NOT EXISTS vendor_aging_totals (
    vendor_id INTEGER PRIMARY KEY,
    balance_micros INTEGER NOT NULL,
    bill_count INTEGER NOT NULL
);

CREATE TRIGGER IF NOT EXISTS open_bill_aging_insert AFTER INSERT ON bills
WHEN NEW.status NOT IN ('paid', 'void')
BEGIN
    INSERT INTO open_bill_aging_days (vendor_id, due_date, due_day, balance_micros, bill_count)
    SELECT NEW.vendor_id, NEW.due_date, CASE WHEN NEW.due_date GLOB '[0-9]*' THEN julianday(NEW.due_date) END,
        CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.balance_due > 0
    ON CONFLICT (vendor_id, due_date) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
    INSERT INTO vendor_aging_totals (vendor_id, balance_micros, bill_count)
    SELECT NEW.vendor_id, CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.balance_due > 0
    ON CONFLICT (vendor_id) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
END;

CREATE TRIGGER IF NOT EXISTS open_bill_aging_delete AFTER DELETE ON bills
WHEN OLD.status NOT IN ('paid', 'void')
BEGIN
    UPDATE open_bill_aging_days
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER),
        bill_count = bill_count - 1
    WHERE OLD.balance_due > 0 AND vendor_id = OLD.vendor_id AND due_date = OLD.due_date;
    DELETE FROM open_bill_aging_days
    WHERE vendor_id = OLD.vendor_id AND due_date = OLD.due_date AND bill_count <= 0;
    UPDATE vendor_aging_totals
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER),
        bill_count = bill_count - 1
    WHERE OLD.balance_due > 0 AND vendor_id = OLD.vendor_id;
    DELETE FROM vendor_aging_totals WHERE vendor_id = OLD.vendor_id AND bill_count <= 0;
END;

-- An edit takes the old row out and puts the new one in, each when open.
CREATE TRIGGER IF NOT EXISTS open_bill_aging_update_old
AFTER UPDATE OF vendor_id, status, due_date, balance_due ON bills
WHEN OLD.status NOT IN ('paid', 'void')
BEGIN
    UPDATE open_bill_aging_days
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER),
        bill_count = bill_count - 1
    WHERE OLD.balance_due > 0 AND vendor_id = OLD.vendor_id AND due_date = OLD.due_date;
    DELETE FROM open_bill_aging_days
    WHERE vendor_id = OLD.vendor_id AND due_date = OLD.due_date AND bill_count <= 0;
    UPDATE vendor_aging_totals
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER),
        bill_count = bill_count - 1
    WHERE OLD.balance_due > 0 AND vendor_id = OLD.vendor_id;
    DELETE FROM vendor_aging_totals WHERE vendor_id = OLD.vendor_id AND bill_count <= 0;
END;

CREATE TRIGGER IF NOT EXISTS open_bill_aging_update_new
AFTER UPDATE OF vendor_id, status, due_date, balance_due ON bills
WHEN NEW.status NOT IN ('paid', 'void')
BEGIN
    INSERT INTO open_bill_aging_days (vendor_id, due_date, due_day, balance_micros, bill_count)
    SELECT NEW.vendor_id, NEW.due_date, CASE WHEN NEW.due_date GLOB '[0-9]*' THEN julianday(NEW.due_date) END,
        CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.balance_due > 0
    ON CONFLICT (vendor_id, due_date) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
    INSERT INTO vendor_aging_totals (vendor_id, balance_micros, bill_count)
    SELECT NEW.vendor_id, CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.balance_due > 0
    ON CONFLICT (vendor_id) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
END;

INSERT INTO open_bill_aging_days (vendor_id, due_date, due_day, balance_micros, bill_count)
SELECT vendor_id, due_date, CASE WHEN due_date GLOB '[0-9]*' THEN julianday(due_date) END,
    SUM(CAST(round(balance_due * 1000000) AS INTEGER)), COUNT(*)
FROM bills WHERE status NOT IN ('paid', 'void') AND balance_due > 0 GROUP BY vendor_id, due_date;
INSERT INTO vendor_aging_totals (vendor_id, balance_micros, bill_count)
SELECT vendor_id, SUM(CAST(round(balance_due * 1000000) AS INTEGER)), COUNT(*)
FROM bills WHERE status NOT IN ('paid', 'void') AND balance_due > 0 GROUP BY vendor_id;

-- The aging read the open bills through these before; nothing does now,
-- and every bill write kept them.
DROP INDEX IF EXISTS idx_bills_open_age;
DROP INDEX IF EXISTS idx_bills_open_odd_due;
