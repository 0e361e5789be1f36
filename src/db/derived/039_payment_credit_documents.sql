-- The invoices and bills whose payments an aging as of a past day may count
-- as their party's credit: the void and draft ones that hold a payment,
-- and those paid on a day before their own date (a document dated after
-- the day, paid by then). It reads them here, not by asking every void,
-- draft or later document of the book for payments (on the shared book
-- 87,000 void and draft invoices, none of them paid). Kept by the
-- payments' and the documents' writes (each takes the document out and
-- puts it back when it still is one); filled from them when made.

CREATE TABLE IF NOT EXISTS payment_credit_invoices (invoice_id INTEGER PRIMARY KEY);
CREATE TRIGGER IF NOT EXISTS payment_credit_invoices_payment_insert AFTER INSERT ON payments
BEGIN
    DELETE FROM payment_credit_invoices WHERE invoice_id = NEW.invoice_id;
    INSERT INTO payment_credit_invoices (invoice_id)
    SELECT d.id FROM invoices d WHERE d.id = NEW.invoice_id
        AND EXISTS (SELECT 1 FROM payments p WHERE p.invoice_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.invoice_date));
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_invoices_payment_delete AFTER DELETE ON payments
BEGIN
    DELETE FROM payment_credit_invoices WHERE invoice_id = OLD.invoice_id;
    INSERT INTO payment_credit_invoices (invoice_id)
    SELECT d.id FROM invoices d WHERE d.id = OLD.invoice_id
        AND EXISTS (SELECT 1 FROM payments p WHERE p.invoice_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.invoice_date));
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_invoices_payment_update AFTER UPDATE OF invoice_id, payment_date ON payments
BEGIN
    DELETE FROM payment_credit_invoices WHERE invoice_id = OLD.invoice_id;
    INSERT INTO payment_credit_invoices (invoice_id)
    SELECT d.id FROM invoices d WHERE d.id = OLD.invoice_id
        AND EXISTS (SELECT 1 FROM payments p WHERE p.invoice_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.invoice_date));
    DELETE FROM payment_credit_invoices WHERE invoice_id = NEW.invoice_id;
    INSERT INTO payment_credit_invoices (invoice_id)
    SELECT d.id FROM invoices d WHERE d.id = NEW.invoice_id
        AND EXISTS (SELECT 1 FROM payments p WHERE p.invoice_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.invoice_date));
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_invoices_insert AFTER INSERT ON invoices
BEGIN
    DELETE FROM payment_credit_invoices WHERE invoice_id = NEW.id;
    INSERT INTO payment_credit_invoices (invoice_id)
    SELECT d.id FROM invoices d WHERE d.id = NEW.id
        AND EXISTS (SELECT 1 FROM payments p WHERE p.invoice_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.invoice_date));
END;
-- An invoice's turn to overdue keeps it neither draft nor void.
CREATE TRIGGER IF NOT EXISTS payment_credit_invoices_update AFTER UPDATE OF id, status, invoice_date ON invoices
WHEN NOT (OLD.status IN ('sent', 'viewed', 'partial') AND NEW.status = 'overdue' AND NEW.id = OLD.id
    AND NEW.customer_id IS OLD.customer_id AND NEW.invoice_date IS OLD.invoice_date AND NEW.due_date IS OLD.due_date
    AND NEW.balance_due IS OLD.balance_due AND NEW.total IS OLD.total)
BEGIN
    DELETE FROM payment_credit_invoices WHERE invoice_id = OLD.id;
    DELETE FROM payment_credit_invoices WHERE invoice_id = NEW.id;
    INSERT INTO payment_credit_invoices (invoice_id)
    SELECT d.id FROM invoices d WHERE d.id = NEW.id
        AND EXISTS (SELECT 1 FROM payments p WHERE p.invoice_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.invoice_date));
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_invoices_delete AFTER DELETE ON invoices
BEGIN
    DELETE FROM payment_credit_invoices WHERE invoice_id = OLD.id;
END;
INSERT INTO payment_credit_invoices (invoice_id)
SELECT d.id FROM invoices d
WHERE EXISTS (SELECT 1 FROM payments p WHERE p.invoice_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.invoice_date));

CREATE TABLE IF NOT EXISTS payment_credit_bills (bill_id INTEGER PRIMARY KEY);
CREATE TRIGGER IF NOT EXISTS payment_credit_bills_payment_insert AFTER INSERT ON bill_payments
BEGIN
    DELETE FROM payment_credit_bills WHERE bill_id = NEW.bill_id;
    INSERT INTO payment_credit_bills (bill_id)
    SELECT d.id FROM bills d WHERE d.id = NEW.bill_id
        AND EXISTS (SELECT 1 FROM bill_payments p WHERE p.bill_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.bill_date));
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_bills_payment_delete AFTER DELETE ON bill_payments
BEGIN
    DELETE FROM payment_credit_bills WHERE bill_id = OLD.bill_id;
    INSERT INTO payment_credit_bills (bill_id)
    SELECT d.id FROM bills d WHERE d.id = OLD.bill_id
        AND EXISTS (SELECT 1 FROM bill_payments p WHERE p.bill_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.bill_date));
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_bills_payment_update AFTER UPDATE OF bill_id, payment_date ON bill_payments
BEGIN
    DELETE FROM payment_credit_bills WHERE bill_id = OLD.bill_id;
    INSERT INTO payment_credit_bills (bill_id)
    SELECT d.id FROM bills d WHERE d.id = OLD.bill_id
        AND EXISTS (SELECT 1 FROM bill_payments p WHERE p.bill_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.bill_date));
    DELETE FROM payment_credit_bills WHERE bill_id = NEW.bill_id;
    INSERT INTO payment_credit_bills (bill_id)
    SELECT d.id FROM bills d WHERE d.id = NEW.bill_id
        AND EXISTS (SELECT 1 FROM bill_payments p WHERE p.bill_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.bill_date));
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_bills_insert AFTER INSERT ON bills
BEGIN
    DELETE FROM payment_credit_bills WHERE bill_id = NEW.id;
    INSERT INTO payment_credit_bills (bill_id)
    SELECT d.id FROM bills d WHERE d.id = NEW.id
        AND EXISTS (SELECT 1 FROM bill_payments p WHERE p.bill_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.bill_date));
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_bills_update AFTER UPDATE OF id, status, bill_date ON bills
BEGIN
    DELETE FROM payment_credit_bills WHERE bill_id = OLD.id;
    DELETE FROM payment_credit_bills WHERE bill_id = NEW.id;
    INSERT INTO payment_credit_bills (bill_id)
    SELECT d.id FROM bills d WHERE d.id = NEW.id
        AND EXISTS (SELECT 1 FROM bill_payments p WHERE p.bill_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.bill_date));
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_bills_delete AFTER DELETE ON bills
BEGIN
    DELETE FROM payment_credit_bills WHERE bill_id = OLD.id;
END;
INSERT INTO payment_credit_bills (bill_id)
SELECT d.id FROM bills d
WHERE EXISTS (SELECT 1 FROM bill_payments p WHERE p.bill_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.bill_date));

-- The open documents by date, with what the open sums hold of each: an aging
-- as of a past day takes out those dated after it.
CREATE INDEX IF NOT EXISTS idx_invoices_open_dated ON invoices (invoice_date, customer_id, due_date, status, balance_due)
WHERE status NOT IN ('paid', 'void', 'draft') AND balance_due > 0;
CREATE INDEX IF NOT EXISTS idx_bills_open_dated ON bills (bill_date, vendor_id, due_date, status, balance_due)
WHERE status NOT IN ('paid', 'void') AND balance_due > 0;
-- The payments made after a day, with their document, for the same aging;
-- the bill payments' holds their amounts too, as the 1099 report reads a
-- year's payments from it alone.
CREATE INDEX IF NOT EXISTS idx_payments_date_invoice ON payments (payment_date, invoice_id);
CREATE INDEX IF NOT EXISTS idx_bill_payments_date ON bill_payments (payment_date, bill_id, amount);
