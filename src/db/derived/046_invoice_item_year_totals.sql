-- What each product and service sold per year of the invoice date: the sum
-- of its months in invoice_item_month_totals, kept by triggers on those
-- months, so every write that moves a month moves its year in the same
-- step. The margin report reads a year, or most of one, here: on the 4 M
-- book a year's months are 120,000 rows and the year 10,500. Derived data:
-- filled from the months below when made, and made again whole when one of
-- its parts is missing (as when the months are made again). Only the months
-- 01 to 12 count in their year: a date such as "2025-13-01" has a month
-- there, which no period's range of months holds, so no year may hold it.
CREATE TABLE IF NOT EXISTS invoice_item_year_totals (
    year TEXT NOT NULL,
    item_kind INTEGER NOT NULL,
    item_id INTEGER NOT NULL,
    quantity_micros INTEGER NOT NULL,
    total_micros INTEGER NOT NULL,
    tax_micros INTEGER NOT NULL,
    line_count INTEGER NOT NULL,
    PRIMARY KEY (year, item_kind, item_id)
) WITHOUT ROWID;

-- The months other than 01 to 12, read apart where a year stands for its
-- months (none that a service writes).
CREATE INDEX IF NOT EXISTS idx_invoice_item_odd_months ON invoice_item_month_totals (month)
WHERE substr(month, 6, 2) NOT BETWEEN '01' AND '12';

CREATE TRIGGER IF NOT EXISTS invoice_item_years_month_insert AFTER INSERT ON invoice_item_month_totals
WHEN substr(NEW.month, 6, 2) BETWEEN '01' AND '12'
BEGIN
    INSERT INTO invoice_item_year_totals
        (year, item_kind, item_id, quantity_micros, total_micros, tax_micros, line_count)
    VALUES (substr(NEW.month, 1, 4), NEW.item_kind, NEW.item_id, NEW.quantity_micros, NEW.total_micros,
        NEW.tax_micros, NEW.line_count)
    ON CONFLICT (year, item_kind, item_id) DO UPDATE SET
        quantity_micros = quantity_micros + excluded.quantity_micros,
        total_micros = total_micros + excluded.total_micros, tax_micros = tax_micros + excluded.tax_micros,
        line_count = line_count + excluded.line_count;
END;

-- A month's sums moved (every write of a line does it): its year moves by
-- the difference, one row written, and goes when no line is left in it.
CREATE TRIGGER IF NOT EXISTS invoice_item_years_month_update AFTER UPDATE ON invoice_item_month_totals
WHEN NEW.month IS OLD.month AND NEW.item_kind IS OLD.item_kind AND NEW.item_id IS OLD.item_id
    AND substr(NEW.month, 6, 2) BETWEEN '01' AND '12'
BEGIN
    UPDATE invoice_item_year_totals
    SET quantity_micros = quantity_micros + (NEW.quantity_micros - OLD.quantity_micros),
        total_micros = total_micros + (NEW.total_micros - OLD.total_micros),
        tax_micros = tax_micros + (NEW.tax_micros - OLD.tax_micros),
        line_count = line_count + (NEW.line_count - OLD.line_count)
    WHERE year = substr(NEW.month, 1, 4) AND item_kind = NEW.item_kind AND item_id = NEW.item_id;
    DELETE FROM invoice_item_year_totals
    WHERE NEW.line_count < OLD.line_count AND year = substr(NEW.month, 1, 4) AND item_kind = NEW.item_kind
        AND item_id = NEW.item_id AND line_count <= 0;
END;

-- A month row given another key (none a service writes): out of the old
-- year, into the new.
CREATE TRIGGER IF NOT EXISTS invoice_item_years_month_rekey AFTER UPDATE ON invoice_item_month_totals
WHEN NEW.month IS NOT OLD.month OR NEW.item_kind IS NOT OLD.item_kind OR NEW.item_id IS NOT OLD.item_id
BEGIN
    UPDATE invoice_item_year_totals
    SET quantity_micros = quantity_micros - OLD.quantity_micros, total_micros = total_micros - OLD.total_micros,
        tax_micros = tax_micros - OLD.tax_micros, line_count = line_count - OLD.line_count
    WHERE year = substr(OLD.month, 1, 4) AND item_kind = OLD.item_kind AND item_id = OLD.item_id
        AND substr(OLD.month, 6, 2) BETWEEN '01' AND '12';
    INSERT INTO invoice_item_year_totals
        (year, item_kind, item_id, quantity_micros, total_micros, tax_micros, line_count)
    SELECT substr(NEW.month, 1, 4), NEW.item_kind, NEW.item_id, NEW.quantity_micros, NEW.total_micros,
        NEW.tax_micros, NEW.line_count
    WHERE substr(NEW.month, 6, 2) BETWEEN '01' AND '12'
    ON CONFLICT (year, item_kind, item_id) DO UPDATE SET
        quantity_micros = quantity_micros + excluded.quantity_micros,
        total_micros = total_micros + excluded.total_micros, tax_micros = tax_micros + excluded.tax_micros,
        line_count = line_count + excluded.line_count;
    DELETE FROM invoice_item_year_totals
    WHERE year = substr(OLD.month, 1, 4) AND item_kind = OLD.item_kind AND item_id = OLD.item_id
        AND line_count <= 0;
END;

CREATE TRIGGER IF NOT EXISTS invoice_item_years_month_delete AFTER DELETE ON invoice_item_month_totals
WHEN substr(OLD.month, 6, 2) BETWEEN '01' AND '12'
BEGIN
    UPDATE invoice_item_year_totals
    SET quantity_micros = quantity_micros - OLD.quantity_micros, total_micros = total_micros - OLD.total_micros,
        tax_micros = tax_micros - OLD.tax_micros, line_count = line_count - OLD.line_count
    WHERE year = substr(OLD.month, 1, 4) AND item_kind = OLD.item_kind AND item_id = OLD.item_id;
    DELETE FROM invoice_item_year_totals
    WHERE year = substr(OLD.month, 1, 4) AND item_kind = OLD.item_kind AND item_id = OLD.item_id
        AND line_count <= 0;
END;

INSERT INTO invoice_item_year_totals (year, item_kind, item_id, quantity_micros, total_micros, tax_micros, line_count)
SELECT substr(month, 1, 4), item_kind, item_id, SUM(quantity_micros), SUM(total_micros), SUM(tax_micros),
    SUM(line_count)
FROM invoice_item_month_totals WHERE substr(month, 6, 2) BETWEEN '01' AND '12' GROUP BY 1, 2, 3;
