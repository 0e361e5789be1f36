import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invoke } from '@/services/invoke'
import { createEntityStore } from './entityStore'
import type { Account, AccountInput, AccountType, JournalEntry, JournalEntryInput } from '@/generated/records'

export type { Account, AccountType, JournalEntry, JournalEntryFilter, JournalEntryLine } from '@/generated/records'

/** The chart of accounts (no command deletes an account) and the account types. */
export const useAccountStore = defineStore('accounts', () => {
  const base = createEntityStore<Account, Account, AccountInput>()({
    list: 'get_accounts',
    get: 'get_account',
    create: 'create_account',
    update: 'update_account',
    entityArg: 'account',
  })
  const accountTypes = ref<AccountType[]>([])

  async function fetchAccountTypes(): Promise<void> {
    accountTypes.value = await invoke<AccountType[]>('get_account_types')
  }

  /** The whole chart, read afresh into `items`, for a screen's choices: unlike `fetchItems` a failure rejects. */
  async function fetchAll(): Promise<Account[]> {
    await base.fetchItems()
    if (base.error.value !== null) throw base.error.value
    return base.items.value
  }

  const { items, currentItem, loading, error, fetchItems, fetchItem, create, update } = base
  return { items, currentItem, loading, error, fetchItems, fetchItem, create, update, accountTypes, fetchAccountTypes, fetchAll }
})

/** The journal: entries are only ever added; `create` answers the new id. */
export const useJournalStore = defineStore('journal', () => {
  const base = createEntityStore<JournalEntry, number, JournalEntryInput>()({
    list: 'get_journal_entries',
    get: 'get_journal_entry',
    create: 'create_journal_entry',
    entityArg: 'entry',
  })
  const { items, currentItem, loading, error, fetchItems, fetchItem, create } = base
  return { items, currentItem, loading, error, fetchItems, fetchItem, create }
})
