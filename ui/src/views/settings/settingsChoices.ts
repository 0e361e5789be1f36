/** The fixed choices and the small rules of the settings screen. */

export const ENTITY_TYPES = [
  { value: 'sole_proprietorship', label: 'Sole Proprietorship' },
  { value: 'llc', label: 'LLC' },
  { value: 'llc_s_corp', label: 'LLC (S-Corp Election)' },
  { value: 'llc_c_corp', label: 'LLC (C-Corp Election)' },
  { value: 's_corp', label: 'S-Corporation' },
  { value: 'c_corp', label: 'C-Corporation' },
  { value: 'partnership', label: 'Partnership' },
  { value: 'nonprofit', label: 'Non-profit' },
] as const

/** The company's address and contact fields, in form order (the state is a choice). */
export type CompanyTextField =
  'address_line1' | 'address_line2' | 'city' | 'state' | 'postal_code' | 'country' | 'phone' | 'email' | 'website' | 'tax_id'

export const COMPANY_FIELDS: readonly { field: CompanyTextField; label: string; wide?: boolean; type?: string; placeholder?: string }[] = [
  { field: 'address_line1', label: 'Address Line 1', wide: true },
  { field: 'address_line2', label: 'Address Line 2', wide: true },
  { field: 'city', label: 'City' },
  { field: 'state', label: 'State' },
  { field: 'postal_code', label: 'Postal Code' },
  { field: 'country', label: 'Country' },
  { field: 'phone', label: 'Phone', type: 'tel' },
  { field: 'email', label: 'Email', type: 'email' },
  { field: 'website', label: 'Website' },
  { field: 'tax_id', label: 'Tax ID (EIN)', placeholder: 'XX-XXXXXXX' },
]

/** The 50 states and DC by name, in the order of their names. */
export const US_STATES: readonly { name: string; code: string }[] = [
  ['Alabama', 'AL'],
  ['Alaska', 'AK'],
  ['Arizona', 'AZ'],
  ['Arkansas', 'AR'],
  ['California', 'CA'],
  ['Colorado', 'CO'],
  ['Connecticut', 'CT'],
  ['Delaware', 'DE'],
  ['District of Columbia', 'DC'],
  ['Florida', 'FL'],
  ['Georgia', 'GA'],
  ['Hawaii', 'HI'],
  ['Idaho', 'ID'],
  ['Illinois', 'IL'],
  ['Indiana', 'IN'],
  ['Iowa', 'IA'],
  ['Kansas', 'KS'],
  ['Kentucky', 'KY'],
  ['Louisiana', 'LA'],
  ['Maine', 'ME'],
  ['Maryland', 'MD'],
  ['Massachusetts', 'MA'],
  ['Michigan', 'MI'],
  ['Minnesota', 'MN'],
  ['Mississippi', 'MS'],
  ['Missouri', 'MO'],
  ['Montana', 'MT'],
  ['Nebraska', 'NE'],
  ['Nevada', 'NV'],
  ['New Hampshire', 'NH'],
  ['New Jersey', 'NJ'],
  ['New Mexico', 'NM'],
  ['New York', 'NY'],
  ['North Carolina', 'NC'],
  ['North Dakota', 'ND'],
  ['Ohio', 'OH'],
  ['Oklahoma', 'OK'],
  ['Oregon', 'OR'],
  ['Pennsylvania', 'PA'],
  ['Rhode Island', 'RI'],
  ['South Carolina', 'SC'],
  ['South Dakota', 'SD'],
  ['Tennessee', 'TN'],
  ['Texas', 'TX'],
  ['Utah', 'UT'],
  ['Vermont', 'VT'],
  ['Virginia', 'VA'],
  ['Washington', 'WA'],
  ['West Virginia', 'WV'],
  ['Wisconsin', 'WI'],
  ['Wyoming', 'WY'],
].map(([name, code]) => ({ name, code }))

export const PAYMENT_TERMS = [
  { value: 0, label: 'Due on Receipt' },
  { value: 7, label: 'Net 7' },
  { value: 15, label: 'Net 15' },
  { value: 30, label: 'Net 30' },
  { value: 45, label: 'Net 45' },
  { value: 60, label: 'Net 60' },
  { value: 90, label: 'Net 90' },
] as const

export const CURRENCIES = [
  { value: 'USD', label: 'USD - US Dollar' },
  { value: 'EUR', label: 'EUR - Euro' },
  { value: 'GBP', label: 'GBP - British Pound' },
  { value: 'CAD', label: 'CAD - Canadian Dollar' },
  { value: 'AUD', label: 'AUD - Australian Dollar' },
] as const

export const MONTHS = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
].map((label, i) => ({ value: i + 1, label }))

export const DATA_LINKS = [
  { title: 'Export & Backup', line: 'Export your data or create database backups', to: '/settings/export' },
  { title: 'State Tax Tables', line: 'Manage state payroll tax tables for withholding calculations', to: '/settings/state-tax-tables' },
  { title: 'Data Encryption', line: 'Enable or manage encryption at rest for sensitive data', to: '/settings/encryption' },
  { title: 'Import Data', line: 'Import from QuickBooks, FreshBooks, Wave, Sage, Zoho, or CSV', to: '/settings/import' },
  { title: 'App Password', line: 'Require a password to open the app', to: '/settings/password' },
] as const

/** The two numbered documents, in form order: each with its prefix and its next-number counter. */
export const NUMBER_SERIES = [
  { kind: 'invoice', title: 'Invoice', prefix: 'invoice_prefix', next: 'next_invoice_number', example: 'INV-' },
  { kind: 'estimate', title: 'Estimate', prefix: 'estimate_prefix', next: 'next_estimate_number', example: 'EST-' },
] as const

/** The next number as the help text shows it: prefix and counter as typed (taken numbers are skipped later). */
export function numberPreview(prefix: unknown, counter: unknown): string {
  return `${typeof prefix === 'string' ? prefix : ''}${counter ?? ''}`
}

export interface TaxRateForm {
  id: number | null
  name: string
  rate: number | ''
  description: string
  is_default: boolean
  is_active: boolean
  jurisdiction_id: number | null
  /** A combined rate's component rates, in order; none for a simple rate. */
  component_ids: number[]
}

export function emptyTaxRateForm(): TaxRateForm {
  return { id: null, name: '', rate: 0, description: '', is_default: false, is_active: true, jurisdiction_id: null, component_ids: [] }
}

export const SMTP_ENCRYPTIONS = [
  { value: 'tls', label: 'TLS (Recommended)' },
  { value: 'ssl', label: 'SSL' },
  { value: 'none', label: 'None' },
] as const

/** A template's card title: its type with the first underscore as a blank ("payment reminder"). */
export function templateTitle(templateType: string): string {
  return templateType.replace('_', ' ')
}

export const TEMPLATE_VARIABLES_HELP =
  'Available variables: {{invoice_number}}, {{estimate_number}}, {{customer_name}}, {{company_name}}, ' + '{{total_amount}}, {{due_date}}'
