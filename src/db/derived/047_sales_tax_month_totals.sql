-- The sales-tax figures per jurisdiction and month of the rows' invoice
-- date, and the gross sales per month, kept beside the rows by triggers:
-- the sales-tax report, the filing drafts and the deadlines' estimates read
-- the whole months of their period here (a year is twelve rows a
-- jurisdiction) and only the days at its edges from the rows themselves.
--
-- A row counts whatever its invoice's status (a void takes its rows out).
-- Only a date written "YYYY-MM-DD" with a day from 01 to 31 has a month
-- here, as in invoice_item_month_totals; a row dated any other way is found
-- through idx_sales_tax_collected_unmonthly_date and read as before. Sums
-- are exact in millionths, each amount rounded as MONEY_SUM rounds it (a
-- NULL adds nothing); the counted taxable amount of a row written before
-- it had one is its taxable amount.
--
-- invoice_count is the number of distinct invoices with rows of the
-- jurisdiction in the month. The ledger writes all of an invoice's rows
-- with the invoice's one date, so its rows of a jurisdiction fall in one
-- month, and the months' counts add up to the period's. A row recorded by
-- hand may carry another date than its invoice's other rows: such an
-- invoice and jurisdiction are listed in sales_tax_invoices_dated_apart,
-- and that jurisdiction's count is read from its rows.
--
-- Derived data: filled from the rows below when made, and made again whole
-- when one of its parts is missing.
CREATE TABLE IF NOT EXISTS sales_tax_month_totals (
    month TEXT NOT NULL,
    jurisdiction_id INTEGER NOT NULL,
    taxable_micros INTEGER NOT NULL,
    counted_taxable_micros INTEGER NOT NULL,
    tax_micros INTEGER NOT NULL,
    invoice_count INTEGER NOT NULL,
    PRIMARY KEY (month, jurisdiction_id)
) WITHOUT ROWID;

-- The invoices whose rows of one jurisdiction carry more than one date.
CREATE TABLE IF NOT EXISTS sales_tax_invoices_dated_apart (
    jurisdiction_id INTEGER NOT NULL,
    invoice_id INTEGER NOT NULL,
    PRIMARY KEY (jurisdiction_id, invoice_id)
) WITHOUT ROWID;

-- What the issued invoices of each month sold before tax: their nets less
-- the discount, counted while the status is neither 'draft' nor 'void'.
CREATE TABLE IF NOT EXISTS invoice_gross_month_totals (
    month TEXT NOT NULL PRIMARY KEY,
    gross_micros INTEGER NOT NULL,
    invoice_count INTEGER NOT NULL
) WITHOUT ROWID;

CREATE INDEX IF NOT EXISTS idx_sales_tax_collected_unmonthly_date ON sales_tax_collected (invoice_date)
WHERE NOT (invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
           AND substr(invoice_date, 9, 2) BETWEEN '01' AND '31');

-- ---- rows of tax collected --------------------------------------------------

-- Written once for every trigger below (tools/sql_template.hpp).
-- Whether the date of `row` has a month here.
-- {{define monthly(row)}}
{{row}}.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND substr({{row}}.invoice_date, 9, 2) BETWEEN '01' AND '31'
-- {{/define}}
-- The rows of the invoice and jurisdiction of `row` in its month, found
-- through the index on invoice_id: the unary + keeps the engine off the
-- report's index, whose first column, the jurisdiction, would have it read
-- a third of the book for every row written (25 ms a posting on the 400 k
-- book). A use adds which rows are not the others.
-- {{define others_in_month(row)}}
SELECT 1 FROM sales_tax_collected s WHERE s.invoice_id = {{row}}.invoice_id AND +s.jurisdiction_id = {{row}}.jurisdiction_id
            AND {{monthly(s)}} AND substr(s.invoice_date, 1, 7) = substr({{row}}.invoice_date, 1, 7)
-- {{/define}}
-- The old row taken out of its month; its invoice leaves the month's count
-- with its last row of the jurisdiction there (`mine`: the rows that are
-- not its others).
-- {{define take_out(mine)}}
    UPDATE sales_tax_month_totals
    SET taxable_micros = taxable_micros - CAST(round(COALESCE(OLD.taxable_amount, 0) * 1000000) AS INTEGER),
        counted_taxable_micros = counted_taxable_micros
            - CAST(round(COALESCE(OLD.counted_taxable_amount, OLD.taxable_amount, 0) * 1000000) AS INTEGER),
        tax_micros = tax_micros - CAST(round(COALESCE(OLD.tax_amount, 0) * 1000000) AS INTEGER),
        invoice_count = invoice_count - (NOT EXISTS ({{others_in_month(OLD)}} AND {{mine}}))
    WHERE month = substr(OLD.invoice_date, 1, 7) AND jurisdiction_id = OLD.jurisdiction_id AND {{monthly(OLD)}};
    DELETE FROM sales_tax_month_totals
    WHERE month = substr(OLD.invoice_date, 1, 7) AND jurisdiction_id = OLD.jurisdiction_id AND invoice_count <= 0;
-- {{/define}}
-- The new row put into its month; its invoice is counted unless another of
-- its rows of the jurisdiction is there already.
-- {{define put_in(mine)}}
    INSERT INTO sales_tax_month_totals
        (month, jurisdiction_id, taxable_micros, counted_taxable_micros, tax_micros, invoice_count)
    SELECT substr(NEW.invoice_date, 1, 7), NEW.jurisdiction_id,
        CAST(round(COALESCE(NEW.taxable_amount, 0) * 1000000) AS INTEGER),
        CAST(round(COALESCE(NEW.counted_taxable_amount, NEW.taxable_amount, 0) * 1000000) AS INTEGER),
        CAST(round(COALESCE(NEW.tax_amount, 0) * 1000000) AS INTEGER),
        (NOT EXISTS ({{others_in_month(NEW)}} AND {{mine}}))
    WHERE {{monthly(NEW)}}
    ON CONFLICT (month, jurisdiction_id) DO UPDATE SET taxable_micros = taxable_micros + excluded.taxable_micros,
        counted_taxable_micros = counted_taxable_micros + excluded.counted_taxable_micros,
        tax_micros = tax_micros + excluded.tax_micros, invoice_count = invoice_count + excluded.invoice_count;
-- {{/define}}
-- An invoice's rows of a jurisdiction come apart with a row of another
-- date, and together again when the last such row goes.
-- {{define apart_in}}
    INSERT OR IGNORE INTO sales_tax_invoices_dated_apart (jurisdiction_id, invoice_id)
    SELECT NEW.jurisdiction_id, NEW.invoice_id
    WHERE EXISTS (SELECT 1 FROM sales_tax_collected s WHERE s.invoice_id = NEW.invoice_id
        AND +s.jurisdiction_id = NEW.jurisdiction_id AND s.invoice_date IS NOT NEW.invoice_date);
-- {{/define}}
-- {{define apart_out}}
    DELETE FROM sales_tax_invoices_dated_apart
    WHERE jurisdiction_id = OLD.jurisdiction_id AND invoice_id = OLD.invoice_id
        AND (SELECT COUNT(DISTINCT s.invoice_date) FROM sales_tax_collected s
             WHERE s.invoice_id = OLD.invoice_id AND +s.jurisdiction_id = OLD.jurisdiction_id) < 2;
-- {{/define}}

CREATE TRIGGER IF NOT EXISTS sales_tax_months_insert AFTER INSERT ON sales_tax_collected
BEGIN
{{put_in(s.id != NEW.id)}}
END;

CREATE TRIGGER IF NOT EXISTS sales_tax_months_delete AFTER DELETE ON sales_tax_collected
BEGIN
{{take_out(s.id != OLD.id)}}
END;

-- An edited row (the ledger sets the counted taxable amount of each row it
-- writes): the old one out, the new one in, each where it has a month. The
-- row itself, under either id, is neither's other row.
CREATE TRIGGER IF NOT EXISTS sales_tax_months_update
AFTER UPDATE OF invoice_id, jurisdiction_id, taxable_amount, counted_taxable_amount, tax_amount, invoice_date
ON sales_tax_collected
BEGIN
{{take_out(s.id NOT IN (OLD.id, NEW.id))}}
{{put_in(s.id NOT IN (OLD.id, NEW.id))}}
END;

CREATE TRIGGER IF NOT EXISTS sales_tax_apart_insert AFTER INSERT ON sales_tax_collected
BEGIN
{{apart_in}}
END;

CREATE TRIGGER IF NOT EXISTS sales_tax_apart_delete AFTER DELETE ON sales_tax_collected
BEGIN
{{apart_out}}
END;

CREATE TRIGGER IF NOT EXISTS sales_tax_apart_update AFTER UPDATE OF invoice_id, jurisdiction_id, invoice_date
ON sales_tax_collected
BEGIN
{{apart_out}}
{{apart_in}}
END;

-- ---- invoices ---------------------------------------------------------------

-- An invoice counts in its month while it is neither draft nor void.
-- {{define gross_out}}
    UPDATE invoice_gross_month_totals
    SET gross_micros = gross_micros
            - COALESCE(CAST(round((OLD.subtotal - OLD.discount_amount) * 1000000) AS INTEGER), 0),
        invoice_count = invoice_count - 1
    WHERE month = substr(OLD.invoice_date, 1, 7) AND OLD.status NOT IN ('draft', 'void') AND {{monthly(OLD)}};
    DELETE FROM invoice_gross_month_totals WHERE month = substr(OLD.invoice_date, 1, 7) AND invoice_count <= 0;
-- {{/define}}
-- {{define gross_in}}
    INSERT INTO invoice_gross_month_totals (month, gross_micros, invoice_count)
    SELECT substr(NEW.invoice_date, 1, 7),
        COALESCE(CAST(round((NEW.subtotal - NEW.discount_amount) * 1000000) AS INTEGER), 0), 1
    WHERE NEW.status NOT IN ('draft', 'void') AND {{monthly(NEW)}}
    ON CONFLICT (month) DO UPDATE SET gross_micros = gross_micros + excluded.gross_micros,
        invoice_count = invoice_count + 1;
-- {{/define}}

CREATE TRIGGER IF NOT EXISTS invoice_gross_months_insert AFTER INSERT ON invoices
BEGIN
{{gross_in}}
END;

CREATE TRIGGER IF NOT EXISTS invoice_gross_months_delete AFTER DELETE ON invoices
BEGIN
{{gross_out}}
END;

-- An invoice issued, voided, put back to draft, dated again or repriced
-- moves out of its old month and into its new one; a payment, which changes
-- none of these (paid and partly paid are both counted), moves nothing.
CREATE TRIGGER IF NOT EXISTS invoice_gross_months_update
AFTER UPDATE OF status, invoice_date, subtotal, discount_amount ON invoices
WHEN (OLD.status NOT IN ('draft', 'void')) IS NOT (NEW.status NOT IN ('draft', 'void'))
    OR OLD.invoice_date IS NOT NEW.invoice_date OR OLD.subtotal IS NOT NEW.subtotal
    OR OLD.discount_amount IS NOT NEW.discount_amount
BEGIN
{{gross_out}}
{{gross_in}}
END;

-- ---- filled when made -------------------------------------------------------

INSERT INTO sales_tax_month_totals
    (month, jurisdiction_id, taxable_micros, counted_taxable_micros, tax_micros, invoice_count)
SELECT substr(invoice_date, 1, 7), jurisdiction_id,
    SUM(CAST(round(COALESCE(taxable_amount, 0) * 1000000) AS INTEGER)),
    SUM(CAST(round(COALESCE(counted_taxable_amount, taxable_amount, 0) * 1000000) AS INTEGER)),
    SUM(CAST(round(COALESCE(tax_amount, 0) * 1000000) AS INTEGER)), COUNT(DISTINCT invoice_id)
FROM sales_tax_collected
WHERE invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND substr(invoice_date, 9, 2) BETWEEN '01' AND '31'
GROUP BY 1, 2;

INSERT INTO sales_tax_invoices_dated_apart (jurisdiction_id, invoice_id)
SELECT jurisdiction_id, invoice_id FROM sales_tax_collected GROUP BY 1, 2 HAVING COUNT(DISTINCT invoice_date) > 1;

INSERT INTO invoice_gross_month_totals (month, gross_micros, invoice_count)
SELECT substr(invoice_date, 1, 7), SUM(COALESCE(CAST(round((subtotal - discount_amount) * 1000000) AS INTEGER), 0)),
    COUNT(*)
FROM invoices
WHERE status NOT IN ('draft', 'void')
    AND invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND substr(invoice_date, 9, 2) BETWEEN '01' AND '31'
GROUP BY 1;
