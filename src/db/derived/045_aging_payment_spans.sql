-- The payments of the documents an aging as of a past day counts at their
-- stored balance (counted, that is read neither as draft nor as void, and
-- open or paid off), each with what the aging asks of its document, keyed
-- by how long after the document's date it came (span_class k: less than
-- 2^k days; 0: any, or dates that are no calendar dates). A payment dated
-- after the day on a document dated by then is added back to what it owed;
-- such a payment of class k is on a document dated less than 2^k days
-- before the day and is dated less than 2^k days after it, so each class
-- is read over the shorter of those stretches only (the second off
-- idx_..._paid, which holds what the aging reads), where the
-- aging read every payment made since the day (on the shared book 136,000
-- of them a year back, 66 on invoices dated by then). Kept by the payments'
-- and the documents' writes (each takes the document's rows out and puts
-- them back), filled from them when made.
--
-- Written once for the invoices and the bills (tools/sql_template.hpp).
-- {{kinds}}
-- kind    | documents | party       | date         | payments      | open
-- invoice | invoices  | customer_id | invoice_date | payments      | status NOT IN ('paid', 'void', 'draft')
-- bill    | bills     | vendor_id   | bill_date    | bill_payments | status NOT IN ('paid', 'void')
-- {{/kinds}}

-- The rows of the payments `selector` picks.
-- {{define rows(selector)}}
    INSERT INTO {{kind}}_payment_spans (span_class, doc_date, payment_id, payment_date, {{kind}}_id, {{party}}, due_day, due_date, amount)
    SELECT CASE WHEN s.lag < 2 THEN 1 WHEN s.lag < 4 THEN 2 WHEN s.lag < 8 THEN 3 WHEN s.lag < 16 THEN 4 WHEN s.lag < 32 THEN 5 WHEN s.lag < 64 THEN 6 WHEN s.lag < 128 THEN 7 WHEN s.lag < 256 THEN 8
        WHEN s.lag < 512 THEN 9 WHEN s.lag < 1024 THEN 10 WHEN s.lag < 2048 THEN 11 WHEN s.lag < 4096 THEN 12 WHEN s.lag < 8192 THEN 13 WHEN s.lag < 16384 THEN 14 WHEN s.lag < 32768 THEN 15 ELSE 0 END,
        s.doc_date, s.payment_id, s.payment_date, s.doc_id, s.party, s.due_day, s.due_date, s.amount
    FROM (SELECT CASE WHEN date(p.payment_date) IS p.payment_date AND date(d.{{date}}) IS d.{{date}}
            AND p.payment_date >= d.{{date}} THEN julianday(p.payment_date) - julianday(d.{{date}}) END AS lag,
        d.{{date}} AS doc_date, p.id AS payment_id, p.payment_date, d.id AS doc_id, d.{{party}} AS party,
        CASE WHEN d.due_date GLOB '[0-9]*' THEN julianday(d.due_date) END AS due_day, d.due_date, p.amount
        FROM {{payments}} p CROSS JOIN {{documents}} d ON d.id = p.{{kind}}_id
        WHERE {{selector}} AND d.{{date}} IS NOT NULL AND lower(d.status) NOT IN ('draft', 'void')
        AND ((d.{{open}} AND d.balance_due > 0) OR d.balance_due = 0)) s;
-- {{/define}}
-- An invoice's day turn to overdue (its status alone changes).
-- {{define not_overdue_turn}}
NOT (OLD.status IN ('sent', 'viewed', 'partial') AND NEW.status = 'overdue' AND NEW.id = OLD.id
    AND NEW.customer_id IS OLD.customer_id AND NEW.invoice_date IS OLD.invoice_date AND NEW.due_date IS OLD.due_date
    AND NEW.balance_due IS OLD.balance_due AND NEW.total IS OLD.total)
-- {{/define}}

-- {{each kind}}
CREATE TABLE IF NOT EXISTS {{kind}}_payment_spans (
    span_class INTEGER NOT NULL,
    doc_date TEXT NOT NULL,
    payment_id INTEGER NOT NULL,
    payment_date TEXT NOT NULL,
    {{kind}}_id INTEGER NOT NULL,
    {{party}} INTEGER,
    due_day REAL,
    due_date TEXT,
    amount REAL NOT NULL,
    PRIMARY KEY (span_class, doc_date, payment_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_{{kind}}_payment_spans_paid ON {{kind}}_payment_spans (span_class, payment_date, doc_date, {{party}}, due_day, due_date, amount,
    {{kind}}_id);
CREATE INDEX IF NOT EXISTS idx_{{kind}}_payment_spans_payment ON {{kind}}_payment_spans (payment_id);
CREATE INDEX IF NOT EXISTS idx_{{kind}}_payment_spans_document ON {{kind}}_payment_spans ({{kind}}_id);

CREATE TRIGGER IF NOT EXISTS {{kind}}_payment_spans_payment_insert AFTER INSERT ON {{payments}}
BEGIN
{{rows(p.id = NEW.id)}}
END;
CREATE TRIGGER IF NOT EXISTS {{kind}}_payment_spans_payment_delete AFTER DELETE ON {{payments}}
BEGIN
    DELETE FROM {{kind}}_payment_spans WHERE payment_id = OLD.id;
END;
CREATE TRIGGER IF NOT EXISTS {{kind}}_payment_spans_payment_update AFTER UPDATE OF id, {{kind}}_id, payment_date, amount ON {{payments}}
BEGIN
    DELETE FROM {{kind}}_payment_spans WHERE payment_id = OLD.id;
{{rows(p.id = NEW.id)}}
END;
CREATE TRIGGER IF NOT EXISTS {{kind}}_payment_spans_document_insert AFTER INSERT ON {{documents}}
BEGIN
{{rows(p.{{kind}}_id = NEW.id)}}
END;
CREATE TRIGGER IF NOT EXISTS {{kind}}_payment_spans_document_delete AFTER DELETE ON {{documents}}
BEGIN
    DELETE FROM {{kind}}_payment_spans WHERE {{kind}}_id = OLD.id;
END;
-- A payment's new balance on its document changes its rows only when the
-- document stops or starts being one they hold; an invoice's turn to
-- overdue keeps it one.
CREATE TRIGGER IF NOT EXISTS {{kind}}_payment_spans_document_update
AFTER UPDATE OF id, {{party}}, status, {{date}}, due_date, balance_due ON {{documents}}
WHEN {{?invoice}}({{/invoice}}OLD.id IS NOT NEW.id OR OLD.{{party}} IS NOT NEW.{{party}} OR OLD.status IS NOT NEW.status
    OR OLD.{{date}} IS NOT NEW.{{date}} OR OLD.due_date IS NOT NEW.due_date
    OR (OLD.balance_due > 0) IS NOT (NEW.balance_due > 0) OR (OLD.balance_due = 0) IS NOT (NEW.balance_due = 0){{?invoice}})
    AND {{not_overdue_turn}}{{/invoice}}
BEGIN
    DELETE FROM {{kind}}_payment_spans WHERE {{kind}}_id = OLD.id;
{{rows(p.{{kind}}_id = NEW.id)}}
END;

{{rows(1)}}

-- The documents whose stored balance an aging as of a past day cannot take
-- as the open sums hold it (below nought, none, or left on a paid one):
-- those with a payment after the day are read one by one. A draft or void
-- one counts for nothing, or is read as one of its status.
CREATE INDEX IF NOT EXISTS idx_{{documents}}_uneven_balance ON {{documents}} (id)
WHERE balance_due < 0 OR balance_due IS NULL OR (status = 'paid' AND balance_due <> 0);

-- {{/each}}
