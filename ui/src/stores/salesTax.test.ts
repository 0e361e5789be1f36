import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { useSalesTaxStore } from './salesTax'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => setActivePinia(createPinia()))

describe('the sales-tax store', () => {
  it('asks for 30 days of deadlines and every filing by default', async () => {
    const backend = fakeBackend({ get_upcoming_sales_tax_filings: [], get_sales_tax_filings: [] })
    const store = useSalesTaxStore()
    await store.fetchUpcomingFilings()
    await store.fetchFilings()
    expect(backend.calls('get_upcoming_sales_tax_filings')).toEqual([{ daysAhead: 30 }])
    expect(backend.calls('get_sales_tax_filings')).toEqual([{ filter: {} }])
  })

  it('lists every filing after a write, and keeps the list when a read fails', async () => {
    const backend = fakeBackend({ mark_sales_tax_filing_filed: null, get_sales_tax_filings: [{ id: 1 }] })
    const store = useSalesTaxStore()
    await store.markFilingFiled(1, undefined)
    expect(backend.calls('mark_sales_tax_filing_filed')[0].confirmationNumber).toBeUndefined()
    expect(backend.calls('get_sales_tax_filings')).toEqual([{ filter: {} }])
    expect(store.filings).toEqual([{ id: 1 }])

    backend.set('get_sales_tax_filings', () => {
      throw 'Database error: disk I/O error'
    })
    await expect(store.fetchFilings({ status: 'filed' })).resolves.toBeUndefined()
    expect(store.filings).toEqual([{ id: 1 }])
    expect(store.error).toBe('Database error: disk I/O error')
    backend.set('get_sales_tax_filing', () => {
      throw 'Not found: Sales tax filing 9 not found'
    })
    await expect(store.fetchFiling(9)).rejects.toBe('Not found: Sales tax filing 9 not found')
    expect(store.loading).toBe(false)
  })
})
