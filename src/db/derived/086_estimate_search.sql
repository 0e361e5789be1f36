-- Every estimate number by its runs of three characters, as invoice
-- numbers are kept (085_invoice_search.sql): a fruitless search walked all
-- 20,000 estimates of the shared book. Derived data: filled below when
-- made, made again whole when a part of it is missing.
CREATE VIRTUAL TABLE IF NOT EXISTS estimate_number_search USING fts5(estimate_number, tokenize = 'trigram');

CREATE TRIGGER IF NOT EXISTS estimate_number_search_insert AFTER INSERT ON estimates
BEGIN
    INSERT INTO estimate_number_search (rowid, estimate_number) VALUES (NEW.id, NEW.estimate_number);
END;

CREATE TRIGGER IF NOT EXISTS estimate_number_search_delete AFTER DELETE ON estimates
BEGIN
    DELETE FROM estimate_number_search WHERE rowid = OLD.id;
END;

CREATE TRIGGER IF NOT EXISTS estimate_number_search_update AFTER UPDATE OF id, estimate_number ON estimates
BEGIN
    DELETE FROM estimate_number_search WHERE rowid = OLD.id;
    INSERT INTO estimate_number_search (rowid, estimate_number) VALUES (NEW.id, NEW.estimate_number);
END;

INSERT INTO estimate_number_search (rowid, estimate_number) SELECT id, estimate_number FROM estimates;
