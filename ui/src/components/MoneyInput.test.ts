import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, nextTick, ref } from 'vue'
import MoneyInput from './MoneyInput.vue'
import { moneyFieldText, readMoneyText, type MoneyFieldValue } from './moneyText'
import writtenAmounts from '../../../tests/fixtures/written_amounts.json'

afterEach(() => {
  document.body.innerHTML = ''
})

// An owner that keeps the value, as a form does, and can change it itself.
const Owner = defineComponent({
  components: { MoneyInput },
  props: { start: { type: [Number, String], default: '' }, empty: { type: [Number, String], default: '' } },
  setup: (props) => ({ amount: ref<MoneyFieldValue>(props.start as MoneyFieldValue) }),
  template: `<MoneyInput v-model="amount" :empty="empty" aria-label="Debit" />`,
})

function mountOwner(props: { start?: MoneyFieldValue; empty?: MoneyFieldValue } = {}) {
  const w = mount(Owner, { attachTo: document.body, props })
  return { w, input: w.get('input').element as HTMLInputElement }
}

async function blur(input: HTMLInputElement) {
  input.dispatchEvent(new Event('blur'))
  await nextTick()
}

async function typeInto(input: HTMLInputElement, keys: string) {
  for (const key of keys) {
    input.value += key
    input.dispatchEvent(new Event('input'))
    await nextTick()
  }
}

describe('MoneyInput', () => {
  it('keeps every typed character while the owner echoes the amount back', async () => {
    const { w, input } = mountOwner()
    input.focus()
    await typeInto(input, '4999.99')
    expect(input.value).toBe('4999.99')
    expect(w.vm.amount).toBe(4999.99)

    await typeInto(input, '5')
    expect(input.value).toBe('4999.995')
    await blur(input)
    // At rest more decimals than cents stay: the field never rounds silently.
    expect(input.value).toBe('4999.995')
  })

  it('shows cents at rest and follows the owner', async () => {
    const { w, input } = mountOwner()
    await typeInto(input, '12.5')
    await blur(input)
    expect(input.value).toBe('12.50')

    w.vm.amount = 0
    await nextTick()
    expect(input.value).toBe('0.00')
    w.vm.amount = ''
    await nextTick()
    expect(input.value).toBe('')
  })

  it('reports no amount for text that is not one, marks it with the reason at the field and keeps it', async () => {
    const { w, input } = mountOwner()
    await typeInto(input, '12a.5b')
    expect(w.vm.amount).toBe('')
    expect(input.getAttribute('aria-invalid')).toBe('true')
    const problem = w.get('[data-testid=money-problem]')
    expect(problem.text()).toBe('Enter an amount such as 1234.56')
    expect(input.getAttribute('aria-describedby')).toBe(problem.attributes('id'))
    expect(input.validationMessage).toBe('Enter an amount such as 1234.56')
    await blur(input)
    expect(input.value).toBe('12a.5b')

    input.value = ''
    await typeInto(input, '12.5')
    expect(w.vm.amount).toBe(12.5)
    expect(w.find('[data-testid=money-problem]').exists()).toBe(false)
    expect(input.hasAttribute('aria-describedby')).toBe(false)
  })

  it.each([
    ['', false, ''],
    ['  ', false, ''],
    ['4999.99', false, 4999.99],
    ['$4,999.99', false, 4999.99],
    ['4999.', false, 4999],
    ['.5', false, 0.5],
    ['-20', false, null],
    ['-20', true, -20],
    ['-$20', true, -20],
    ['1.2.3', false, null],
    ['1e5', false, null],
    ['.', false, null],
  ] as const)('reads %j (negative allowed: %s) as %j', (text, negative, expected) => {
    expect(readMoneyText(text, negative)).toBe(expected)
  })

  // The one comma rule, from the list the back end's reader is tested on too.
  it.each(writtenAmounts.cases)('reads $text as $value, as the back end does', ({ text, value }) => {
    expect(readMoneyText(text, true)).toBe(value)
  })

  it('refuses "12,50" at the field in its own words and gives the owner no amount', async () => {
    const { w, input } = mountOwner({ start: 3 })
    input.value = '12,50'
    input.dispatchEvent(new Event('input'))
    await nextTick()
    await blur(input)
    expect(input.value).toBe('12,50')
    expect(w.get('[data-testid=money-problem]').text()).toBe('Enter an amount such as 1234.56')
    expect(w.vm.amount).toBe('')
  })

  it.each([
    [0, '0.00'],
    [4999.99, '4999.99'],
    [12.345, '12.345'],
    ['', ''],
    [null, ''],
  ] as const)('shows %j as %j', (value, text) => {
    expect(moneyFieldText(value)).toBe(text)
  })

  it('gives a record that keeps a number its empty value, without rewriting the emptied field', async () => {
    const { w, input } = mountOwner({ start: 12, empty: 0 })
    expect(input.value).toBe('12.00')
    input.value = ''
    input.dispatchEvent(new Event('input'))
    await nextTick()
    expect(w.vm.amount).toBe(0)
    expect(input.value).toBe('')
    await typeInto(input, 'x')
    expect(w.vm.amount).toBe(0)
    expect(input.getAttribute('aria-invalid')).toBe('true')
  })

  it('keeps a form from submitting text that is no amount', async () => {
    const { input } = mountOwner()
    await typeInto(input, '-5')
    expect(input.validity.valid).toBe(false)
    input.value = ''
    await typeInto(input, '5')
    expect(input.validity.valid).toBe(true)
  })
})
