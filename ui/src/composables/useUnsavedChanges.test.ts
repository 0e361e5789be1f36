import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, ref } from 'vue'
import { createMemoryHistory, useRouter } from 'vue-router'
import { createAppRouter } from '@/router'
import { confirmAction } from './confirmAction'
import { UNSAVED_QUESTION, useUnsavedChanges } from './useUnsavedChanges'

vi.mock('./confirmAction', () => ({ confirmAction: vi.fn() }))

// A form as the screens make one: a record it fills in itself, a field, a
// save and a "Cancel".
const Form = defineComponent({
  setup() {
    const record = ref({ name: '', number: '' })
    const { saved } = useUnsavedChanges(() => record.value)
    const router = useRouter()
    function save() {
      saved()
      void router.push('/vendors')
    }
    return { record, save, router }
  },
  template: `<form @submit.prevent="save">
    <input aria-label="Name" v-model="record.name" />
    <button type="button" data-discards @click="router.push('/vendors')">Cancel</button>
    <button type="submit">Save</button>
  </form>`,
})

async function mountForm() {
  const router = createAppRouter(createMemoryHistory())
  await router.push('/vendors/new')
  const wrapper = mount(Form, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router }
}
// The screens behind these paths load on first use: a move is waited for, not a tick.
const settled = { timeout: 10_000 }
const leave = async (router: Awaited<ReturnType<typeof mountForm>>['router']) => {
  await router.push('/bills')
  await flushPromises()
  return router.currentRoute.value.path
}
const unloadBlocked = () => {
  const event = new Event('beforeunload', { cancelable: true })
  window.dispatchEvent(event)
  return event.defaultPrevented
}

function answering(answer: boolean) {
  return vi.mocked(confirmAction).mockReset().mockResolvedValue(answer)
}

afterEach(() => {
  document.body.innerHTML = ''
})

describe('unsaved changes', () => {
  it('asks before a typed change is left behind, and stays when the user says no', async () => {
    const confirm = answering(false)
    const { wrapper, router } = await mountForm()
    await wrapper.get('input').setValue('Paper Co')
    expect(unloadBlocked()).toBe(true)
    expect(await leave(router)).toBe('/vendors/new')
    expect(confirm).toHaveBeenCalledWith(expect.objectContaining({ question: UNSAVED_QUESTION, action: 'Discard Changes' }))

    confirm.mockResolvedValue(true)
    expect(await leave(router)).toBe('/bills')
    expect(unloadBlocked()).toBe(false)
  })

  it('never asks for what the form filled in itself, nor after a save or a cancel', async () => {
    const confirm = answering(false)
    const first = await mountForm()
    ;(first.wrapper.vm as unknown as { record: { number: string } }).record.number = 'V-0001' // from the back end
    await flushPromises()
    expect(unloadBlocked()).toBe(false)
    expect(await leave(first.router)).toBe('/bills')
    first.wrapper.unmount()

    const saving = await mountForm()
    await saving.wrapper.get('input').setValue('Paper Co')
    await saving.wrapper.get('form').trigger('submit')
    await vi.waitFor(() => expect(saving.router.currentRoute.value.path).toBe('/vendors'), settled)
    saving.wrapper.unmount()

    const cancelling = await mountForm()
    await cancelling.wrapper.get('input').setValue('Paper Co')
    await cancelling.wrapper.get('button[data-discards]').trigger('click')
    await vi.waitFor(() => expect(cancelling.router.currentRoute.value.path).toBe('/vendors'), settled)
    expect(confirm).not.toHaveBeenCalled()
  })

  it('does not ask once the typed text is taken back', async () => {
    const confirm = answering(false)
    const { wrapper, router } = await mountForm()
    await wrapper.get('input').setValue('Paper Co')
    await wrapper.get('input').setValue('')
    expect(await leave(router)).toBe('/bills')
    expect(confirm).not.toHaveBeenCalled()
  })
})
