import { flushPromises, mount } from '@vue/test-utils'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { clearFailures, failures, reportFailure } from '@/services/failures'
import FailureSurface from './FailureSurface.vue'

beforeEach(() => {
  clearFailures()
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('reportFailure', () => {
  it('writes the failure to the console and keeps its text with the reason, once', () => {
    reportFailure('Failed to load accounts', 'Database error: locked')
    reportFailure('Failed to load bills', new Error('disk gone'))
    reportFailure('Failed to load accounts', 'Database error: locked')
    expect(console.error).toHaveBeenCalledWith('Failed to load accounts:', 'Database error: locked')
    expect(console.error).toHaveBeenCalledTimes(3)
    expect(failures.value.map((f) => f.text)).toEqual([
      'Failed to load accounts: Database error: locked',
      'Failed to load bills: disk gone',
    ])
  })
})

describe('FailureSurface', () => {
  async function mountSurface() {
    const view = { template: '<div />' }
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [
        { path: '/a', component: view },
        { path: '/b', component: view },
      ],
    })
    await router.push('/a')
    const wrapper = mount(FailureSurface, { global: { plugins: [router] }, attachTo: document.body })
    return { wrapper, router }
  }

  it('is absent without failures, then shows each one in view and focused until dismissed', async () => {
    const scrolled = vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(() => {})
    const { wrapper } = await mountSurface()
    expect(wrapper.find('[role=alert]').exists()).toBe(false)

    reportFailure('Failed to load accounts', 'Database error: locked')
    reportFailure('Failed to load bills', 'disk gone')
    await flushPromises()
    const surface = wrapper.get('[role=alert]')
    expect(surface.text()).toContain('Failed to load accounts: Database error: locked')
    expect(surface.text()).toContain('Failed to load bills: disk gone')
    expect(scrolled).toHaveBeenCalled()
    expect(document.activeElement).toBe(surface.element)

    await wrapper.findAll('button[aria-label=Dismiss]')[0].trigger('click')
    expect(wrapper.get('[role=alert]').text()).not.toContain('accounts')
    await wrapper.get('button[aria-label=Dismiss]').trigger('click')
    expect(wrapper.find('[role=alert]').exists()).toBe(false)
    wrapper.unmount()
  })

  it("another page starts without the last page's failures", async () => {
    const { wrapper, router } = await mountSurface()
    reportFailure('Failed to load accounts', 'Database error: locked')
    await flushPromises()
    expect(wrapper.find('[role=alert]').exists()).toBe(true)
    await router.push('/b')
    await flushPromises()
    expect(wrapper.find('[role=alert]').exists()).toBe(false)

    // What a page tells once it has moved on stays on the new page.
    await router.push('/a')
    reportFailure('Journal entry was created, but not linked', 'busy')
    await flushPromises()
    expect(wrapper.get('[role=alert]').text()).toContain('Journal entry was created, but not linked')
    wrapper.unmount()
  })
})
