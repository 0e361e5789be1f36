-- What each product and service sold, per month of the invoice date, kept
-- beside the invoice lines by triggers: the margin report reads the whole
-- months of its period here (a year is at most twelve rows an item) and
-- only the days at its edges from the lines themselves. A line counts while
-- its invoice's status is neither 'draft' nor 'void', as the report has
-- always counted. Only a date written "YYYY-MM-DD" with a day from 01 to 31
-- has a month here; an invoice dated any other way is found through
-- idx_invoices_unmonthly_date and its lines read as before. A line with
-- both a product and a service counts for each. Quantities, totals and tax
-- are summed exactly in millionths, each rounded as MONEY_SUM rounds it (a
-- NULL adds nothing). item_kind: 0 a product, 1 a service. Derived data:
-- filled from the lines below when made, and made again whole when one of
-- its parts is missing.
CREATE TABLE IF NOT EXISTS invoice_item_month_totals (
    month TEXT NOT NULL,
    item_kind INTEGER NOT NULL,
    item_id INTEGER NOT NULL,
    quantity_micros INTEGER NOT NULL,
    total_micros INTEGER NOT NULL,
    tax_micros INTEGER NOT NULL,
    line_count INTEGER NOT NULL,
    PRIMARY KEY (month, item_kind, item_id)
) WITHOUT ROWID;

CREATE INDEX IF NOT EXISTS idx_invoices_unmonthly_date ON invoices (invoice_date)
WHERE NOT (invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
           AND substr(invoice_date, 9, 2) BETWEEN '01' AND '31');

-- A line of a counted invoice with a month goes in (a line of neither a
-- product nor a service has no item to count, and reads nothing).
CREATE TRIGGER IF NOT EXISTS invoice_item_months_line_insert AFTER INSERT ON invoice_line_items
WHEN COALESCE(NEW.product_id, 0) != 0 OR COALESCE(NEW.service_id, 0) != 0
BEGIN
    INSERT INTO invoice_item_month_totals
        (month, item_kind, item_id, quantity_micros, total_micros, tax_micros, line_count)
    SELECT substr(i.invoice_date, 1, 7), k.kind, k.id, CAST(round(COALESCE(NEW.quantity, 0) * 1000000) AS INTEGER),
        CAST(round(COALESCE(NEW.line_total, 0) * 1000000) AS INTEGER),
        CAST(round(COALESCE(NEW.tax_amount, 0) * 1000000) AS INTEGER), 1
    FROM invoices i CROSS JOIN (SELECT 0 AS kind, NEW.product_id AS id UNION ALL SELECT 1, NEW.service_id) k
    WHERE i.id = NEW.invoice_id AND i.status NOT IN ('draft', 'void')
        AND i.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
        AND substr(i.invoice_date, 9, 2) BETWEEN '01' AND '31' AND k.id IS NOT NULL AND k.id != 0
    ON CONFLICT (month, item_kind, item_id) DO UPDATE SET
        quantity_micros = quantity_micros + excluded.quantity_micros,
        total_micros = total_micros + excluded.total_micros, tax_micros = tax_micros + excluded.tax_micros,
        line_count = line_count + 1;
END;

-- A line taken out of an invoice that is still there. The lines an invoice
-- takes with it when deleted were taken out before it went
-- (invoice_item_months_invoice_delete).
CREATE TRIGGER IF NOT EXISTS invoice_item_months_line_delete AFTER DELETE ON invoice_line_items
WHEN COALESCE(OLD.product_id, 0) != 0 OR COALESCE(OLD.service_id, 0) != 0
BEGIN
    UPDATE invoice_item_month_totals
    SET quantity_micros = quantity_micros - CAST(round(COALESCE(OLD.quantity, 0) * 1000000) AS INTEGER),
        total_micros = total_micros - CAST(round(COALESCE(OLD.line_total, 0) * 1000000) AS INTEGER),
        tax_micros = tax_micros - CAST(round(COALESCE(OLD.tax_amount, 0) * 1000000) AS INTEGER),
        line_count = line_count - 1
    WHERE (month, item_kind, item_id) IN (
        SELECT substr(i.invoice_date, 1, 7), k.kind, k.id
        FROM invoices i CROSS JOIN (SELECT 0 AS kind, OLD.product_id AS id UNION ALL SELECT 1, OLD.service_id) k
        WHERE i.id = OLD.invoice_id AND i.status NOT IN ('draft', 'void')
            AND i.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
            AND substr(i.invoice_date, 9, 2) BETWEEN '01' AND '31' AND k.id IS NOT NULL AND k.id != 0);
    DELETE FROM invoice_item_month_totals WHERE line_count <= 0 AND (month, item_kind, item_id) IN (
        SELECT substr(i.invoice_date, 1, 7), k.kind, k.id
        FROM invoices i CROSS JOIN (SELECT 0 AS kind, OLD.product_id AS id UNION ALL SELECT 1, OLD.service_id) k
        WHERE i.id = OLD.invoice_id);
END;

-- An edited line: the old one out, the new one in (each when counted).
CREATE TRIGGER IF NOT EXISTS invoice_item_months_line_update_old
AFTER UPDATE OF invoice_id, product_id, service_id, quantity, line_total, tax_amount ON invoice_line_items
WHEN COALESCE(OLD.product_id, 0) != 0 OR COALESCE(OLD.service_id, 0) != 0
BEGIN
    UPDATE invoice_item_month_totals
    SET quantity_micros = quantity_micros - CAST(round(COALESCE(OLD.quantity, 0) * 1000000) AS INTEGER),
        total_micros = total_micros - CAST(round(COALESCE(OLD.line_total, 0) * 1000000) AS INTEGER),
        tax_micros = tax_micros - CAST(round(COALESCE(OLD.tax_amount, 0) * 1000000) AS INTEGER),
        line_count = line_count - 1
    WHERE (month, item_kind, item_id) IN (
        SELECT substr(i.invoice_date, 1, 7), k.kind, k.id
        FROM invoices i CROSS JOIN (SELECT 0 AS kind, OLD.product_id AS id UNION ALL SELECT 1, OLD.service_id) k
        WHERE i.id = OLD.invoice_id AND i.status NOT IN ('draft', 'void')
            AND i.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
            AND substr(i.invoice_date, 9, 2) BETWEEN '01' AND '31' AND k.id IS NOT NULL AND k.id != 0);
    DELETE FROM invoice_item_month_totals WHERE line_count <= 0 AND (month, item_kind, item_id) IN (
        SELECT substr(i.invoice_date, 1, 7), k.kind, k.id
        FROM invoices i CROSS JOIN (SELECT 0 AS kind, OLD.product_id AS id UNION ALL SELECT 1, OLD.service_id) k
        WHERE i.id = OLD.invoice_id);
END;

CREATE TRIGGER IF NOT EXISTS invoice_item_months_line_update_new
AFTER UPDATE OF invoice_id, product_id, service_id, quantity, line_total, tax_amount ON invoice_line_items
WHEN COALESCE(NEW.product_id, 0) != 0 OR COALESCE(NEW.service_id, 0) != 0
BEGIN
    INSERT INTO invoice_item_month_totals
        (month, item_kind, item_id, quantity_micros, total_micros, tax_micros, line_count)
    SELECT substr(i.invoice_date, 1, 7), k.kind, k.id, CAST(round(COALESCE(NEW.quantity, 0) * 1000000) AS INTEGER),
        CAST(round(COALESCE(NEW.line_total, 0) * 1000000) AS INTEGER),
        CAST(round(COALESCE(NEW.tax_amount, 0) * 1000000) AS INTEGER), 1
    FROM invoices i CROSS JOIN (SELECT 0 AS kind, NEW.product_id AS id UNION ALL SELECT 1, NEW.service_id) k
    WHERE i.id = NEW.invoice_id AND i.status NOT IN ('draft', 'void')
        AND i.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
        AND substr(i.invoice_date, 9, 2) BETWEEN '01' AND '31' AND k.id IS NOT NULL AND k.id != 0
    ON CONFLICT (month, item_kind, item_id) DO UPDATE SET
        quantity_micros = quantity_micros + excluded.quantity_micros,
        total_micros = total_micros + excluded.total_micros, tax_micros = tax_micros + excluded.tax_micros,
        line_count = line_count + 1;
END;

-- A counted invoice that goes takes its lines out first, while they and it
-- are still there to be read (its lines go with it, after it).
CREATE TRIGGER IF NOT EXISTS invoice_item_months_invoice_delete BEFORE DELETE ON invoices
WHEN OLD.status NOT IN ('draft', 'void') AND OLD.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND substr(OLD.invoice_date, 9, 2) BETWEEN '01' AND '31'
BEGIN
    UPDATE invoice_item_month_totals
    SET quantity_micros = invoice_item_month_totals.quantity_micros - s.quantity_micros,
        total_micros = invoice_item_month_totals.total_micros - s.total_micros,
        tax_micros = invoice_item_month_totals.tax_micros - s.tax_micros,
        line_count = invoice_item_month_totals.line_count - s.line_count
    FROM (SELECT kind, id, SUM(CAST(round(COALESCE(quantity, 0) * 1000000) AS INTEGER)) AS quantity_micros,
              SUM(CAST(round(COALESCE(line_total, 0) * 1000000) AS INTEGER)) AS total_micros,
              SUM(CAST(round(COALESCE(tax_amount, 0) * 1000000) AS INTEGER)) AS tax_micros, COUNT(*) AS line_count
          FROM (SELECT 0 AS kind, product_id AS id, quantity, line_total, tax_amount
                FROM invoice_line_items WHERE invoice_id = OLD.id
                UNION ALL
                SELECT 1, service_id, quantity, line_total, tax_amount
                FROM invoice_line_items WHERE invoice_id = OLD.id)
          WHERE id IS NOT NULL AND id != 0 GROUP BY kind, id) s
    WHERE month = substr(OLD.invoice_date, 1, 7) AND item_kind = s.kind AND item_id = s.id;
    DELETE FROM invoice_item_month_totals WHERE month = substr(OLD.invoice_date, 1, 7) AND line_count <= 0;
END;

-- An invoice whose counting or month changes (issued, voided, put back to
-- draft, dated again) moves its lines: out of the old month, into the new.
-- A payment changes neither and moves nothing.
CREATE TRIGGER IF NOT EXISTS invoice_item_months_invoice_update_old AFTER UPDATE OF status, invoice_date ON invoices
WHEN OLD.status NOT IN ('draft', 'void') AND OLD.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND substr(OLD.invoice_date, 9, 2) BETWEEN '01' AND '31'
    AND NOT (NEW.status NOT IN ('draft', 'void') AND NEW.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND substr(NEW.invoice_date, 9, 2) BETWEEN '01' AND '31' AND substr(NEW.invoice_date, 1, 7) = substr(OLD.invoice_date, 1, 7))
BEGIN
    UPDATE invoice_item_month_totals
    SET quantity_micros = invoice_item_month_totals.quantity_micros - s.quantity_micros,
        total_micros = invoice_item_month_totals.total_micros - s.total_micros,
        tax_micros = invoice_item_month_totals.tax_micros - s.tax_micros,
        line_count = invoice_item_month_totals.line_count - s.line_count
    FROM (SELECT kind, id, SUM(CAST(round(COALESCE(quantity, 0) * 1000000) AS INTEGER)) AS quantity_micros,
              SUM(CAST(round(COALESCE(line_total, 0) * 1000000) AS INTEGER)) AS total_micros,
              SUM(CAST(round(COALESCE(tax_amount, 0) * 1000000) AS INTEGER)) AS tax_micros, COUNT(*) AS line_count
          FROM (SELECT 0 AS kind, product_id AS id, quantity, line_total, tax_amount
                FROM invoice_line_items WHERE invoice_id = OLD.id
                UNION ALL
                SELECT 1, service_id, quantity, line_total, tax_amount
                FROM invoice_line_items WHERE invoice_id = OLD.id)
          WHERE id IS NOT NULL AND id != 0 GROUP BY kind, id) s
    WHERE month = substr(OLD.invoice_date, 1, 7) AND item_kind = s.kind AND item_id = s.id;
    DELETE FROM invoice_item_month_totals WHERE month = substr(OLD.invoice_date, 1, 7) AND line_count <= 0;
END;

CREATE TRIGGER IF NOT EXISTS invoice_item_months_invoice_update_new AFTER UPDATE OF status, invoice_date ON invoices
WHEN NEW.status NOT IN ('draft', 'void') AND NEW.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND substr(NEW.invoice_date, 9, 2) BETWEEN '01' AND '31'
    AND NOT (OLD.status NOT IN ('draft', 'void') AND OLD.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND substr(OLD.invoice_date, 9, 2) BETWEEN '01' AND '31' AND substr(NEW.invoice_date, 1, 7) = substr(OLD.invoice_date, 1, 7))
BEGIN
    INSERT INTO invoice_item_month_totals
        (month, item_kind, item_id, quantity_micros, total_micros, tax_micros, line_count)
    SELECT substr(NEW.invoice_date, 1, 7), kind, id, quantity_micros, total_micros, tax_micros, line_count
    FROM (SELECT kind, id, SUM(CAST(round(COALESCE(quantity, 0) * 1000000) AS INTEGER)) AS quantity_micros,
              SUM(CAST(round(COALESCE(line_total, 0) * 1000000) AS INTEGER)) AS total_micros,
              SUM(CAST(round(COALESCE(tax_amount, 0) * 1000000) AS INTEGER)) AS tax_micros, COUNT(*) AS line_count
          FROM (SELECT 0 AS kind, product_id AS id, quantity, line_total, tax_amount
                FROM invoice_line_items WHERE invoice_id = NEW.id
                UNION ALL
                SELECT 1, service_id, quantity, line_total, tax_amount
                FROM invoice_line_items WHERE invoice_id = NEW.id)
          WHERE id IS NOT NULL AND id != 0 GROUP BY kind, id) WHERE true
    ON CONFLICT (month, item_kind, item_id) DO UPDATE SET
        quantity_micros = quantity_micros + excluded.quantity_micros,
        total_micros = total_micros + excluded.total_micros, tax_micros = tax_micros + excluded.tax_micros,
        line_count = line_count + excluded.line_count;
END;

INSERT INTO invoice_item_month_totals
    (month, item_kind, item_id, quantity_micros, total_micros, tax_micros, line_count)
SELECT substr(i.invoice_date, 1, 7), li.kind, li.id, SUM(CAST(round(COALESCE(li.quantity, 0) * 1000000) AS INTEGER)),
    SUM(CAST(round(COALESCE(li.line_total, 0) * 1000000) AS INTEGER)),
    SUM(CAST(round(COALESCE(li.tax_amount, 0) * 1000000) AS INTEGER)), COUNT(*)
FROM (SELECT invoice_id, 0 AS kind, product_id AS id, quantity, line_total, tax_amount FROM invoice_line_items
      UNION ALL
      SELECT invoice_id, 1, service_id, quantity, line_total, tax_amount FROM invoice_line_items) li
CROSS JOIN invoices i ON i.id = li.invoice_id
WHERE li.id IS NOT NULL AND li.id != 0 AND i.status NOT IN ('draft', 'void') AND i.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND substr(i.invoice_date, 9, 2) BETWEEN '01' AND '31'
GROUP BY 1, 2, 3;
