import { createPinia, defineStore, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { createEntityStore } from './entityStore'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

interface Customer {
  id?: number
  display_name: string
}

const useCustomers = defineStore('customer-test', () =>
  createEntityStore<Customer>()({
    list: 'get_customers',
    get: 'get_customer',
    create: 'create_customer',
    update: 'update_customer',
    remove: 'delete_customer',
    entityArg: 'customer',
  }),
)

// A record family that is only ever added to, like the journal.
const useAddOnly = defineStore('add-only-test', () =>
  createEntityStore<Customer, number>()({ list: 'get_customers', create: 'create_customer', entityArg: 'customer' }),
)

const all = [
  { id: 1, display_name: 'Acme' },
  { id: 2, display_name: 'Bolt' },
]

beforeEach(() => setActivePinia(createPinia()))

describe('entity store', () => {
  it('a failing list read keeps the list, stores the text and resolves', async () => {
    const backend = fakeBackend({ get_customers: all })
    const store = useCustomers()
    await store.fetchItems()
    backend.set('get_customers', () => {
      throw 'Database error: database is locked'
    })

    await expect(store.fetchItems({ search: 'x' })).resolves.toBeUndefined()
    expect(store.items).toEqual(all)
    expect(store.error).toBe('Database error: database is locked')
    expect(store.loading).toBe(false)
  })

  it("after a change reads the whole list again, dropping the screen's search", async () => {
    const backend = fakeBackend({
      get_customers: ({ filter }) => ((filter as { search?: string }).search ? [all[0]] : all),
      create_customer: ({ customer }) => ({ id: 3, ...(customer as Customer) }),
      delete_customer: null,
    })
    const store = useCustomers()
    await store.fetchItems({ search: 'Ac' })
    expect(store.items).toHaveLength(1)

    await expect(store.create({ display_name: 'Cog' })).resolves.toEqual({ id: 3, display_name: 'Cog' })
    expect(backend.calls('create_customer')).toEqual([{ customer: { display_name: 'Cog' } }])
    expect(backend.calls('get_customers').at(-1)).toEqual({ filter: {} })
    expect(store.items).toEqual(all)

    await store.fetchItems({ search: 'Ac' })
    await store.remove(1)
    expect(backend.calls('delete_customer')).toEqual([{ id: 1 }])
    expect(backend.calls('get_customers').at(-1)).toEqual({ filter: {} })
    expect(store.items).toEqual(all)
  })

  it.each([
    ['fetchItem', (s: ReturnType<typeof useCustomers>) => s.fetchItem(9), 'get_customer'],
    ['update', (s: ReturnType<typeof useCustomers>) => s.update({ id: 9, display_name: 'X' }), 'update_customer'],
    ['remove', (s: ReturnType<typeof useCustomers>) => s.remove(9), 'delete_customer'],
  ])('%s stores a failure and passes it on', async (_name, run, command) => {
    fakeBackend({
      get_customers: all,
      [command]: () => {
        throw 'Not found: Customer 9 not found'
      },
    })
    const store = useCustomers()
    await expect(run(store)).rejects.toBe('Not found: Customer 9 not found')
    expect(store.error).toBe('Not found: Customer 9 not found')
    expect(store.loading).toBe(false)
  })

  it('fetchItem keeps the record as current; a new call clears the old error', async () => {
    const backend = fakeBackend({})
    const store = useCustomers()
    await store.fetchItems()
    expect(store.error).toBe('Command get_customers not found')

    let loadingDuringCall: boolean | undefined
    backend.set('get_customer', ({ id }) => {
      loadingDuringCall = store.loading
      return { id, display_name: 'Acme' }
    })
    await expect(store.fetchItem(1)).resolves.toEqual({ id: 1, display_name: 'Acme' })
    expect(loadingDuringCall).toBe(true)
    expect(store.currentItem).toEqual({ id: 1, display_name: 'Acme' })
    expect(store.error).toBeNull()
  })

  it('has no action for a command it was not given', async () => {
    const backend = fakeBackend({ get_customers: all, create_customer: 7 })
    const store = useAddOnly()
    // @ts-expect-error: no delete command, so no remove
    expect(store.remove).toBeUndefined()
    // @ts-expect-error: no update command
    expect(store.update).toBeUndefined()
    // @ts-expect-error: no single-record read
    expect(store.fetchItem).toBeUndefined()

    await expect(store.create({ display_name: 'Cog' })).resolves.toBe(7)
    expect(backend.calls('get_customers')).toEqual([{ filter: {} }])
  })
})
