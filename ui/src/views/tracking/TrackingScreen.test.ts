import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { ClassListItem } from '@/generated/records'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import ClassesView from './ClassesView.vue'
import LocationsView from './LocationsView.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))
afterEach(() => {
  document.body.innerHTML = ''
})

const cls = (id: number, name: string, parent: ClassListItem | null = null): ClassListItem => ({
  id,
  name,
  description: null,
  parent_id: parent?.id ?? null,
  parent_name: parent?.name ?? null,
  is_active: true,
  depth: parent ? 1 : 0,
  full_name: parent ? `${parent.full_name} > ${name}` : name,
})

describe('the class and location screens', () => {
  it('lists classes under their parents and creates a top-level class without a parent', async () => {
    const sales = cls(1, 'Sales')
    const backend = fakeBackend({ get_classes: () => [sales, cls(2, 'East', sales)], create_class: 3 })
    const { wrapper } = await mountWithShell(ClassesView, '/settings/classes')
    await flushPromises()
    const rows = wrapper.findAll('[data-testid=class-row]')
    expect(rows[0]!.find('[data-testid=class-indent]').exists()).toBe(false)
    expect(rows[1]!.find('[data-testid=class-indent]').exists()).toBe(true)
    expect(rows[1]!.get('[data-testid=class-full-name]').text()).toBe('Sales > East')
    expect(rows[1]!.findAll('td')[2]!.text()).toBe('Sales')

    await wrapper.get('.page-head button').trigger('click')
    const dialog = wrapper.get('[data-testid=class-form]')
    expect(dialog.attributes('aria-label')).toBe('New Class')
    await dialog.get('#class-name').setValue('Marketing')
    await dialog.get('form').trigger('submit')
    await flushPromises()
    expect(backend.calls('create_class')).toEqual([{ class: { name: 'Marketing', is_active: true } }])
    expect(wrapper.find('[data-testid=class-form]').exists()).toBe(false)
  })

  it('edits a location with its address and keeps the form open with the refusal', async () => {
    const backend = fakeBackend({
      get_locations: [{ id: 4, name: 'Depot', description: null, address: '1 Main St', is_active: true }],
      update_location: () => {
        throw 'Location name already exists'
      },
    })
    const { wrapper } = await mountWithShell(LocationsView, '/settings/locations')
    await flushPromises()
    expect(wrapper.get('[data-testid=location-row]').findAll('td')[2]!.text()).toBe('1 Main St')

    await wrapper.get('[data-testid=location-row] .link-button').trigger('click')
    const dialog = wrapper.get('[data-testid=location-form]')
    expect(dialog.attributes('aria-label')).toBe('Edit Location')
    await dialog.get('#location-address').setValue('2 Side St')
    await dialog.get('form').trigger('submit')
    await flushPromises()
    expect(backend.calls('update_location')).toEqual([
      { location: { id: 4, name: 'Depot', description: null, address: '2 Side St', is_active: true } },
    ])
    expect(wrapper.get('[data-testid=location-form-error]').text()).toContain('Location name already exists')
  })
})
