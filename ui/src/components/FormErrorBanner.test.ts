import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import FormErrorBanner from './FormErrorBanner.vue'

// A long form: a field, the banner above it and a submit button.
function mountForm(initial: string[] | string | null) {
  const errors = ref<string[] | string | null>(initial)
  const Form = defineComponent({
    setup: () => () =>
      h('form', { onSubmit: (e: Event) => e.preventDefault() }, [
        h(FormErrorBanner, { errors: errors.value }),
        h('input', { id: 'name' }),
        h('button', { type: 'submit' }, 'Save'),
      ]),
  })
  const wrapper = mount(Form, { attachTo: document.body })
  return { wrapper, errors }
}

const banner = () => document.querySelector<HTMLElement>('[role=alert]')

afterEach(() => {
  document.body.innerHTML = ''
})

describe('FormErrorBanner', () => {
  it('comes into view with the focus when a refused save shows its text', async () => {
    const scrolled = vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(() => {})
    const { errors } = mountForm(null)
    expect(banner()).toBeNull()
    errors.value = 'Validation error: Customer name is required'
    await nextTick()
    await nextTick()
    expect(banner()?.textContent).toBe('Validation error: Customer name is required')
    expect(scrolled).toHaveBeenCalled()
    expect(document.activeElement).toBe(banner())
  })

  it('lists the checks under its heading, and takes the focus back at each submit that leaves them', async () => {
    const { wrapper, errors } = mountForm(['Name is required', 'Hire date is required'])
    await nextTick()
    await nextTick()
    expect(banner()?.textContent).toContain('Please fix the following errors:')
    expect(document.activeElement).toBe(banner())

    // Mending a field shortens the list without pulling the focus off the field.
    const field = wrapper.get('#name').element as HTMLInputElement
    field.focus()
    errors.value = ['Hire date is required']
    await nextTick()
    await nextTick()
    expect(document.activeElement).toBe(field)

    await wrapper.get('form').trigger('submit')
    await nextTick()
    await nextTick()
    expect(document.activeElement).toBe(banner())
    expect(banner()?.textContent).not.toContain('Name is required')
    wrapper.unmount()
  })
})
