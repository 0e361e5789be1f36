import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { useAccountStore } from './ledger'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => setActivePinia(createPinia()))

describe('the account store as the screens read the chart', () => {
  it('fetchAll answers the whole chart and keeps it as the list', async () => {
    const chart = [
      { id: 1, account_name: 'Cash' },
      { id: 2, account_name: 'Rent' },
    ]
    const backend = fakeBackend({ get_accounts: chart })
    const store = useAccountStore()
    expect(await store.fetchAll()).toEqual(chart)
    expect(store.items).toEqual(chart)
    expect(backend.calls('get_accounts')).toEqual([{ filter: {} }])
  })

  it('fetchAll rejects with the failure, where the list read only stores it', async () => {
    fakeBackend({
      get_accounts: () => {
        throw 'Database error: database is locked'
      },
    })
    const store = useAccountStore()
    await expect(store.fetchAll()).rejects.toBe('Database error: database is locked')
    await expect(store.fetchItems()).resolves.toBeUndefined()
    expect(store.error).toBe('Database error: database is locked')
  })
})
