-- A combined rate is made of component rates, each a simple rate of one
-- jurisdiction (a state's 2.9 % and a city's 4.81 %: 7.71 %), in the order
-- its tax is split among them. Its own `rate` is the sum of its
-- components', kept in step by the rate service. A rate without
-- components is simple, as every rate of an older file is.
CREATE TABLE tax_rate_components (
    combined_rate_id INTEGER NOT NULL REFERENCES tax_rates(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    component_rate_id INTEGER NOT NULL REFERENCES tax_rates(id),
    PRIMARY KEY (combined_rate_id, position)
);

-- One sale taxed by a state and a city is one sale: of an invoice's rows,
-- the part of each row's taxable amount that no other row of the invoice
-- counted already, so the period's taxable sales add each sale once. Each
-- row of an older file stands for its own sales.
ALTER TABLE sales_tax_collected ADD COLUMN counted_taxable_amount REAL;
UPDATE sales_tax_collected SET counted_taxable_amount = taxable_amount;
