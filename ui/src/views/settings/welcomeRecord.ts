import type { CompanySettings } from '@/types/company'

export interface WelcomeForm {
  company_name: string
  address_line1: string
  city: string
  state: string
  postal_code: string
  phone: string
  email: string
  tax_id: string
}

const OPTIONAL_FIELDS = ['address_line1', 'city', 'state', 'postal_code', 'phone', 'email', 'tax_id'] as const

/** The record to save: what is stored, with the name and every field the user filled in. */
export function welcomeRecord(stored: CompanySettings, form: WelcomeForm): CompanySettings {
  const record: CompanySettings = { ...stored, company_name: form.company_name.trim() }
  for (const field of OPTIONAL_FIELDS) {
    const entered = form[field].trim()
    if (entered !== '') record[field] = entered
  }
  return record
}
