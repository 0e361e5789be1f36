-- The data import asks, for every row, whether a record of that name or
-- e-mail is already there, ignoring ASCII case; these expression indexes
-- answer LOWER(column) = LOWER(?1) without reading the whole table.
CREATE INDEX IF NOT EXISTS idx_customers_lower_company ON customers(LOWER(company_name));
CREATE INDEX IF NOT EXISTS idx_customers_lower_email ON customers(LOWER(email));
CREATE INDEX IF NOT EXISTS idx_vendors_lower_company ON vendors(LOWER(company_name));
CREATE INDEX IF NOT EXISTS idx_vendors_lower_email ON vendors(LOWER(email));
CREATE INDEX IF NOT EXISTS idx_products_lower_name ON products(LOWER(name));
CREATE INDEX IF NOT EXISTS idx_products_lower_sku ON products(LOWER(sku));
CREATE INDEX IF NOT EXISTS idx_services_lower_name ON services(LOWER(name));
