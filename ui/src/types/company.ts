/** The company-settings row; the page reads these fields and sends the whole record back. */
export interface CompanySettings {
  company_name: string
  fiscal_year_start_month?: number | null
  address_line1?: string | null
  address_line2?: string | null
  city?: string | null
  state?: string | null
  postal_code?: string | null
  country?: string | null
  phone?: string | null
  email?: string | null
  website?: string | null
  tax_id?: string | null
  late_fee_enabled?: boolean
  reminder_enabled?: boolean
  reminder_auto_send?: boolean
  auto_send_recurring_invoices?: boolean
  [field: string]: unknown
}

/** The name the database is seeded with: the sign that the company was never set up. */
export const SEEDED_COMPANY_NAME = 'My Company'
