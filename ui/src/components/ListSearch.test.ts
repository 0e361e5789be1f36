import { mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, ref } from 'vue'
import ListSearch from './ListSearch.vue'

// A list as the screens hold one: the text, and each search it was asked for.
const List = defineComponent({
  components: { ListSearch },
  setup() {
    return { text: ref(''), searches: ref<string[]>([]) }
  },
  template: `<ListSearch v-model="text" placeholder="Search vendors..." label="Search vendors" @search="searches.push($event)" />`,
})

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

async function typeEach(w: ReturnType<typeof mount>, text: string) {
  for (let i = 1; i <= text.length; i++) {
    await w.get('input').setValue(text.slice(0, i))
    vi.advanceTimersByTime(100)
  }
}

describe('ListSearch', () => {
  it('searches once the typing pauses for 300 ms, with the text as typed, and not before', async () => {
    const w = mount(List)
    await typeEach(w, 'acme') // 100 ms between keystrokes: each one restarts the wait
    expect(w.vm.searches).toEqual([])
    expect(w.vm.text).toBe('acme')
    vi.advanceTimersByTime(199) // 299 ms after the last keystroke
    expect(w.vm.searches).toEqual([])
    vi.advanceTimersByTime(1)
    expect(w.vm.searches).toEqual(['acme'])

    // An emptied box searches too, for everything.
    await w.get('input').setValue('')
    vi.advanceTimersByTime(300)
    expect(w.vm.searches).toEqual(['acme', ''])
  })

  it('Enter searches at once, and the pause then asks nothing more', async () => {
    const w = mount(List)
    await w.get('input').setValue('acm')
    await w.get('input').trigger('keydown', { key: 'Enter' })
    expect(w.vm.searches).toEqual(['acm'])
    vi.advanceTimersByTime(1000)
    expect(w.vm.searches).toEqual(['acm'])
  })

  it('a list that has gone asks nothing', async () => {
    const w = mount(List)
    await w.get('input').setValue('acme')
    w.unmount()
    vi.advanceTimersByTime(1000)
    expect(w.vm.searches).toEqual([])
  })
})
