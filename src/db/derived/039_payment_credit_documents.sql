-- The invoices and bills whose payments an aging as of a past day may count
-- as their party's credit: the void and draft ones that hold a payment,
-- and those paid on a day before their own date (a document dated after
-- the day, paid by then). It reads them here, not by asking every void,
-- draft or later document of the book for payments (on the shared book
-- 87,000 void and draft invoices, none of them paid). Kept by the
-- payments' and the documents' writes (each takes the document out and
-- puts it back when it still is one); filled from them when made.
--
-- Written once for the invoices and the bills (tools/sql_template.hpp).
-- {{kinds}}
-- kind    | documents | date         | payments
-- invoice | invoices  | invoice_date | payments
-- bill    | bills     | bill_date    | bill_payments
-- {{/kinds}}

-- What makes the document d one.
-- {{define credit}}
EXISTS (SELECT 1 FROM {{payments}} p WHERE p.{{kind}}_id = d.id AND (d.status IN ('draft', 'void') OR p.payment_date < d.{{date}}))
-- {{/define}}
-- Takes the document `id` out and puts it back when it still is one.
-- {{define again(id)}}
    DELETE FROM payment_credit_{{documents}} WHERE {{kind}}_id = {{id}};
    INSERT INTO payment_credit_{{documents}} ({{kind}}_id)
    SELECT d.id FROM {{documents}} d WHERE d.id = {{id}}
        AND {{credit}};
-- {{/define}}
-- An invoice's day turn to overdue (its status alone changes).
-- {{define not_overdue_turn}}
NOT (OLD.status IN ('sent', 'viewed', 'partial') AND NEW.status = 'overdue' AND NEW.id = OLD.id
    AND NEW.customer_id IS OLD.customer_id AND NEW.invoice_date IS OLD.invoice_date AND NEW.due_date IS OLD.due_date
    AND NEW.balance_due IS OLD.balance_due AND NEW.total IS OLD.total)
-- {{/define}}

-- {{each kind}}
CREATE TABLE IF NOT EXISTS payment_credit_{{documents}} ({{kind}}_id INTEGER PRIMARY KEY);
CREATE TRIGGER IF NOT EXISTS payment_credit_{{documents}}_payment_insert AFTER INSERT ON {{payments}}
BEGIN
{{again(NEW.{{kind}}_id)}}
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_{{documents}}_payment_delete AFTER DELETE ON {{payments}}
BEGIN
{{again(OLD.{{kind}}_id)}}
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_{{documents}}_payment_update AFTER UPDATE OF {{kind}}_id, payment_date ON {{payments}}
BEGIN
{{again(OLD.{{kind}}_id)}}
{{again(NEW.{{kind}}_id)}}
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_{{documents}}_insert AFTER INSERT ON {{documents}}
BEGIN
{{again(NEW.id)}}
END;
-- An invoice's turn to overdue keeps it neither draft nor void.
CREATE TRIGGER IF NOT EXISTS payment_credit_{{documents}}_update AFTER UPDATE OF id, status, {{date}} ON {{documents}}{{?invoice}}
WHEN {{not_overdue_turn}}{{/invoice}}
BEGIN
    DELETE FROM payment_credit_{{documents}} WHERE {{kind}}_id = OLD.id;
{{again(NEW.id)}}
END;
CREATE TRIGGER IF NOT EXISTS payment_credit_{{documents}}_delete AFTER DELETE ON {{documents}}
BEGIN
    DELETE FROM payment_credit_{{documents}} WHERE {{kind}}_id = OLD.id;
END;
INSERT INTO payment_credit_{{documents}} ({{kind}}_id)
SELECT d.id FROM {{documents}} d
WHERE {{credit}};

-- {{/each}}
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
