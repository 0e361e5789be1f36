import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invoke } from '@/services/invoke'
import { webAddress } from '@/services/webAddress'
import type { CompanySettings, CompanySettingsInput, TaxJurisdictionListItem, TaxRate, TaxRateInput } from '@/generated/records'

export type { TaxRate } from '@/generated/records'

/** The SMTP settings of invoice delivery. */
export interface EmailSettings {
  id: number
  smtp_host?: string | null
  smtp_port?: number | '' | null
  smtp_username?: string | null
  smtp_password?: string | null
  smtp_encryption?: string | null
  from_email?: string | null
  from_name?: string | null
  reply_to_email?: string | null
  is_configured: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface EmailTemplate {
  id?: number | null
  template_type: string
  subject: string
  body_html: string
  body_text?: string | null
  is_active?: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface PaymentSettings {
  id: number
  stripe_enabled: boolean
  stripe_publishable_key?: string | null
  stripe_secret_key?: string | null
  stripe_webhook_secret?: string | null
  payment_instructions?: string | null
  created_at?: string | null
  updated_at?: string | null
}

/** What `test_email_settings` answers, whether the sending worked or not. */
export interface EmailSendResult {
  success: boolean
  message: string
  log_id?: number | null
}

/** The company record before it is loaded. */
export function initialCompanySettings(): CompanySettingsInput {
  return {
    id: 1,
    company_name: '',
    address_line1: '',
    address_line2: '',
    city: '',
    state: '',
    postal_code: '',
    phone: '',
    email: '',
    website: '',
    tax_id: '',
    logo_path: '',
    entity_type: 'sole_proprietorship',
    country: 'US',
    currency_code: 'USD',
    fiscal_year_start_month: 1,
    invoice_prefix: 'INV-',
    estimate_prefix: 'EST-',
    next_invoice_number: 1000,
    next_estimate_number: 1000,
    default_payment_terms: 30,
    late_fee_enabled: false,
    late_fee_type: 'percent',
  }
}

export function initialEmailSettings(): EmailSettings {
  return {
    id: 1,
    smtp_host: '',
    smtp_port: 587,
    smtp_username: '',
    smtp_password: '',
    smtp_encryption: 'tls',
    from_email: '',
    from_name: '',
    reply_to_email: '',
    is_configured: false,
  }
}

export function initialPaymentSettings(): PaymentSettings {
  return {
    id: 1,
    stripe_enabled: false,
    stripe_publishable_key: '',
    stripe_secret_key: '',
    stripe_webhook_secret: '',
    payment_instructions: '',
  }
}

/**
 * The records of the settings screen: the company settings, the active tax
 * rates and jurisdictions, the e-mail settings and templates and the online
 * payment settings. Loads and saves throw; the screen decides what a
 * failure shows.
 */
export const useSettingsStore = defineStore('settings', () => {
  const company = ref<CompanySettingsInput>(initialCompanySettings())
  const taxRates = ref<TaxRate[]>([])
  const jurisdictions = ref<TaxJurisdictionListItem[]>([])
  const email = ref<EmailSettings>(initialEmailSettings())
  const templates = ref<EmailTemplate[]>([])
  const payments = ref<PaymentSettings>(initialPaymentSettings())

  /** The stored company's name as last read or saved (the side bar shows it); null before either. */
  const companyName = ref<string | null>(null)

  /** Reads the stored company record into `company` and answers it. */
  async function fetchCompany(): Promise<CompanySettings> {
    const stored = await invoke<CompanySettings>('get_company_settings')
    company.value = stored
    companyName.value = stored.company_name
    return stored
  }
  /** Saves the whole record; the page keeps it as edited. */
  async function saveCompany(): Promise<void> {
    if (company.value.website) company.value.website = webAddress(company.value.website)
    await saveCompanyRecord(company.value)
  }
  /** Saves a whole company record made elsewhere (the first-start step). */
  async function saveCompanyRecord(record: CompanySettingsInput): Promise<void> {
    await invoke('update_company_settings', { settings: record })
    // As the back end stores it: without the spaces around it.
    companyName.value = record.company_name.trim()
  }
  async function fetchTaxRates(): Promise<void> {
    taxRates.value = await invoke<TaxRate[]>('get_tax_rates')
  }
  async function fetchJurisdictions(): Promise<void> {
    jurisdictions.value = await invoke<TaxJurisdictionListItem[]>('get_tax_jurisdictions', { filter: { is_active: true } })
  }
  async function saveTaxRate(rate: TaxRateInput): Promise<void> {
    await invoke(rate.id != null ? 'update_tax_rate' : 'create_tax_rate', { rate })
    await fetchTaxRates()
  }
  async function fetchEmail(): Promise<void> {
    email.value = await invoke<EmailSettings>('get_email_settings')
  }
  async function saveEmail(): Promise<void> {
    await invoke('update_email_settings', { settings: email.value })
    await fetchEmail()
  }
  /** Uses the stored settings, not the unsaved form. */
  function sendTestEmail(recipient: string): Promise<EmailSendResult> {
    return invoke<EmailSendResult>('test_email_settings', { request: { recipient_email: recipient } })
  }
  async function fetchTemplates(): Promise<void> {
    templates.value = await invoke<EmailTemplate[]>('get_email_templates')
  }
  async function saveTemplate(template: EmailTemplate): Promise<void> {
    await invoke('update_email_template', { template })
    await fetchTemplates()
  }
  async function fetchPayments(): Promise<void> {
    payments.value = await invoke<PaymentSettings>('get_payment_settings')
  }
  /** The record is kept as edited, not read back. */
  async function savePayments(): Promise<void> {
    await invoke('update_payment_settings', { settings: payments.value })
  }

  return {
    company,
    companyName,
    taxRates,
    jurisdictions,
    email,
    templates,
    payments,
    fetchCompany,
    saveCompany,
    saveCompanyRecord,
    fetchTaxRates,
    fetchJurisdictions,
    saveTaxRate,
    fetchEmail,
    saveEmail,
    sendTestEmail,
    fetchTemplates,
    saveTemplate,
    fetchPayments,
    savePayments,
  }
})
