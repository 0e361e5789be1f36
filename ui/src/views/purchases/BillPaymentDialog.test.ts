import { flushPromises, mount } from '@vue/test-utils'
import { createPinia } from 'pinia'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import BillPaymentDialog from './BillPaymentDialog.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

afterEach(() => {
  document.body.innerHTML = ''
})

async function typeAmount(input: HTMLInputElement, text: string) {
  input.value = text
  input.dispatchEvent(new Event('input'))
  await nextTick()
}

describe('bill payment dialog', () => {
  it('opens without a failure and keeps the form from taking an amount above the balance or none', async () => {
    const failures: unknown[] = []
    const w = mount(BillPaymentDialog, {
      props: { bill: { id: 3, bill_number: 'BILL-0003', vendor_name: 'Paper Co', balance_due: 850 } },
      global: { plugins: [createPinia()], config: { errorHandler: (e) => failures.push(e) } },
      attachTo: document.body,
    })
    await flushPromises()
    expect(failures).toEqual([])
    const input = w.get('#payment-amount').element as HTMLInputElement
    const form = w.get('form').element as HTMLFormElement
    // The dialog opens on the whole balance, which may be paid.
    expect(input.validity.valid).toBe(true)
    await typeAmount(input, '900')
    expect(input.validationMessage).toBe('Value must be less than or equal to 850.')
    expect(form.checkValidity()).toBe(false)
    await typeAmount(input, '')
    expect(input.validationMessage).toBe('Please fill out this field.')
    // Text that is no amount keeps its own reason before the dialog's.
    await typeAmount(input, '12x')
    expect(input.validationMessage).toBe('Enter an amount such as 1234.56')
    await typeAmount(input, '850')
    expect(input.validity.valid).toBe(true)
    expect(form.checkValidity()).toBe(true)
  })
})
