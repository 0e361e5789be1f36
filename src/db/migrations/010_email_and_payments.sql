-- Sending e-mail: the SMTP account, the templates and the log; and online
-- payments: the Stripe settings and the payment links of invoices.

CREATE TABLE IF NOT EXISTS email_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    smtp_host TEXT,
    smtp_port INTEGER DEFAULT 587,
    smtp_username TEXT,
    smtp_password TEXT,
    smtp_encryption TEXT DEFAULT 'tls',
    from_email TEXT,
    from_name TEXT,
    reply_to_email TEXT,
    is_configured INTEGER DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO email_settings (id) VALUES (1);

CREATE TABLE IF NOT EXISTS email_templates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    template_type TEXT NOT NULL UNIQUE,
    subject TEXT NOT NULL,
    body_html TEXT NOT NULL,
    body_text TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

-- The plain-text bodies below span several lines on purpose: paragraphs are
-- separated by one empty line, and a {{#if}} block that opens one paragraph
-- and closes at the start of the next takes its empty line away with it.
INSERT OR IGNORE INTO email_templates (template_type, subject, body_html, body_text) VALUES (
'invoice',
'Invoice {{invoice_number}} from {{company_name}}',
'<h2>Invoice {{invoice_number}}</h2><p>Dear {{customer_name}},</p><p>Please find attached invoice {{invoice_number}} for {{total_amount}}.</p><p>Due date: {{due_date}}</p>{{#if payment_link}}<p><a href="{{payment_link}}" style="background-color: #2563eb; color: white; padding: 12px 24px; text-decoration: none; border-radius: 6px;">Pay Now</a></p>{{/if}}<p>Thank you for your business!</p><p>{{company_name}}</p>',
'Invoice {{invoice_number}}

Dear {{customer_name}},

Please find attached invoice {{invoice_number}} for {{total_amount}}.

Due date: {{due_date}}

{{#if payment_link}}Pay online: {{payment_link}}

{{/if}}Thank you for your business!

{{company_name}}');

INSERT OR IGNORE INTO email_templates (template_type, subject, body_html, body_text) VALUES (
'estimate',
'Estimate {{estimate_number}} from {{company_name}}',
'<h2>Estimate {{estimate_number}}</h2><p>Dear {{customer_name}},</p><p>Please find attached estimate {{estimate_number}} for {{total_amount}}.</p><p>Valid until: {{expiry_date}}</p><p>Thank you for considering our services!</p><p>{{company_name}}</p>',
'Estimate {{estimate_number}}

Dear {{customer_name}},

Please find attached estimate {{estimate_number}} for {{total_amount}}.

Valid until: {{expiry_date}}

Thank you for considering our services!

{{company_name}}');

INSERT OR IGNORE INTO email_templates (template_type, subject, body_html, body_text) VALUES (
'payment_receipt',
'Payment Receipt from {{company_name}}',
'<h2>Payment Receipt</h2><p>Dear {{customer_name}},</p><p>Thank you for your payment of {{payment_amount}} on {{payment_date}}.</p><p>Invoice: {{invoice_number}}</p><p>Payment method: {{payment_method}}</p><p>Remaining balance: {{balance_due}}</p><p>Thank you for your business!</p><p>{{company_name}}</p>',
'Payment Receipt

Dear {{customer_name}},

Thank you for your payment of {{payment_amount}} on {{payment_date}}.

Invoice: {{invoice_number}}
Payment method: {{payment_method}}
Remaining balance: {{balance_due}}

Thank you for your business!

{{company_name}}');

INSERT OR IGNORE INTO email_templates (template_type, subject, body_html, body_text) VALUES (
'payment_reminder',
'Payment Reminder: Invoice {{invoice_number}}',
'<h2>Payment Reminder</h2><p>Dear {{customer_name}},</p><p>This is a friendly reminder that invoice {{invoice_number}} for {{total_amount}} is {{#if is_overdue}}overdue{{else}}due on {{due_date}}{{/if}}.</p><p>Outstanding balance: {{balance_due}}</p>{{#if payment_link}}<p><a href="{{payment_link}}" style="background-color: #2563eb; color: white; padding: 12px 24px; text-decoration: none; border-radius: 6px;">Pay Now</a></p>{{/if}}<p>Please disregard this notice if payment has already been made.</p><p>{{company_name}}</p>',
'Payment Reminder

Dear {{customer_name}},

This is a friendly reminder that invoice {{invoice_number}} for {{total_amount}} is {{#if is_overdue}}overdue{{else}}due on {{due_date}}{{/if}}.

Outstanding balance: {{balance_due}}

{{#if payment_link}}Pay online: {{payment_link}}

{{/if}}Please disregard this notice if payment has already been made.

{{company_name}}');

CREATE TABLE IF NOT EXISTS payment_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    stripe_enabled INTEGER DEFAULT 0,
    stripe_publishable_key TEXT,
    stripe_secret_key TEXT,
    stripe_webhook_secret TEXT,
    payment_instructions TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO payment_settings (id) VALUES (1);

CREATE TABLE IF NOT EXISTS invoice_payment_links (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    stripe_payment_link_id TEXT,
    stripe_payment_intent_id TEXT,
    link_url TEXT NOT NULL,
    amount REAL NOT NULL,
    currency TEXT DEFAULT 'usd',
    status TEXT DEFAULT 'active',
    expires_at TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_payment_links_invoice ON invoice_payment_links(invoice_id);
CREATE INDEX IF NOT EXISTS idx_payment_links_status ON invoice_payment_links(status);

-- entity_id points into the table that entity_type names, so it has no
-- reference.
CREATE TABLE IF NOT EXISTS email_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_type TEXT NOT NULL,
    entity_id INTEGER NOT NULL,
    recipient_email TEXT NOT NULL,
    recipient_name TEXT,
    subject TEXT NOT NULL,
    template_type TEXT,
    status TEXT DEFAULT 'sent',
    error_message TEXT,
    sent_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_email_log_entity ON email_log(entity_type, entity_id);
CREATE INDEX IF NOT EXISTS idx_email_log_status ON email_log(status);
