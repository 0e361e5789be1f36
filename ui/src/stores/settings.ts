import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invoke } from '@/services/invoke'
import type { CompanySettings } from '@/types/company'

export interface TaxRate {
  id?: number | null
  name: string
  rate: number
  description?: string | null
  is_default: boolean
  is_active: boolean
  jurisdiction_id?: number | null
  created_at?: string | null
  updated_at?: string | null
}

/** A sales-tax jurisdiction as the settings screen uses it. */
export interface TaxJurisdiction {
  id: number
  name: string
}

/** The company record before it is loaded. */
export function initialCompanySettings(): CompanySettings {
  return {
    id: 1, company_name: '', address_line1: '', address_line2: '', city: '', state: '', postal_code: '',
    phone: '', email: '', website: '', tax_id: '', logo_path: '', entity_type: 'sole_proprietorship',
    country: 'US', currency_code: 'USD', fiscal_year_start_month: 1, invoice_prefix: 'INV-',
    estimate_prefix: 'EST-', next_invoice_number: 1000, next_estimate_number: 1000, default_payment_terms: 30,
    late_fee_enabled: false, late_fee_type: 'percent',
  }
}

/**
 * The company settings, the active tax rates and the active jurisdictions.
 * Loads throw; the screen decides what a failure shows.
 */
export const useSettingsStore = defineStore('settings', () => {
  const company = ref<CompanySettings>(initialCompanySettings())
  const taxRates = ref<TaxRate[]>([])
  const jurisdictions = ref<TaxJurisdiction[]>([])

  async function fetchCompany(): Promise<void> {
    company.value = await invoke<CompanySettings>('get_company_settings')
  }
  /** Saves the whole record; the page keeps it as edited. */
  async function saveCompany(): Promise<void> {
    await invoke('update_company_settings', { settings: company.value })
  }
  async function fetchTaxRates(): Promise<void> {
    taxRates.value = await invoke<TaxRate[]>('get_tax_rates')
  }
  async function fetchJurisdictions(): Promise<void> {
    jurisdictions.value = await invoke<TaxJurisdiction[]>('get_tax_jurisdictions', { filter: { is_active: true } })
  }
  async function saveTaxRate(rate: TaxRate): Promise<void> {
    await invoke(rate.id != null ? 'update_tax_rate' : 'create_tax_rate', { rate })
    await fetchTaxRates()
  }

  return { company, taxRates, jurisdictions, fetchCompany, saveCompany, fetchTaxRates, fetchJurisdictions, saveTaxRate }
})
