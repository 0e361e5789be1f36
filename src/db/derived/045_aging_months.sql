-- The open documents with a balance (as the open sums of 036 and 037 hold
-- them), summed per party and month twice: by the month of the due date's
-- Julian day (kind 0), and by the month of the document's date (kind 1).
-- An aging as of a past day takes each party's current balance as what is
-- due in the months after the day's month, and takes out what is dated in
-- them, a row a party and month, where it read every document and every
-- due day of the year since. The days of the day's own month are read as
-- they stand. Kind 1 holds only the documents whose date is a calendar date
-- and whose due date falls on it or later, so that all of them dated after
-- the day are current on it; the others (none a service writes) are listed
-- by id beside, read one by one (an edit's two triggers may run in either
-- order, so the old row's leaves one listed that stays one). Derived data: filled from the documents
-- below when made, and made again whole when one of its parts is missing.

CREATE TABLE IF NOT EXISTS open_invoice_aging_months (
    customer_id INTEGER NOT NULL,
    kind INTEGER NOT NULL,
    month TEXT NOT NULL,
    balance_micros INTEGER NOT NULL,
    invoice_count INTEGER NOT NULL,
    PRIMARY KEY (customer_id, kind, month)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_open_invoice_aging_months_month ON open_invoice_aging_months (kind, month, customer_id, balance_micros);
CREATE TABLE IF NOT EXISTS open_invoice_odd_dates (invoice_id INTEGER PRIMARY KEY);

CREATE TRIGGER IF NOT EXISTS open_invoice_aging_months_insert AFTER INSERT ON invoices
WHEN NEW.status NOT IN ('paid', 'void', 'draft') AND NEW.balance_due > 0
BEGIN
    INSERT INTO open_invoice_aging_months (customer_id, kind, month, balance_micros, invoice_count)
    SELECT NEW.customer_id, 0, strftime('%Y-%m', julianday(NEW.due_date)), CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.due_date GLOB '[0-9]*' AND julianday(NEW.due_date) IS NOT NULL
    ON CONFLICT (customer_id, kind, month) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        invoice_count = invoice_count + 1;
    INSERT INTO open_invoice_aging_months (customer_id, kind, month, balance_micros, invoice_count)
    SELECT NEW.customer_id, 1, substr(NEW.invoice_date, 1, 7), CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE CASE WHEN date(NEW.invoice_date) IS NEW.invoice_date AND NEW.due_date GLOB '[0-9]*'
        AND julianday(NEW.due_date) >= julianday(NEW.invoice_date) THEN 1 ELSE 0 END = 1
    ON CONFLICT (customer_id, kind, month) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        invoice_count = invoice_count + 1;
    INSERT OR IGNORE INTO open_invoice_odd_dates (invoice_id) SELECT NEW.id WHERE CASE WHEN date(NEW.invoice_date) IS NEW.invoice_date AND NEW.due_date GLOB '[0-9]*'
        AND julianday(NEW.due_date) >= julianday(NEW.invoice_date) THEN 1 ELSE 0 END = 0;
END;
CREATE TRIGGER IF NOT EXISTS open_invoice_aging_months_delete AFTER DELETE ON invoices
WHEN OLD.status NOT IN ('paid', 'void', 'draft') AND OLD.balance_due > 0
BEGIN
    UPDATE open_invoice_aging_months
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER), invoice_count = invoice_count - 1
    WHERE OLD.due_date GLOB '[0-9]*' AND customer_id = OLD.customer_id AND kind = 0
        AND month = strftime('%Y-%m', julianday(OLD.due_date));
    UPDATE open_invoice_aging_months
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER), invoice_count = invoice_count - 1
    WHERE CASE WHEN date(OLD.invoice_date) IS OLD.invoice_date AND OLD.due_date GLOB '[0-9]*'
        AND julianday(OLD.due_date) >= julianday(OLD.invoice_date) THEN 1 ELSE 0 END = 1
        AND customer_id = OLD.customer_id AND kind = 1 AND month = substr(OLD.invoice_date, 1, 7);
    DELETE FROM open_invoice_aging_months WHERE customer_id = OLD.customer_id AND kind = 0
        AND month = strftime('%Y-%m', julianday(OLD.due_date)) AND invoice_count <= 0;
    DELETE FROM open_invoice_aging_months WHERE customer_id = OLD.customer_id AND kind = 1 AND month = substr(OLD.invoice_date, 1, 7)
        AND invoice_count <= 0;
    DELETE FROM open_invoice_odd_dates WHERE invoice_id = OLD.id;
END;
CREATE TRIGGER IF NOT EXISTS open_invoice_aging_months_update_old AFTER UPDATE OF id, customer_id, status, invoice_date, due_date, balance_due ON invoices
WHEN OLD.status NOT IN ('paid', 'void', 'draft') AND OLD.balance_due > 0
    AND NOT (OLD.status IN ('sent', 'viewed', 'partial') AND NEW.status = 'overdue' AND NEW.id = OLD.id
    AND NEW.customer_id IS OLD.customer_id AND NEW.invoice_date IS OLD.invoice_date AND NEW.due_date IS OLD.due_date
    AND NEW.balance_due IS OLD.balance_due AND NEW.total IS OLD.total)
BEGIN
    UPDATE open_invoice_aging_months
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER), invoice_count = invoice_count - 1
    WHERE OLD.due_date GLOB '[0-9]*' AND customer_id = OLD.customer_id AND kind = 0
        AND month = strftime('%Y-%m', julianday(OLD.due_date));
    UPDATE open_invoice_aging_months
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER), invoice_count = invoice_count - 1
    WHERE CASE WHEN date(OLD.invoice_date) IS OLD.invoice_date AND OLD.due_date GLOB '[0-9]*'
        AND julianday(OLD.due_date) >= julianday(OLD.invoice_date) THEN 1 ELSE 0 END = 1
        AND customer_id = OLD.customer_id AND kind = 1 AND month = substr(OLD.invoice_date, 1, 7);
    DELETE FROM open_invoice_aging_months WHERE customer_id = OLD.customer_id AND kind = 0
        AND month = strftime('%Y-%m', julianday(OLD.due_date)) AND invoice_count <= 0;
    DELETE FROM open_invoice_aging_months WHERE customer_id = OLD.customer_id AND kind = 1 AND month = substr(OLD.invoice_date, 1, 7)
        AND invoice_count <= 0;
    DELETE FROM open_invoice_odd_dates WHERE invoice_id = OLD.id
        AND (OLD.id IS NOT NEW.id OR NOT COALESCE(NEW.status NOT IN ('paid', 'void', 'draft') AND NEW.balance_due > 0 AND CASE WHEN date(NEW.invoice_date) IS NEW.invoice_date AND NEW.due_date GLOB '[0-9]*'
        AND julianday(NEW.due_date) >= julianday(NEW.invoice_date) THEN 1 ELSE 0 END = 0, 0));
END;
CREATE TRIGGER IF NOT EXISTS open_invoice_aging_months_update_new AFTER UPDATE OF id, customer_id, status, invoice_date, due_date, balance_due ON invoices
WHEN NEW.status NOT IN ('paid', 'void', 'draft') AND NEW.balance_due > 0
    AND NOT (OLD.status IN ('sent', 'viewed', 'partial') AND NEW.status = 'overdue' AND NEW.id = OLD.id
    AND NEW.customer_id IS OLD.customer_id AND NEW.invoice_date IS OLD.invoice_date AND NEW.due_date IS OLD.due_date
    AND NEW.balance_due IS OLD.balance_due AND NEW.total IS OLD.total)
BEGIN
    INSERT INTO open_invoice_aging_months (customer_id, kind, month, balance_micros, invoice_count)
    SELECT NEW.customer_id, 0, strftime('%Y-%m', julianday(NEW.due_date)), CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.due_date GLOB '[0-9]*' AND julianday(NEW.due_date) IS NOT NULL
    ON CONFLICT (customer_id, kind, month) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        invoice_count = invoice_count + 1;
    INSERT INTO open_invoice_aging_months (customer_id, kind, month, balance_micros, invoice_count)
    SELECT NEW.customer_id, 1, substr(NEW.invoice_date, 1, 7), CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE CASE WHEN date(NEW.invoice_date) IS NEW.invoice_date AND NEW.due_date GLOB '[0-9]*'
        AND julianday(NEW.due_date) >= julianday(NEW.invoice_date) THEN 1 ELSE 0 END = 1
    ON CONFLICT (customer_id, kind, month) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        invoice_count = invoice_count + 1;
    INSERT OR IGNORE INTO open_invoice_odd_dates (invoice_id) SELECT NEW.id WHERE CASE WHEN date(NEW.invoice_date) IS NEW.invoice_date AND NEW.due_date GLOB '[0-9]*'
        AND julianday(NEW.due_date) >= julianday(NEW.invoice_date) THEN 1 ELSE 0 END = 0;
END;

INSERT INTO open_invoice_aging_months (customer_id, kind, month, balance_micros, invoice_count)
SELECT d.customer_id, 0, strftime('%Y-%m', julianday(d.due_date)), SUM(CAST(round(d.balance_due * 1000000) AS INTEGER)), COUNT(*) FROM invoices d
WHERE d.status NOT IN ('paid', 'void', 'draft') AND d.balance_due > 0 AND d.due_date GLOB '[0-9]*' AND julianday(d.due_date) IS NOT NULL
GROUP BY d.customer_id, strftime('%Y-%m', julianday(d.due_date));
INSERT INTO open_invoice_aging_months (customer_id, kind, month, balance_micros, invoice_count)
SELECT d.customer_id, 1, substr(d.invoice_date, 1, 7), SUM(CAST(round(d.balance_due * 1000000) AS INTEGER)), COUNT(*) FROM invoices d
WHERE d.status NOT IN ('paid', 'void', 'draft') AND d.balance_due > 0 AND CASE WHEN date(d.invoice_date) IS d.invoice_date AND d.due_date GLOB '[0-9]*'
        AND julianday(d.due_date) >= julianday(d.invoice_date) THEN 1 ELSE 0 END = 1 GROUP BY d.customer_id, substr(d.invoice_date, 1, 7);
INSERT INTO open_invoice_odd_dates (invoice_id) SELECT d.id FROM invoices d WHERE d.status NOT IN ('paid', 'void', 'draft') AND d.balance_due > 0 AND CASE WHEN date(d.invoice_date) IS d.invoice_date AND d.due_date GLOB '[0-9]*'
        AND julianday(d.due_date) >= julianday(d.invoice_date) THEN 1 ELSE 0 END = 0;

CREATE TABLE IF NOT EXISTS open_bill_aging_months (
    vendor_id INTEGER NOT NULL,
    kind INTEGER NOT NULL,
    month TEXT NOT NULL,
    balance_micros INTEGER NOT NULL,
    bill_count INTEGER NOT NULL,
    PRIMARY KEY (vendor_id, kind, month)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_open_bill_aging_months_month ON open_bill_aging_months (kind, month, vendor_id, balance_micros);
CREATE TABLE IF NOT EXISTS open_bill_odd_dates (bill_id INTEGER PRIMARY KEY);

CREATE TRIGGER IF NOT EXISTS open_bill_aging_months_insert AFTER INSERT ON bills
WHEN NEW.status NOT IN ('paid', 'void') AND NEW.balance_due > 0
BEGIN
    INSERT INTO open_bill_aging_months (vendor_id, kind, month, balance_micros, bill_count)
    SELECT NEW.vendor_id, 0, strftime('%Y-%m', julianday(NEW.due_date)), CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.due_date GLOB '[0-9]*' AND julianday(NEW.due_date) IS NOT NULL
    ON CONFLICT (vendor_id, kind, month) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
    INSERT INTO open_bill_aging_months (vendor_id, kind, month, balance_micros, bill_count)
    SELECT NEW.vendor_id, 1, substr(NEW.bill_date, 1, 7), CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE CASE WHEN date(NEW.bill_date) IS NEW.bill_date AND NEW.due_date GLOB '[0-9]*'
        AND julianday(NEW.due_date) >= julianday(NEW.bill_date) THEN 1 ELSE 0 END = 1
    ON CONFLICT (vendor_id, kind, month) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
    INSERT OR IGNORE INTO open_bill_odd_dates (bill_id) SELECT NEW.id WHERE CASE WHEN date(NEW.bill_date) IS NEW.bill_date AND NEW.due_date GLOB '[0-9]*'
        AND julianday(NEW.due_date) >= julianday(NEW.bill_date) THEN 1 ELSE 0 END = 0;
END;
CREATE TRIGGER IF NOT EXISTS open_bill_aging_months_delete AFTER DELETE ON bills
WHEN OLD.status NOT IN ('paid', 'void') AND OLD.balance_due > 0
BEGIN
    UPDATE open_bill_aging_months
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER), bill_count = bill_count - 1
    WHERE OLD.due_date GLOB '[0-9]*' AND vendor_id = OLD.vendor_id AND kind = 0
        AND month = strftime('%Y-%m', julianday(OLD.due_date));
    UPDATE open_bill_aging_months
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER), bill_count = bill_count - 1
    WHERE CASE WHEN date(OLD.bill_date) IS OLD.bill_date AND OLD.due_date GLOB '[0-9]*'
        AND julianday(OLD.due_date) >= julianday(OLD.bill_date) THEN 1 ELSE 0 END = 1
        AND vendor_id = OLD.vendor_id AND kind = 1 AND month = substr(OLD.bill_date, 1, 7);
    DELETE FROM open_bill_aging_months WHERE vendor_id = OLD.vendor_id AND kind = 0
        AND month = strftime('%Y-%m', julianday(OLD.due_date)) AND bill_count <= 0;
    DELETE FROM open_bill_aging_months WHERE vendor_id = OLD.vendor_id AND kind = 1 AND month = substr(OLD.bill_date, 1, 7)
        AND bill_count <= 0;
    DELETE FROM open_bill_odd_dates WHERE bill_id = OLD.id;
END;
CREATE TRIGGER IF NOT EXISTS open_bill_aging_months_update_old AFTER UPDATE OF id, vendor_id, status, bill_date, due_date, balance_due ON bills
WHEN OLD.status NOT IN ('paid', 'void') AND OLD.balance_due > 0
BEGIN
    UPDATE open_bill_aging_months
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER), bill_count = bill_count - 1
    WHERE OLD.due_date GLOB '[0-9]*' AND vendor_id = OLD.vendor_id AND kind = 0
        AND month = strftime('%Y-%m', julianday(OLD.due_date));
    UPDATE open_bill_aging_months
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER), bill_count = bill_count - 1
    WHERE CASE WHEN date(OLD.bill_date) IS OLD.bill_date AND OLD.due_date GLOB '[0-9]*'
        AND julianday(OLD.due_date) >= julianday(OLD.bill_date) THEN 1 ELSE 0 END = 1
        AND vendor_id = OLD.vendor_id AND kind = 1 AND month = substr(OLD.bill_date, 1, 7);
    DELETE FROM open_bill_aging_months WHERE vendor_id = OLD.vendor_id AND kind = 0
        AND month = strftime('%Y-%m', julianday(OLD.due_date)) AND bill_count <= 0;
    DELETE FROM open_bill_aging_months WHERE vendor_id = OLD.vendor_id AND kind = 1 AND month = substr(OLD.bill_date, 1, 7)
        AND bill_count <= 0;
    DELETE FROM open_bill_odd_dates WHERE bill_id = OLD.id
        AND (OLD.id IS NOT NEW.id OR NOT COALESCE(NEW.status NOT IN ('paid', 'void') AND NEW.balance_due > 0 AND CASE WHEN date(NEW.bill_date) IS NEW.bill_date AND NEW.due_date GLOB '[0-9]*'
        AND julianday(NEW.due_date) >= julianday(NEW.bill_date) THEN 1 ELSE 0 END = 0, 0));
END;
CREATE TRIGGER IF NOT EXISTS open_bill_aging_months_update_new AFTER UPDATE OF id, vendor_id, status, bill_date, due_date, balance_due ON bills
WHEN NEW.status NOT IN ('paid', 'void') AND NEW.balance_due > 0
BEGIN
    INSERT INTO open_bill_aging_months (vendor_id, kind, month, balance_micros, bill_count)
    SELECT NEW.vendor_id, 0, strftime('%Y-%m', julianday(NEW.due_date)), CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.due_date GLOB '[0-9]*' AND julianday(NEW.due_date) IS NOT NULL
    ON CONFLICT (vendor_id, kind, month) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
    INSERT INTO open_bill_aging_months (vendor_id, kind, month, balance_micros, bill_count)
    SELECT NEW.vendor_id, 1, substr(NEW.bill_date, 1, 7), CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE CASE WHEN date(NEW.bill_date) IS NEW.bill_date AND NEW.due_date GLOB '[0-9]*'
        AND julianday(NEW.due_date) >= julianday(NEW.bill_date) THEN 1 ELSE 0 END = 1
    ON CONFLICT (vendor_id, kind, month) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        bill_count = bill_count + 1;
    INSERT OR IGNORE INTO open_bill_odd_dates (bill_id) SELECT NEW.id WHERE CASE WHEN date(NEW.bill_date) IS NEW.bill_date AND NEW.due_date GLOB '[0-9]*'
        AND julianday(NEW.due_date) >= julianday(NEW.bill_date) THEN 1 ELSE 0 END = 0;
END;

INSERT INTO open_bill_aging_months (vendor_id, kind, month, balance_micros, bill_count)
SELECT d.vendor_id, 0, strftime('%Y-%m', julianday(d.due_date)), SUM(CAST(round(d.balance_due * 1000000) AS INTEGER)), COUNT(*) FROM bills d
WHERE d.status NOT IN ('paid', 'void') AND d.balance_due > 0 AND d.due_date GLOB '[0-9]*' AND julianday(d.due_date) IS NOT NULL
GROUP BY d.vendor_id, strftime('%Y-%m', julianday(d.due_date));
INSERT INTO open_bill_aging_months (vendor_id, kind, month, balance_micros, bill_count)
SELECT d.vendor_id, 1, substr(d.bill_date, 1, 7), SUM(CAST(round(d.balance_due * 1000000) AS INTEGER)), COUNT(*) FROM bills d
WHERE d.status NOT IN ('paid', 'void') AND d.balance_due > 0 AND CASE WHEN date(d.bill_date) IS d.bill_date AND d.due_date GLOB '[0-9]*'
        AND julianday(d.due_date) >= julianday(d.bill_date) THEN 1 ELSE 0 END = 1 GROUP BY d.vendor_id, substr(d.bill_date, 1, 7);
INSERT INTO open_bill_odd_dates (bill_id) SELECT d.id FROM bills d WHERE d.status NOT IN ('paid', 'void') AND d.balance_due > 0 AND CASE WHEN date(d.bill_date) IS d.bill_date AND d.due_date GLOB '[0-9]*'
        AND julianday(d.due_date) >= julianday(d.bill_date) THEN 1 ELSE 0 END = 0;
