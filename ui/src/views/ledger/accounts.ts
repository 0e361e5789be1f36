import type { Account, AccountInput } from '@/generated/records'
import { sumAmounts } from '@/services/decimal'

export const CATEGORIES = [
  { value: 'asset', label: 'Assets' },
  { value: 'liability', label: 'Liabilities' },
  { value: 'equity', label: 'Equity' },
  { value: 'revenue', label: 'Revenue' },
  { value: 'expense', label: 'Expenses' },
] as const

/**
 * How a balance reads: grey at zero; dark on the account's normal side
 * (debit-normal accounts hold positive balances, the others negative ones),
 * red on the other side.
 */
export function balanceTone(account: Pick<Account, 'current_balance' | 'normal_balance'>): 'zero' | 'normal' | 'contra' {
  const balance = account.current_balance ?? 0
  if (balance === 0) return 'zero'
  const normal = account.normal_balance === 'debit' ? balance >= 0 : balance <= 0
  return normal ? 'normal' : 'contra'
}

export interface CategorySummary {
  category: string
  label: string
  total: number
  count: number
}

/** The five summary cards, always all five, in category order. */
export function categorySummaries(accounts: readonly Account[]): CategorySummary[] {
  return CATEGORIES.map((c) => {
    const own = accounts.filter((a) => a.category === c.value)
    return {
      category: c.value,
      label: c.label,
      total: sumAmounts(own.map((a) => a.current_balance)),
      count: own.length,
    }
  })
}

export interface AccountForm {
  id: number | null
  account_number: string
  name: string
  account_type_id: number | ''
  parent_account_id: number | null
  description: string
  is_active: boolean
}

export function emptyAccountForm(): AccountForm {
  return { id: null, account_number: '', name: '', account_type_id: '', parent_account_id: null, description: '', is_active: true }
}

export function accountForm(a: Account): AccountForm {
  return {
    id: a.id ?? null,
    account_number: a.account_number,
    name: a.name,
    account_type_id: a.account_type_id,
    parent_account_id: a.parent_account_id ?? null,
    description: a.description ?? '',
    is_active: a.is_active,
  }
}

/** What Save sends: the form, the type as a number, never a system account. */
export function accountRecord(form: AccountForm): AccountInput {
  const record: AccountInput = {
    account_number: form.account_number,
    name: form.name,
    account_type_id: Number(form.account_type_id),
    parent_account_id: form.parent_account_id,
    description: form.description,
    is_active: form.is_active,
    is_system_account: false,
  }
  if (form.id != null) record.id = form.id
  return record
}
