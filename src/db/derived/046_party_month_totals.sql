-- What each party was billed and paid, per month, kept beside the documents
-- by triggers: income by customer, expense by vendor and the 1099 report
-- read the whole months of their period here, and only the days at its
-- edges from the documents. On the 4 M book a year holds 150,000 invoices
-- and 125,000 bills; here it is 76,000 and 11,000 rows, and the 1099 year's
-- 43,000 payments are 12,000 rows.
--
-- A document or payment has a month here when its date is written
-- "YYYY-MM-DD" with a day from 01 to 31 (as in invoice_item_month_totals);
-- one dated any other way is found through an index of its own and read as
-- before. Counted as the reports count:
--   - an invoice whose status is neither 'draft' nor 'void', with a customer;
--   - a bill whose status is not 'void', with a vendor;
--   - a bill payment, under its bill's vendor, while the bill is not 'void'.
-- Sums are exact in millionths, each amount rounded as MONEY_SUM rounds it
-- (a NULL adds nothing). Derived data: filled from the documents below when
-- made, and made again whole when one of its parts is missing.
--
-- The invoices' and the bills' are written once (tools/sql_template.hpp).
-- {{kinds}}
-- kind    | documents | party       | date         | counted
-- invoice | invoices  | customer_id | invoice_date | status NOT IN ('draft', 'void')
-- bill    | bills     | vendor_id   | bill_date    | status != 'void'
-- {{/kinds}}

-- Whether the document `row` has a month.
-- {{define monthly(row)}}
{{row}}.{{date}} GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND substr({{row}}.{{date}}, 9, 2) BETWEEN '01' AND '31'
-- {{/define}}
-- Whether the document `row` is counted in a month.
-- {{define is_counted(row)}}
{{row}}.{{counted}} AND {{row}}.{{party}} IS NOT NULL
    AND {{monthly({{row}})}}
-- {{/define}}
-- Puts the document NEW in its month.
-- {{define put_new}}
    INSERT INTO {{kind}}_party_month_totals (month, {{party}}, {{kind}}_count, total_micros, balance_micros)
    VALUES (substr(NEW.{{date}}, 1, 7), NEW.{{party}}, 1,
        CAST(round(COALESCE(NEW.total, 0) * 1000000) AS INTEGER),
        CAST(round(COALESCE(NEW.balance_due, 0) * 1000000) AS INTEGER))
    ON CONFLICT (month, {{party}}) DO UPDATE SET {{kind}}_count = {{kind}}_count + 1,
        total_micros = total_micros + excluded.total_micros, balance_micros = balance_micros + excluded.balance_micros;
-- {{/define}}
-- Takes the document OLD out of its month.
-- {{define take_old}}
    UPDATE {{kind}}_party_month_totals SET {{kind}}_count = {{kind}}_count - 1,
        total_micros = total_micros - CAST(round(COALESCE(OLD.total, 0) * 1000000) AS INTEGER),
        balance_micros = balance_micros - CAST(round(COALESCE(OLD.balance_due, 0) * 1000000) AS INTEGER)
    WHERE month = substr(OLD.{{date}}, 1, 7) AND {{party}} = OLD.{{party}};
    DELETE FROM {{kind}}_party_month_totals
    WHERE month = substr(OLD.{{date}}, 1, 7) AND {{party}} = OLD.{{party}} AND {{kind}}_count <= 0;
-- {{/define}}
-- An invoice's day turn to overdue (its status alone changes).
-- {{define not_overdue_turn}}
NOT (OLD.status IN ('sent', 'viewed', 'partial') AND NEW.status = 'overdue' AND NEW.id = OLD.id
    AND NEW.customer_id IS OLD.customer_id AND NEW.invoice_date IS OLD.invoice_date AND NEW.due_date IS OLD.due_date
    AND NEW.balance_due IS OLD.balance_due AND NEW.total IS OLD.total)
-- {{/define}}

-- {{each kind}}
CREATE TABLE IF NOT EXISTS {{kind}}_party_month_totals (
    month TEXT NOT NULL,
    {{party}} INTEGER NOT NULL,
    {{kind}}_count INTEGER NOT NULL,
    total_micros INTEGER NOT NULL,
    balance_micros INTEGER NOT NULL,
    PRIMARY KEY (month, {{party}})
) WITHOUT ROWID;
-- {{/each}}
CREATE TABLE IF NOT EXISTS vendor_payment_month_totals (
    month TEXT NOT NULL,
    vendor_id INTEGER NOT NULL,
    payment_count INTEGER NOT NULL,
    amount_micros INTEGER NOT NULL,
    PRIMARY KEY (month, vendor_id)
) WITHOUT ROWID;

-- The documents and payments without a month (none that a service writes):
-- the reports read them apart. Invoices have theirs in
-- idx_invoices_unmonthly_date (038_invoice_item_month_totals.sql).
CREATE INDEX IF NOT EXISTS idx_bills_unmonthly_date ON bills (bill_date)
WHERE NOT (bill_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
           AND substr(bill_date, 9, 2) BETWEEN '01' AND '31');
CREATE INDEX IF NOT EXISTS idx_bill_payments_unmonthly_date ON bill_payments (payment_date)
WHERE NOT (payment_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
           AND substr(payment_date, 9, 2) BETWEEN '01' AND '31');

-- {{each kind}}
-- ---- {{documents}} ----------------------------------------------------------

CREATE TRIGGER IF NOT EXISTS {{kind}}_party_months_insert AFTER INSERT ON {{documents}}
WHEN {{is_counted(NEW)}}
BEGIN
{{put_new}}
END;

CREATE TRIGGER IF NOT EXISTS {{kind}}_party_months_delete AFTER DELETE ON {{documents}}
WHEN {{is_counted(OLD)}}
BEGIN
{{take_old}}
END;

-- A payment or an edit that keeps the document counted in its month
-- changes its row in one step; one that moves it (issued, voided, dated
-- again, another party) takes it out of the old row and puts it in the new.
CREATE TRIGGER IF NOT EXISTS {{kind}}_party_months_update_same
AFTER UPDATE OF status, {{date}}, {{party}}, total, balance_due ON {{documents}}
WHEN OLD.{{counted}} AND NEW.{{counted}}{{?bill}} {{/bill}}{{?invoice}}
    {{/invoice}}AND OLD.{{party}} IS NOT NULL AND NEW.{{party}} = OLD.{{party}}
    AND {{monthly(NEW)}}
    AND {{monthly(OLD)}}
    AND substr(NEW.{{date}}, 1, 7) = substr(OLD.{{date}}, 1, 7){{?invoice}}
    AND {{not_overdue_turn}}{{/invoice}}
BEGIN
    UPDATE {{kind}}_party_month_totals
    SET total_micros = total_micros + CAST(round(COALESCE(NEW.total, 0) * 1000000) AS INTEGER)
            - CAST(round(COALESCE(OLD.total, 0) * 1000000) AS INTEGER),
        balance_micros = balance_micros + CAST(round(COALESCE(NEW.balance_due, 0) * 1000000) AS INTEGER)
            - CAST(round(COALESCE(OLD.balance_due, 0) * 1000000) AS INTEGER)
    WHERE month = substr(OLD.{{date}}, 1, 7) AND {{party}} = OLD.{{party}};
END;

CREATE TRIGGER IF NOT EXISTS {{kind}}_party_months_update_old
AFTER UPDATE OF status, {{date}}, {{party}}, total, balance_due ON {{documents}}
WHEN {{is_counted(OLD)}}
    AND (NEW.{{counted}} AND NEW.{{party}} IS OLD.{{party}}
             AND substr(NEW.{{date}}, 1, 7) = substr(OLD.{{date}}, 1, 7)
             AND NEW.{{date}} GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
             AND substr(NEW.{{date}}, 9, 2) BETWEEN '01' AND '31') IS NOT 1
BEGIN
{{take_old}}
END;

CREATE TRIGGER IF NOT EXISTS {{kind}}_party_months_update_new
AFTER UPDATE OF status, {{date}}, {{party}}, total, balance_due ON {{documents}}
WHEN {{is_counted(NEW)}}
    AND (OLD.{{counted}} AND OLD.{{party}} IS NEW.{{party}}
             AND substr(NEW.{{date}}, 1, 7) = substr(OLD.{{date}}, 1, 7)
             AND OLD.{{date}} GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
             AND substr(OLD.{{date}}, 9, 2) BETWEEN '01' AND '31') IS NOT 1
BEGIN
{{put_new}}
END;

-- {{/each}}
-- ---- bill payments ----------------------------------------------------------

CREATE TRIGGER IF NOT EXISTS vendor_payment_months_insert AFTER INSERT ON bill_payments
WHEN NEW.payment_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND substr(NEW.payment_date, 9, 2) BETWEEN '01' AND '31'
BEGIN
    INSERT INTO vendor_payment_month_totals (month, vendor_id, payment_count, amount_micros)
    SELECT substr(NEW.payment_date, 1, 7), b.vendor_id, 1, CAST(round(COALESCE(NEW.amount, 0) * 1000000) AS INTEGER)
    FROM bills b WHERE b.id = NEW.bill_id AND b.status != 'void' AND b.vendor_id IS NOT NULL
    ON CONFLICT (month, vendor_id) DO UPDATE SET payment_count = payment_count + 1,
        amount_micros = amount_micros + excluded.amount_micros;
END;

-- A payment taken off a bill that is still there. A bill that goes takes
-- its payments out first (vendor_payment_months_bill_delete).
CREATE TRIGGER IF NOT EXISTS vendor_payment_months_delete AFTER DELETE ON bill_payments
WHEN OLD.payment_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND substr(OLD.payment_date, 9, 2) BETWEEN '01' AND '31'
BEGIN
    UPDATE vendor_payment_month_totals SET payment_count = payment_count - 1,
        amount_micros = amount_micros - CAST(round(COALESCE(OLD.amount, 0) * 1000000) AS INTEGER)
    WHERE month = substr(OLD.payment_date, 1, 7) AND vendor_id = (
        SELECT b.vendor_id FROM bills b WHERE b.id = OLD.bill_id AND b.status != 'void');
    DELETE FROM vendor_payment_month_totals WHERE month = substr(OLD.payment_date, 1, 7) AND payment_count <= 0
        AND vendor_id = (SELECT b.vendor_id FROM bills b WHERE b.id = OLD.bill_id);
END;

CREATE TRIGGER IF NOT EXISTS vendor_payment_months_update_old AFTER UPDATE OF bill_id, payment_date, amount ON bill_payments
WHEN OLD.payment_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND substr(OLD.payment_date, 9, 2) BETWEEN '01' AND '31'
BEGIN
    UPDATE vendor_payment_month_totals SET payment_count = payment_count - 1,
        amount_micros = amount_micros - CAST(round(COALESCE(OLD.amount, 0) * 1000000) AS INTEGER)
    WHERE month = substr(OLD.payment_date, 1, 7) AND vendor_id = (
        SELECT b.vendor_id FROM bills b WHERE b.id = OLD.bill_id AND b.status != 'void');
    DELETE FROM vendor_payment_month_totals WHERE month = substr(OLD.payment_date, 1, 7) AND payment_count <= 0
        AND vendor_id = (SELECT b.vendor_id FROM bills b WHERE b.id = OLD.bill_id);
END;

CREATE TRIGGER IF NOT EXISTS vendor_payment_months_update_new AFTER UPDATE OF bill_id, payment_date, amount ON bill_payments
WHEN NEW.payment_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND substr(NEW.payment_date, 9, 2) BETWEEN '01' AND '31'
BEGIN
    INSERT INTO vendor_payment_month_totals (month, vendor_id, payment_count, amount_micros)
    SELECT substr(NEW.payment_date, 1, 7), b.vendor_id, 1, CAST(round(COALESCE(NEW.amount, 0) * 1000000) AS INTEGER)
    FROM bills b WHERE b.id = NEW.bill_id AND b.status != 'void' AND b.vendor_id IS NOT NULL
    ON CONFLICT (month, vendor_id) DO UPDATE SET payment_count = payment_count + 1,
        amount_micros = amount_micros + excluded.amount_micros;
END;

-- A bill that stops counting its payments (voided, another vendor, deleted)
-- takes them out of its vendor's months; one that starts (unvoided, another
-- vendor) puts them in. A payment's own change of status moves nothing.
CREATE TRIGGER IF NOT EXISTS vendor_payment_months_bill_update_old AFTER UPDATE OF status, vendor_id ON bills
WHEN OLD.status != 'void' AND OLD.vendor_id IS NOT NULL
    AND (NEW.status != 'void' AND NEW.vendor_id IS OLD.vendor_id) IS NOT 1
BEGIN
    UPDATE vendor_payment_month_totals
    SET payment_count = vendor_payment_month_totals.payment_count - s.payment_count,
        amount_micros = vendor_payment_month_totals.amount_micros - s.amount_micros
    FROM (SELECT substr(payment_date, 1, 7) AS month, COUNT(*) AS payment_count,
              SUM(CAST(round(COALESCE(amount, 0) * 1000000) AS INTEGER)) AS amount_micros
          FROM bill_payments WHERE bill_id = OLD.id
              AND payment_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
              AND substr(payment_date, 9, 2) BETWEEN '01' AND '31'
          GROUP BY 1) s
    WHERE vendor_payment_month_totals.month = s.month AND vendor_id = OLD.vendor_id;
    DELETE FROM vendor_payment_month_totals WHERE vendor_id = OLD.vendor_id AND payment_count <= 0
        AND month IN (SELECT substr(payment_date, 1, 7) FROM bill_payments WHERE bill_id = OLD.id);
END;

CREATE TRIGGER IF NOT EXISTS vendor_payment_months_bill_update_new AFTER UPDATE OF status, vendor_id ON bills
WHEN NEW.status != 'void' AND NEW.vendor_id IS NOT NULL
    AND (OLD.status != 'void' AND OLD.vendor_id IS NEW.vendor_id) IS NOT 1
BEGIN
    INSERT INTO vendor_payment_month_totals (month, vendor_id, payment_count, amount_micros)
    SELECT substr(payment_date, 1, 7), NEW.vendor_id, COUNT(*),
        SUM(CAST(round(COALESCE(amount, 0) * 1000000) AS INTEGER))
    FROM bill_payments WHERE bill_id = NEW.id
        AND payment_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
        AND substr(payment_date, 9, 2) BETWEEN '01' AND '31'
    GROUP BY 1
    ON CONFLICT (month, vendor_id) DO UPDATE SET payment_count = payment_count + excluded.payment_count,
        amount_micros = amount_micros + excluded.amount_micros;
END;

CREATE TRIGGER IF NOT EXISTS vendor_payment_months_bill_delete BEFORE DELETE ON bills
WHEN OLD.status != 'void' AND OLD.vendor_id IS NOT NULL
BEGIN
    UPDATE vendor_payment_month_totals
    SET payment_count = vendor_payment_month_totals.payment_count - s.payment_count,
        amount_micros = vendor_payment_month_totals.amount_micros - s.amount_micros
    FROM (SELECT substr(payment_date, 1, 7) AS month, COUNT(*) AS payment_count,
              SUM(CAST(round(COALESCE(amount, 0) * 1000000) AS INTEGER)) AS amount_micros
          FROM bill_payments WHERE bill_id = OLD.id
              AND payment_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
              AND substr(payment_date, 9, 2) BETWEEN '01' AND '31'
          GROUP BY 1) s
    WHERE vendor_payment_month_totals.month = s.month AND vendor_id = OLD.vendor_id;
    DELETE FROM vendor_payment_month_totals WHERE vendor_id = OLD.vendor_id AND payment_count <= 0
        AND month IN (SELECT substr(payment_date, 1, 7) FROM bill_payments WHERE bill_id = OLD.id);
END;

-- ---- filled when made -------------------------------------------------------

-- {{each kind}}
INSERT INTO {{kind}}_party_month_totals (month, {{party}}, {{kind}}_count, total_micros, balance_micros)
SELECT substr({{date}}, 1, 7), {{party}}, COUNT(*), SUM(CAST(round(COALESCE(total, 0) * 1000000) AS INTEGER)),
    SUM(CAST(round(COALESCE(balance_due, 0) * 1000000) AS INTEGER))
FROM {{documents}}
WHERE {{counted}} AND {{party}} IS NOT NULL
    AND {{date}} GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND substr({{date}}, 9, 2) BETWEEN '01' AND '31'
GROUP BY 1, 2;

-- {{/each}}
INSERT INTO vendor_payment_month_totals (month, vendor_id, payment_count, amount_micros)
SELECT substr(p.payment_date, 1, 7), b.vendor_id, COUNT(*), SUM(CAST(round(COALESCE(p.amount, 0) * 1000000) AS INTEGER))
FROM bill_payments p CROSS JOIN bills b ON b.id = p.bill_id
WHERE b.status != 'void' AND b.vendor_id IS NOT NULL
    AND p.payment_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND substr(p.payment_date, 9, 2) BETWEEN '01' AND '31'
GROUP BY 1, 2;

-- ---- the customers' years ----------------------------------------------------

-- Each customer's invoices per year, the sum of its months 01 to 12 above
-- (a date such as "2025-13-01" has a month, which no year may hold), kept
-- by triggers on those months: income by customer reads a year, or most of
-- one, here. On the 4 M book a year's months are 76,000 rows, the year
-- 10,000. The months other than 01 to 12 are read apart, off their index.
CREATE TABLE IF NOT EXISTS invoice_party_year_totals (
    year TEXT NOT NULL,
    customer_id INTEGER NOT NULL,
    invoice_count INTEGER NOT NULL,
    total_micros INTEGER NOT NULL,
    balance_micros INTEGER NOT NULL,
    PRIMARY KEY (year, customer_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_invoice_party_odd_months ON invoice_party_month_totals (month)
WHERE substr(month, 6, 2) NOT BETWEEN '01' AND '12';

INSERT INTO invoice_party_year_totals (year, customer_id, invoice_count, total_micros, balance_micros)
SELECT substr(month, 1, 4), customer_id, SUM(invoice_count), SUM(total_micros), SUM(balance_micros)
FROM invoice_party_month_totals WHERE substr(month, 6, 2) BETWEEN '01' AND '12' GROUP BY 1, 2;

CREATE TRIGGER IF NOT EXISTS invoice_party_years_month_insert AFTER INSERT ON invoice_party_month_totals
WHEN substr(NEW.month, 6, 2) BETWEEN '01' AND '12'
BEGIN
    INSERT INTO invoice_party_year_totals (year, customer_id, invoice_count, total_micros, balance_micros)
    VALUES (substr(NEW.month, 1, 4), NEW.customer_id, NEW.invoice_count, NEW.total_micros, NEW.balance_micros)
    ON CONFLICT (year, customer_id) DO UPDATE SET invoice_count = invoice_count + excluded.invoice_count,
        total_micros = total_micros + excluded.total_micros, balance_micros = balance_micros + excluded.balance_micros;
END;

CREATE TRIGGER IF NOT EXISTS invoice_party_years_month_update AFTER UPDATE ON invoice_party_month_totals
BEGIN
    UPDATE invoice_party_year_totals SET invoice_count = invoice_count - OLD.invoice_count,
        total_micros = total_micros - OLD.total_micros, balance_micros = balance_micros - OLD.balance_micros
    WHERE year = substr(OLD.month, 1, 4) AND customer_id = OLD.customer_id
        AND substr(OLD.month, 6, 2) BETWEEN '01' AND '12';
    INSERT INTO invoice_party_year_totals (year, customer_id, invoice_count, total_micros, balance_micros)
    SELECT substr(NEW.month, 1, 4), NEW.customer_id, NEW.invoice_count, NEW.total_micros, NEW.balance_micros
    WHERE substr(NEW.month, 6, 2) BETWEEN '01' AND '12'
    ON CONFLICT (year, customer_id) DO UPDATE SET invoice_count = invoice_count + excluded.invoice_count,
        total_micros = total_micros + excluded.total_micros, balance_micros = balance_micros + excluded.balance_micros;
    DELETE FROM invoice_party_year_totals
    WHERE year = substr(OLD.month, 1, 4) AND customer_id = OLD.customer_id AND invoice_count <= 0;
END;

CREATE TRIGGER IF NOT EXISTS invoice_party_years_month_delete AFTER DELETE ON invoice_party_month_totals
WHEN substr(OLD.month, 6, 2) BETWEEN '01' AND '12'
BEGIN
    UPDATE invoice_party_year_totals SET invoice_count = invoice_count - OLD.invoice_count,
        total_micros = total_micros - OLD.total_micros, balance_micros = balance_micros - OLD.balance_micros
    WHERE year = substr(OLD.month, 1, 4) AND customer_id = OLD.customer_id;
    DELETE FROM invoice_party_year_totals
    WHERE year = substr(OLD.month, 1, 4) AND customer_id = OLD.customer_id AND invoice_count <= 0;
END;
