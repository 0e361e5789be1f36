-- The common currencies. USD exists since the first migration and keeps its
-- row and id 1; INSERT OR IGNORE on the unique code skips it (the engine still
-- spends id 2 on the skipped row, so EUR takes 3).
INSERT OR IGNORE INTO currencies (code, name, symbol, decimal_places) VALUES
    ('USD', 'US Dollar', '$', 2),
    ('EUR', 'Euro', '€', 2),
    ('GBP', 'British Pound', '£', 2),
    ('CAD', 'Canadian Dollar', 'CA$', 2),
    ('AUD', 'Australian Dollar', 'A$', 2),
    ('JPY', 'Japanese Yen', '¥', 0),
    ('CNY', 'Chinese Yuan', '¥', 2),
    ('INR', 'Indian Rupee', '₹', 2),
    ('MXN', 'Mexican Peso', 'MX$', 2),
    ('CHF', 'Swiss Franc', 'CHF', 2),
    ('BRL', 'Brazilian Real', 'R$', 2),
    ('KRW', 'South Korean Won', '₩', 0),
    ('SGD', 'Singapore Dollar', 'S$', 2),
    ('HKD', 'Hong Kong Dollar', 'HK$', 2),
    ('NZD', 'New Zealand Dollar', 'NZ$', 2);
