import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { useCurrencyStore } from './currency'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => setActivePinia(createPinia()))

const usd = { id: 1, code: 'USD', name: 'US Dollar', symbol: '$', decimal_places: 2, is_active: true }
const jpy = { id: 7, code: 'JPY', name: 'Japanese Yen', symbol: '', decimal_places: 0, is_active: false }

describe('the currency store', () => {
  it('a saved currency reloads the full and the active list; a failed save passes its text on', async () => {
    const backend = fakeBackend({
      get_currencies: (a) => (a.filter.is_active ? [usd] : [usd, jpy]),
      create_currency: () => {
        throw 'Database error: UNIQUE constraint failed: currencies.code'
      },
      update_currency: usd,
    })
    const store = useCurrencyStore()
    await store.updateCurrency(usd)
    expect(backend.calls('get_currencies')).toEqual([{ filter: {} }, { filter: { is_active: true } }])
    expect(store.currencies).toHaveLength(2)
    expect(store.activeCurrencies).toEqual([usd])
    await expect(store.createCurrency(usd)).rejects.toBe('Database error: UNIQUE constraint failed: currencies.code')
    expect(store.error).toBe('Database error: UNIQUE constraint failed: currencies.code')
  })

  it('symbols and amounts follow the listed currency', async () => {
    fakeBackend({ get_currencies: [usd, jpy] })
    const store = useCurrencyStore()
    await store.fetchCurrencies()
    expect(store.getCurrencySymbol('USD')).toBe('$')
    expect(store.getCurrencySymbol('JPY')).toBe('JPY')
    expect(store.getCurrencySymbol('EUR')).toBe('EUR')
    expect(store.formatWithCurrency(1234.5, 'JPY')).toBe('¥1,235')
    expect(store.formatWithCurrency(1234.5, 'USD')).toBe('$1,234.50')
  })
})
