import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, nextTick, ref } from 'vue'
import DialogFrame from '@/components/DialogFrame.vue'
import { confirmAction } from './confirmAction'

afterEach(() => {
  document.body.innerHTML = ''
})

const dialog = () => document.querySelector<HTMLElement>('[data-testid=confirm-dialog]')
const focusedText = () => document.activeElement?.textContent?.trim()
const key = (key: string, shiftKey = false) =>
  (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true }))
const settle = async () => {
  await nextTick()
  await new Promise((r) => setTimeout(r))
}
const button = (text: string) => [...(dialog()?.querySelectorAll('button') ?? [])].find((b) => b.textContent?.trim() === text)

function opener(): HTMLButtonElement {
  const el = document.createElement('button')
  el.id = 'opener'
  document.body.append(el)
  el.focus()
  return el
}

const ask = () => confirmAction({ question: 'Delete this budget? This cannot be undone.', action: 'Delete Budget', danger: true })

describe('confirmAction', () => {
  it('asks the question with the action on its button, keeps Tab inside and starts on Cancel', async () => {
    opener()
    void ask()
    await settle()
    expect(dialog()?.getAttribute('aria-label')).toBe('Delete Budget')
    const described = document.getElementById(dialog()?.getAttribute('aria-describedby') ?? '')
    expect(described?.textContent).toBe('Delete this budget? This cannot be undone.')
    expect(button('Delete Budget')?.className).toBe('btn-danger')
    expect(focusedText()).toBe('Cancel')

    // Between the stops the browser moves; at either end Tab wraps, never out to the page.
    button('Delete Budget')?.focus()
    key('Tab')
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Close')
    key('Tab', true)
    expect(focusedText()).toBe('Delete Budget')
  })

  it.each([
    ['Escape', false, () => key('Escape')],
    ['the Cancel button', false, () => button('Cancel')?.click()],
    ['the cross', false, () => dialog()?.querySelector<HTMLElement>('[aria-label=Close]')?.click()],
    ['the named button', true, () => button('Delete Budget')?.click()],
  ])('%s answers %s, closes the dialog and gives focus back', async (_, yes, act) => {
    const from = opener()
    const answer = ask()
    await settle()
    act()
    expect(await answer).toBe(yes)
    await settle()
    expect(dialog()).toBeNull()
    expect(document.activeElement).toBe(from)
  })

  it('a question asked from a dialog: only the question hears Escape, and focus goes back into the dialog', async () => {
    const Page = defineComponent({
      components: { DialogFrame },
      setup() {
        const open = ref(true)
        const answers = ref<boolean[]>([])
        const remove = async () => answers.value.push(await confirmAction({ question: 'Delete this alert?', action: 'Delete Alert' }))
        return { open, answers, remove }
      },
      template: `<DialogFrame v-if="open" title="Alert" @close="open = false">
        <button id="remove" @click="remove">Delete</button>
      </DialogFrame>`,
    })
    const w = mount(Page, { attachTo: document.body })
    await settle()
    ;(w.get('#remove').element as HTMLElement).focus()
    await w.get('#remove').trigger('click')
    await settle()
    expect(button('Delete Alert')?.className).toBe('btn-primary')

    key('Escape')
    await settle()
    expect(w.vm.answers).toEqual([false])
    expect(w.vm.open).toBe(true)
    expect(document.activeElement?.id).toBe('remove')
  })

  it('a move in history while it is open answers no', async () => {
    const answer = ask()
    await settle()
    window.dispatchEvent(new PopStateEvent('popstate'))
    expect(await answer).toBe(false)
    expect(dialog()).toBeNull()
  })
})
