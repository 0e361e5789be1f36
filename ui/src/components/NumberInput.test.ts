import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, nextTick, ref } from 'vue'
import NumberInput from './NumberInput.vue'

afterEach(() => {
  document.body.innerHTML = ''
})

type Value = number | '' | null

// An owner keeping the number, as a form does.
function mountOwner(props: { start?: Value; empty?: Value; integer?: boolean; max?: number; allowNegative?: boolean } = {}) {
  const Owner = defineComponent({
    components: { NumberInput },
    setup: () => ({ n: ref<Value>(props.start ?? ''), p: props }),
    template: `<NumberInput v-model="n" :empty="p.empty === undefined ? '' : p.empty" :integer="p.integer" :max="p.max" :allow-negative="p.allowNegative" aria-label="Qty" />`,
  })
  const w = mount(Owner, { attachTo: document.body })
  return { w, input: w.get('input').element as HTMLInputElement }
}

async function type(input: HTMLInputElement, text: string) {
  input.value = text
  input.dispatchEvent(new Event('input'))
  await nextTick()
}

describe('NumberInput', () => {
  it('is a text field, so the machine locale never reads its decimal mark', () => {
    const { input } = mountOwner({ start: 2.5 })
    expect(input.type).toBe('text')
    expect(input.value).toBe('2.5')
  })

  // The money fields' one rule, with the owner's value and the words under the field.
  it.each([
    ['2.5', {}, 2.5, null],
    ['0.5', {}, 0.5, null],
    ['12.25', {}, 12.25, null],
    ['1,000', {}, 1000, null],
    ['2,5', {}, '', 'Enter an amount such as 1234.56'],
    ['1.234,50', {}, '', 'Enter an amount such as 1234.56'],
    ['0,500', {}, '', 'Enter an amount such as 1234.56'],
    ['12 50', {}, '', 'Enter an amount such as 1234.56'],
    ['-3', {}, '', 'Enter an amount such as 1234.56'],
    ['-3', { allowNegative: true }, -3, null],
    ['2.5', { integer: true }, '', 'Enter a whole number such as 30'],
    ['30', { integer: true }, 30, null],
    ['150', { max: 100 }, '', 'Value must be less than or equal to 100.'],
    ['100', { max: 100 }, 100, null],
    ['', { empty: null }, null, null],
    ['x', { empty: 0 }, 0, 'Enter an amount such as 1234.56'],
  ] as const)('reads %j (%j) as %j', async (text, props, value, problem) => {
    const { w, input } = mountOwner({ start: 7, ...props })
    await type(input, text)
    expect(w.vm.n).toBe(value)
    const shown = w.find('[data-testid=money-problem]')
    expect(shown.exists() ? shown.text() : null).toBe(problem)
    expect(input.validity.valid).toBe(problem === null)
  })

  it('keeps the typed text, and shows the number without cents at rest', async () => {
    const { input } = mountOwner()
    input.focus()
    await type(input, '2.50')
    expect(input.value).toBe('2.50')
    input.dispatchEvent(new Event('blur'))
    await nextTick()
    expect(input.value).toBe('2.5')
  })
})
