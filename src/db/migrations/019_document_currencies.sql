-- Documents and parties in a foreign currency.
ALTER TABLE invoices ADD COLUMN currency_code TEXT DEFAULT 'USD';
ALTER TABLE invoices ADD COLUMN exchange_rate REAL DEFAULT 1.0;
ALTER TABLE bills ADD COLUMN currency_code TEXT DEFAULT 'USD';
ALTER TABLE bills ADD COLUMN exchange_rate REAL DEFAULT 1.0;
ALTER TABLE customers ADD COLUMN default_currency_code TEXT DEFAULT 'USD';
ALTER TABLE vendors ADD COLUMN default_currency_code TEXT DEFAULT 'USD';
