-- Indexes for the purchase-order lists and receiving. The purchase-order tables
-- exist since the first migration; some of these repeat indexes of it under
-- another name, which the file format keeps.
CREATE INDEX IF NOT EXISTS idx_purchase_orders_order_date ON purchase_orders(order_date);
CREATE INDEX IF NOT EXISTS idx_po_items_po ON purchase_order_line_items(purchase_order_id);
CREATE INDEX IF NOT EXISTS idx_po_items_product ON purchase_order_line_items(product_id);
CREATE INDEX IF NOT EXISTS idx_po_receipt_items_line ON purchase_order_receipt_items(line_item_id);
