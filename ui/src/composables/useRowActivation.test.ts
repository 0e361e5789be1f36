import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { defineComponent, ref } from 'vue'
import { useRowActivation } from './useRowActivation'

const List = defineComponent({
  setup() {
    const opened = ref<string[]>([])
    const activation = useRowActivation((name: string) => opened.value.push(name))
    return { opened, activation, rows: ['Acme', 'Bolt'] }
  },
  template: `
    <table><tbody>
      <tr v-for="r in rows" :key="r" v-bind="activation(r)" :data-row="r">
        <td>{{ r }}</td><td><button type="button">Edit</button></td>
      </tr>
    </tbody></table>`,
})

describe('useRowActivation', () => {
  it('makes each row a Tab stop that opens on click, Enter and Space, once per press', async () => {
    const w = mount(List)
    const bolt = w.get('[data-row=Bolt]')
    expect(bolt.attributes()).toMatchObject({ tabindex: '0', class: 'is-clickable' })

    await bolt.trigger('click')
    await bolt.trigger('keydown', { key: 'Enter' })
    const space = new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true })
    bolt.element.dispatchEvent(space)
    expect(space.defaultPrevented).toBe(true)
    await bolt.trigger('keydown', { key: 'Enter', repeat: true })
    await bolt.trigger('keydown', { key: 'a' })
    expect(w.vm.opened).toEqual(['Bolt', 'Bolt', 'Bolt'])
  })

  it('leaves clicks and keys on a control inside the row to that control', async () => {
    const w = mount(List)
    const edit = w.get('[data-row=Acme] button')
    await edit.trigger('click')
    await edit.trigger('keydown', { key: 'Enter' })
    await edit.trigger('keydown', { key: ' ' })
    expect(w.vm.opened).toEqual([])
  })
})
