-- Every invoice number by its runs of three characters (an FTS5 trigram
-- index, which finds the numbers a LIKE '%...%' pattern may match), so a
-- search that few numbers match, or none, finds them without testing all of
-- them: a fruitless search walked all 200,000 invoices of the shared book
-- (21 ms). The table keeps its own copy of each number, so a
-- change to the invoices can never leave it pointing at text it did not
-- index. Derived data: filled below when made, made again whole when a part
-- of it is missing.
CREATE VIRTUAL TABLE IF NOT EXISTS invoice_number_search USING fts5(invoice_number, tokenize = 'trigram');

CREATE TRIGGER IF NOT EXISTS invoice_number_search_insert AFTER INSERT ON invoices
BEGIN
    INSERT INTO invoice_number_search (rowid, invoice_number) VALUES (NEW.id, NEW.invoice_number);
END;

CREATE TRIGGER IF NOT EXISTS invoice_number_search_delete AFTER DELETE ON invoices
BEGIN
    DELETE FROM invoice_number_search WHERE rowid = OLD.id;
END;

CREATE TRIGGER IF NOT EXISTS invoice_number_search_update AFTER UPDATE OF id, invoice_number ON invoices
BEGIN
    DELETE FROM invoice_number_search WHERE rowid = OLD.id;
    INSERT INTO invoice_number_search (rowid, invoice_number) VALUES (NEW.id, NEW.invoice_number);
END;

INSERT INTO invoice_number_search (rowid, invoice_number) SELECT id, invoice_number FROM invoices;
