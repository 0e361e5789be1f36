import { mount, type DOMWrapper } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { useTimeZone } from '@/test/timeZone'
import { isRealDate } from '@/services/dates'
import DateInput from './DateInput.vue'

const setTimeZone = useTimeZone()
afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

function mountDate(modelValue = '', props: Record<string, unknown> = {}) {
  return mount(DateInput, { props: { modelValue, ...props }, attachTo: document.body })
}
const reported = (w: ReturnType<typeof mountDate>) => (w.emitted('update:modelValue') ?? []).map((e) => e[0])

describe('DateInput', () => {
  it('shows the value as MM/DD/YYYY', () => {
    expect((mountDate('2025-01-05').get('input').element as HTMLInputElement).value).toBe('01/05/2025')
    expect(mountDate('').get('input').attributes('placeholder')).toBe('MM/DD/YYYY')
  })

  it.each([
    ['1/5/2025', ['2025-01-05']],
    ['2025-1-5', ['2025-01-05']],
    ['Jan 5', []],
  ])('typing %j reports %j', async (typed, expected) => {
    const w = mountDate('2024-06-01')
    await w.get('input').setValue(typed)
    expect(reported(w)).toEqual(expected)
  })

  it('marks a day the calendar lacks as it is typed, in the words of the field, and never reports it', async () => {
    const w = mountDate('2026-02-01', { label: 'Bill date' })
    const input = w.get('input')
    await input.setValue('02/30/2026')
    expect(reported(w)).toEqual([])
    expect(input.attributes('aria-invalid')).toBe('true')
    const problem = w.get('[data-testid=date-problem]')
    expect(problem.text()).toBe('Bill date must be a real date, MM/DD/YYYY')
    expect(input.attributes('aria-describedby')).toBe(problem.attributes('id'))
    expect((input.element as HTMLInputElement).validationMessage).toBe('Bill date must be a real date, MM/DD/YYYY')

    await input.setValue('02/28/2026')
    expect(reported(w)).toEqual(['2026-02-28'])
    expect(w.find('[data-testid=date-problem]').exists()).toBe(false)
    expect(input.attributes('aria-invalid')).toBeUndefined()
  })

  // After a marked impossible day, the corrected one is what the form gets,
  // however it reaches the field: a key at a time, pasted whole, or filled
  // and left with Tab (the page re-renders between the input and the change).
  type Field = Omit<DOMWrapper<HTMLInputElement>, 'exists'>
  it.each([
    [
      'typed a key at a time',
      async (input: Field) => {
        input.element.value = ''
        await input.trigger('input')
        expect(input.element.value).toBe('')
        let shown = ''
        for (const key of '09/15/2026') {
          input.element.value = shown += key
          await input.trigger('input')
          expect(input.element.value).toBe(shown)
        }
        await input.trigger('change')
      },
    ],
    [
      'pasted over the marked text',
      async (input: Field) => {
        input.element.value = '09/15/2026'
        await input.trigger('paste')
        await input.trigger('input')
        expect(input.element.value).toBe('09/15/2026')
        await input.trigger('change')
      },
    ],
    [
      'filled and left with Tab',
      async (input: Field) => {
        input.element.value = '9/15/2026'
        await input.trigger('input')
        await input.trigger('change')
      },
    ],
  ])('a corrected date %s is the date reported', async (_how, correct) => {
    const w = mountDate('2026-12-19', { label: 'Invoice date' })
    const input = w.get<HTMLInputElement>('input')
    input.element.value = '02/30/2026'
    await input.trigger('input')
    await input.trigger('change')
    expect(input.element.value).toBe('02/30/2026')
    expect(w.get('[data-testid=date-problem]').text()).toBe('Invoice date must be a real date, MM/DD/YYYY')

    await correct(input)
    expect(reported(w)).toEqual(['2026-09-15'])
    await w.setProps({ modelValue: '2026-09-15' })
    expect(input.element.value).toBe('09/15/2026')
    expect(w.find('[data-testid=date-problem]').exists()).toBe(false)
  })

  it('keeps an impossible day in the field, marked, through edits that stay impossible', async () => {
    const w = mountDate('2026-12-19')
    const input = w.get<HTMLInputElement>('input')
    for (const text of ['02/30/2026', '02/31/2026', '13/01/2026']) {
      input.element.value = text
      await input.trigger('input')
      await input.trigger('change')
      expect(input.element.value).toBe(text)
      expect(input.attributes('aria-invalid')).toBe('true')
    }
    expect(reported(w)).toEqual([])
  })

  it.each([
    ['2024-02-29', true],
    ['2026-02-29', false],
    ['2026-04-31', false],
    ['2026-13-01', false],
    ['2026-12-31', true],
  ])('%s is a real date: %s', (text, real) => {
    expect(isRealDate(text)).toBe(real)
  })

  it("takes its id on the text field and shows the form's problem at it, the typed day's first", async () => {
    const w = mountDate('', { id: 'hire', label: 'Hire Date', problem: 'Hire date is required', 'data-testid': 'hire-date' })
    const input = w.get('input')
    expect(input.attributes('id')).toBe('hire')
    expect(w.attributes('id')).toBeUndefined()
    expect(w.attributes('data-testid')).toBe('hire-date')
    expect(input.attributes('aria-invalid')).toBe('true')
    expect(w.get(`#${input.attributes('aria-describedby')}`).text()).toBe('Hire date is required')
    await input.setValue('02/30/2026')
    expect(w.get('[data-testid=date-problem]').text()).toBe('Hire Date must be a real date, MM/DD/YYYY')
    await w.setProps({ problem: null, modelValue: '2026-02-03' })
    expect(input.attributes('aria-invalid')).toBeUndefined()
  })

  it('restores the shown date when the typed text cannot be read', async () => {
    const w = mountDate('2024-06-01')
    await w.get('input').setValue('soon')
    expect((w.get('input').element as HTMLInputElement).value).toBe('06/01/2024')
  })

  it('opens on the month of its value, picks a day and closes', async () => {
    const w = mountDate('2025-01-05')
    await w.get('input').trigger('click')
    expect(w.text()).toContain('January 2025')
    expect(w.findAll('.date-input__day')).toHaveLength(42)
    expect(w.get('.is-selected').attributes('data-date')).toBe('2025-01-05')

    await w.get('[data-date="2024-12-31"]').trigger('click')
    expect(reported(w)).toEqual(['2024-12-31'])
    expect(w.find('.date-input__popup').exists()).toBe(false)
  })

  it('"Today" reports the local date and "Clear" an empty text', async () => {
    setTimeZone('America/New_York')
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date('2025-01-06T03:30:00Z')) // 10:30 p.m. on January 5 in New York
    const w = mountDate('2025-01-20')
    await w.get('input').trigger('click')
    expect(w.get('.is-today').attributes('data-date')).toBe('2025-01-05')
    expect(w.get('.is-selected').attributes('data-date')).toBe('2025-01-20')
    await w.findAll('.date-input__link')[1].trigger('click')
    await w.get('input').trigger('click')
    await w.findAll('.date-input__link')[0].trigger('click')
    expect(reported(w)).toEqual(['2025-01-05', ''])
  })

  it('Escape and a click outside close it; a disabled field never opens', async () => {
    const w = mountDate('2025-01-05')
    await w.get('input').trigger('click')
    await w.trigger('keydown', { key: 'Escape' })
    expect(w.find('.date-input__popup').exists()).toBe(false)
    expect(document.activeElement).toBe(w.get('input').element)

    await w.get('input').trigger('click')
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    await w.vm.$nextTick()
    expect(w.find('.date-input__popup').exists()).toBe(false)

    const disabled = mountDate('2025-01-05', { disabled: true })
    await disabled.get('.date-input__button').trigger('click')
    expect(disabled.find('.date-input__popup').exists()).toBe(false)
  })

  it.each([
    ['from a day button', (w: ReturnType<typeof mountDate>) => w.get('[data-date="2025-01-09"]').element],
    // a click on the weekday row leaves the focus on the page itself
    ['with the focus on the page', () => document.body],
  ])('Escape %s closes the pop-up and puts the focus back on the field', async (_where, target) => {
    const w = mountDate('2025-01-05')
    await w.get('input').trigger('click')
    ;(document.activeElement as HTMLElement | null)?.blur()
    target(w).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await w.vm.$nextTick()
    expect(w.find('.date-input__popup').exists()).toBe(false)
    expect(document.activeElement).toBe(w.get('input').element)
    expect(reported(w)).toEqual([])
  })

  it('follows a value set from outside', async () => {
    const w = mountDate('2025-01-05')
    await w.get('input').trigger('click')
    await w.setProps({ modelValue: '2026-07-14' })
    expect(w.text()).toContain('July 2026')
  })
})
