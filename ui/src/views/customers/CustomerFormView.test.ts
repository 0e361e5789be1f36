import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import CustomerFormView from './CustomerFormView.vue'
import { refusedCustomerField } from './customers'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

afterEach(() => {
  document.body.innerHTML = ''
})

describe('customer form refused by the back end', () => {
  it.each([
    ['Customer must have a company name, first name, or last name', 'company_name'],
    ['Validation error: Email must be a valid email address', 'email'],
    ['Validation error: Credit limit cannot be negative', 'credit_limit'],
    ['Payment terms cannot be negative', 'payment_terms'],
    ['Database error: database is locked', null],
  ])('"%s" is about %s', (text, field) => expect(refusedCustomerField(text)).toBe(field))

  it('marks the field the refusal names as well as listing it over the form', async () => {
    fakeBackend({
      create_customer: () => {
        throw 'Customer must have a company name, first name, or last name'
      },
    })
    const { wrapper } = await mountWithShell(CustomerFormView, '/customers/new')
    await wrapper.get('form').trigger('submit')
    await flushPromises()
    expect(wrapper.get('[data-testid=form-error]').text()).toContain('Customer must have a company name, first name, or last name')
    const company = wrapper.get('#c-company')
    expect(company.attributes('aria-invalid')).toBe('true')
    const problem = wrapper.get(`#${company.attributes('aria-describedby')}`)
    expect(problem.text()).toBe('Customer must have a company name, first name, or last name')
    expect(wrapper.get('#c-email').attributes('aria-invalid')).toBeUndefined()
  })
})
