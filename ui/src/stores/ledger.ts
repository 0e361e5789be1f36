import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invoke } from '@/services/invoke'
import { createEntityStore } from './entityStore'

/** An account of the chart as `get_accounts` answers it. */
export interface Account {
  id?: number | null
  account_number: string
  name: string
  account_type_id: number
  parent_account_id?: number | null
  description?: string | null
  is_system_account: boolean
  is_active: boolean
  current_balance?: number
  account_type_name?: string | null
  category?: string | null
  normal_balance?: string | null
  created_at?: string | null
  updated_at?: string | null
}

export interface AccountType {
  id: number
  name: string
  category: string
  normal_balance: string
}

export interface JournalEntryLine {
  id?: number | null
  journal_entry_id?: number | null
  account_id: number
  account_number?: string | null
  account_name?: string | null
  description: string | null
  debit_amount: number
  credit_amount: number
  line_order: number
}

export interface JournalEntry {
  id?: number | null
  entry_number: string
  entry_date: string
  description: string | null
  source_type: string | null
  source_id: number | null
  is_posted: boolean
  is_adjusting: boolean
  is_closing: boolean
  posted_at?: string | null
  posted_by?: string | null
  lines: JournalEntryLine[]
  created_at?: string | null
  updated_at?: string | null
}

export interface JournalEntryFilter {
  date_from?: string
  date_to?: string
  is_posted?: boolean
}

/** The chart of accounts (no command deletes an account) and the account types. */
export const useAccountStore = defineStore('accounts', () => {
  const base = createEntityStore<Account>()({
    list: 'get_accounts', get: 'get_account', create: 'create_account', update: 'update_account', entityArg: 'account',
  })
  const accountTypes = ref<AccountType[]>([])

  async function fetchAccountTypes(): Promise<void> {
    accountTypes.value = await invoke<AccountType[]>('get_account_types')
  }

  return { ...base, accountTypes, fetchAccountTypes }
})

/** The journal: entries are only ever added; `create` answers the new id. */
export const useJournalStore = defineStore('journal', () => {
  const base = createEntityStore<JournalEntry, number>()({
    list: 'get_journal_entries', get: 'get_journal_entry', create: 'create_journal_entry', entityArg: 'entry',
  })
  return base
})
