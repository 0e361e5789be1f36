import { flushPromises, mount } from '@vue/test-utils'
import { createPinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { fakeBackend } from '@/test/backend'
import AppLayout from './AppLayout.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => {
  fakeBackend({})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  document.body.innerHTML = ''
})

// A build in which only the W-2 screen of the payroll group exists.
async function layoutAt(path: string) {
  const screen = { template: '<p data-testid="screen">W-2 screen</p>' }
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/payroll/w2', component: screen }] })
  await router.push(path)
  const wrapper = mount(
    { components: { AppLayout }, template: '<AppLayout><RouterView /></AppLayout>' },
    { global: { plugins: [createPinia(), router] }, attachTo: document.body },
  )
  await flushPromises()
  return wrapper
}

describe('AppLayout', () => {
  it('says so on the page a side-bar entry opens when its screen is not built, not a blank frame', async () => {
    const missing = await layoutAt('/payroll/tax-liability')
    const note = missing.get('[data-testid=screen-unavailable]')
    expect(note.text()).toContain('Tax Liability')
    expect(note.text()).toContain('This screen is not available yet')

    const built = await layoutAt('/payroll/w2')
    expect(built.find('[data-testid=screen-unavailable]').exists()).toBe(false)
    expect(built.get('[data-testid=screen]').text()).toBe('W-2 screen')
    expect(built.find('[data-testid=page-not-found]').exists()).toBe(false)
  })

  it.each(['/dashboard', '/nowhere'])('says "Page not found" at %s, with a link to the dashboard', async (path) => {
    const lost = await layoutAt(path)
    expect(lost.get('[data-testid=page-not-found] h1').text()).toBe('Page not found')
    expect(lost.get('[data-testid=to-dashboard]').attributes('href')).toBe('/')
    expect(lost.find('[data-testid=screen-unavailable]').exists()).toBe(false)
  })
})
