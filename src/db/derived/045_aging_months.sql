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
--
-- Written once for the invoices and the bills (tools/sql_template.hpp).
-- {{kinds}}
-- kind    | documents | party       | date         | open
-- invoice | invoices  | customer_id | invoice_date | status NOT IN ('paid', 'void', 'draft')
-- bill    | bills     | vendor_id   | bill_date    | status NOT IN ('paid', 'void')
-- {{/kinds}}

-- Whether the document `row` is open with a balance.
-- {{define is_open(row)}}
{{row}}.{{open}} AND {{row}}.balance_due > 0
-- {{/define}}
-- 1 when kind 1 holds the document `row` (its dates in order), else 0.
-- {{define kind_one(row)}}
CASE WHEN date({{row}}.{{date}}) IS {{row}}.{{date}} AND {{row}}.due_date GLOB '[0-9]*'
        AND julianday({{row}}.due_date) >= julianday({{row}}.{{date}}) THEN 1 ELSE 0 END
-- {{/define}}
-- Puts the open document NEW in.
-- {{define put_new}}
    INSERT INTO open_{{kind}}_aging_months ({{party}}, kind, month, balance_micros, {{kind}}_count)
    SELECT NEW.{{party}}, 0, strftime('%Y-%m', julianday(NEW.due_date)), CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE NEW.due_date GLOB '[0-9]*' AND julianday(NEW.due_date) IS NOT NULL
    ON CONFLICT ({{party}}, kind, month) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        {{kind}}_count = {{kind}}_count + 1;
    INSERT INTO open_{{kind}}_aging_months ({{party}}, kind, month, balance_micros, {{kind}}_count)
    SELECT NEW.{{party}}, 1, substr(NEW.{{date}}, 1, 7), CAST(round(NEW.balance_due * 1000000) AS INTEGER), 1
    WHERE {{kind_one(NEW)}} = 1
    ON CONFLICT ({{party}}, kind, month) DO UPDATE SET balance_micros = balance_micros + excluded.balance_micros,
        {{kind}}_count = {{kind}}_count + 1;
    INSERT OR IGNORE INTO open_{{kind}}_odd_dates ({{kind}}_id) SELECT NEW.id WHERE {{kind_one(NEW)}} = 0;
-- {{/define}}
-- Takes the open document OLD out of the months.
-- {{define take_old}}
    UPDATE open_{{kind}}_aging_months
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER), {{kind}}_count = {{kind}}_count - 1
    WHERE OLD.due_date GLOB '[0-9]*' AND {{party}} = OLD.{{party}} AND kind = 0
        AND month = strftime('%Y-%m', julianday(OLD.due_date));
    UPDATE open_{{kind}}_aging_months
    SET balance_micros = balance_micros - CAST(round(OLD.balance_due * 1000000) AS INTEGER), {{kind}}_count = {{kind}}_count - 1
    WHERE {{kind_one(OLD)}} = 1
        AND {{party}} = OLD.{{party}} AND kind = 1 AND month = substr(OLD.{{date}}, 1, 7);
    DELETE FROM open_{{kind}}_aging_months WHERE {{party}} = OLD.{{party}} AND kind = 0
        AND month = strftime('%Y-%m', julianday(OLD.due_date)) AND {{kind}}_count <= 0;
    DELETE FROM open_{{kind}}_aging_months WHERE {{party}} = OLD.{{party}} AND kind = 1 AND month = substr(OLD.{{date}}, 1, 7)
        AND {{kind}}_count <= 0;
-- {{/define}}
-- An invoice's day turn to overdue (its status alone changes).
-- {{define not_overdue_turn}}
NOT (OLD.status IN ('sent', 'viewed', 'partial') AND NEW.status = 'overdue' AND NEW.id = OLD.id
    AND NEW.customer_id IS OLD.customer_id AND NEW.invoice_date IS OLD.invoice_date AND NEW.due_date IS OLD.due_date
    AND NEW.balance_due IS OLD.balance_due AND NEW.total IS OLD.total)
-- {{/define}}

-- {{each kind}}
CREATE TABLE IF NOT EXISTS open_{{kind}}_aging_months (
    {{party}} INTEGER NOT NULL,
    kind INTEGER NOT NULL,
    month TEXT NOT NULL,
    balance_micros INTEGER NOT NULL,
    {{kind}}_count INTEGER NOT NULL,
    PRIMARY KEY ({{party}}, kind, month)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_open_{{kind}}_aging_months_month ON open_{{kind}}_aging_months (kind, month, {{party}}, balance_micros);
CREATE TABLE IF NOT EXISTS open_{{kind}}_odd_dates ({{kind}}_id INTEGER PRIMARY KEY);

CREATE TRIGGER IF NOT EXISTS open_{{kind}}_aging_months_insert AFTER INSERT ON {{documents}}
WHEN {{is_open(NEW)}}
BEGIN
{{put_new}}
END;
CREATE TRIGGER IF NOT EXISTS open_{{kind}}_aging_months_delete AFTER DELETE ON {{documents}}
WHEN {{is_open(OLD)}}
BEGIN
{{take_old}}
    DELETE FROM open_{{kind}}_odd_dates WHERE {{kind}}_id = OLD.id;
END;
CREATE TRIGGER IF NOT EXISTS open_{{kind}}_aging_months_update_old AFTER UPDATE OF id, {{party}}, status, {{date}}, due_date, balance_due ON {{documents}}
WHEN {{is_open(OLD)}}{{?invoice}}
    AND {{not_overdue_turn}}{{/invoice}}
BEGIN
{{take_old}}
    DELETE FROM open_{{kind}}_odd_dates WHERE {{kind}}_id = OLD.id
        AND (OLD.id IS NOT NEW.id OR NOT COALESCE({{is_open(NEW)}} AND {{kind_one(NEW)}} = 0, 0));
END;
CREATE TRIGGER IF NOT EXISTS open_{{kind}}_aging_months_update_new AFTER UPDATE OF id, {{party}}, status, {{date}}, due_date, balance_due ON {{documents}}
WHEN {{is_open(NEW)}}{{?invoice}}
    AND {{not_overdue_turn}}{{/invoice}}
BEGIN
{{put_new}}
END;

INSERT INTO open_{{kind}}_aging_months ({{party}}, kind, month, balance_micros, {{kind}}_count)
SELECT d.{{party}}, 0, strftime('%Y-%m', julianday(d.due_date)), SUM(CAST(round(d.balance_due * 1000000) AS INTEGER)), COUNT(*) FROM {{documents}} d
WHERE {{is_open(d)}} AND d.due_date GLOB '[0-9]*' AND julianday(d.due_date) IS NOT NULL
GROUP BY d.{{party}}, strftime('%Y-%m', julianday(d.due_date));
INSERT INTO open_{{kind}}_aging_months ({{party}}, kind, month, balance_micros, {{kind}}_count)
SELECT d.{{party}}, 1, substr(d.{{date}}, 1, 7), SUM(CAST(round(d.balance_due * 1000000) AS INTEGER)), COUNT(*) FROM {{documents}} d
WHERE {{is_open(d)}} AND {{kind_one(d)}} = 1 GROUP BY d.{{party}}, substr(d.{{date}}, 1, 7);
INSERT INTO open_{{kind}}_odd_dates ({{kind}}_id) SELECT d.id FROM {{documents}} d WHERE {{is_open(d)}} AND {{kind_one(d)}} = 0;

-- {{/each}}
