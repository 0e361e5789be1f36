import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, nextTick, ref } from 'vue'
import DialogFrame from './DialogFrame.vue'

afterEach(() => {
  document.body.innerHTML = ''
})

// A page with an opener button and a dialog that may hold a second one.
const Page = defineComponent({
  components: { DialogFrame },
  setup() {
    return { open: ref(false), inner: ref(false), closes: ref<string[]>([]) }
  },
  template: `
    <button id="opener" @click="open = true">Open</button>
    <DialogFrame v-if="open" title="Outer" @close="closes.push('outer'); open = false">
      <p>Read only</p>
      <button id="more" @click="inner = true">More</button>
      <button id="done">Done</button>
      <DialogFrame v-if="inner" title="Inner" @close="closes.push('inner'); inner = false">
        <input id="inner-field" />
        <button id="inner-ok">OK</button>
      </DialogFrame>
    </DialogFrame>`,
})

const focused = () => (document.activeElement as HTMLElement | null)?.id || document.activeElement?.getAttribute('aria-label')
const key = (key: string, shiftKey = false) =>
  (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true }))
const settle = async () => {
  await nextTick()
  await new Promise((r) => setTimeout(r))
}

async function openPage() {
  const w = mount(Page, { attachTo: document.body })
  const opener = w.get('#opener').element as HTMLButtonElement
  opener.focus()
  await w.get('#opener').trigger('click')
  await settle()
  return w
}

describe('DialogFrame focus', () => {
  it('takes focus on the dialog itself when it has no field, cycles Tab both ways and gives focus back on Escape', async () => {
    const w = await openPage()
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Outer')

    // Stops in the dialog: the cross, More, Done.
    ;(w.get('#done').element as HTMLElement).focus()
    key('Tab')
    expect(focused()).toBe('Close')
    key('Tab', true)
    expect(focused()).toBe('done')
    // From the dialog itself Shift+Tab goes to the last stop, not out.
    ;(w.get('[aria-label=Outer]').element as HTMLElement).focus()
    key('Tab', true)
    expect(focused()).toBe('done')

    key('Escape')
    await settle()
    expect(w.vm.closes).toEqual(['outer'])
    expect(w.find('[role=dialog]').exists()).toBe(false)
    expect(focused()).toBe('opener')
  })

  it('focus that wanders out is brought back in', async () => {
    const w = await openPage()
    ;(w.get('#opener').element as HTMLElement).focus()
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Outer')
  })

  it('a dialog over a dialog: its first field gets focus, only it hears Escape, focus returns to its opener', async () => {
    const w = await openPage()
    ;(w.get('#more').element as HTMLElement).focus()
    await w.get('#more').trigger('click')
    await settle()
    expect(focused()).toBe('inner-field')

    ;(w.get('#inner-ok').element as HTMLElement).focus()
    key('Tab')
    // The inner cross comes first; the outer dialog's buttons are not stops now.
    expect(document.activeElement?.closest('[role=dialog]')?.getAttribute('aria-label')).toBe('Inner')

    key('Escape')
    await settle()
    expect(w.vm.closes).toEqual(['inner'])
    expect(focused()).toBe('more')
    key('Escape')
    await settle()
    expect(w.vm.closes).toEqual(['inner', 'outer'])
    expect(focused()).toBe('opener')
  })
})
