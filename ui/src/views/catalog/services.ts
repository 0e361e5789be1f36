import type { ServiceFilterInput, ServiceInput } from '@/generated/records'

export type ServiceStatusChoice = '' | 'active' | 'inactive'

/** The list's filter: only what the user set. */
export function serviceFilter(search: string, status: ServiceStatusChoice): ServiceFilterInput {
  const filter: ServiceFilterInput = {}
  if (search) filter.search = search
  if (status) filter.is_active = status === 'active'
  return filter
}

/** A new service as the form starts it; an empty code lets the back end make one. */
export function emptyService(): ServiceInput {
  return { code: '', name: '', description: '', default_price: 0, is_taxable: true, is_active: true }
}

/** What the form sends: a cleared price is 0. */
export function serviceRecord(form: ServiceInput): ServiceInput {
  return { ...form, default_price: Number(form.default_price) || 0 }
}

/** A stamp up to its first "T" (the back end's stamps have none, so all of it). */
export function stampText(stamp: string): string {
  const t = stamp.indexOf('T')
  return t < 0 ? stamp : stamp.slice(0, t)
}
