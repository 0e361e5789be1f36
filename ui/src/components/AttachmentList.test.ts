import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { confirmAction } from '@/composables/confirmAction'
import { clearFailures, failures } from '@/services/failures'
import { fakeBackend } from '@/test/backend'
import AttachmentList from './AttachmentList.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))
vi.mock('@/composables/confirmAction', () => ({ confirmAction: vi.fn() }))

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
  clearFailures()
})
afterEach(() => vi.restoreAllMocks())

const item = { id: 1, original_name: 'a.pdf', file_size: 1536, mime_type: null, description: 'Signed', created_at: 'x' }

async function choose(wrapper: ReturnType<typeof mount>, names: string[]) {
  const input = wrapper.get('[data-testid=attachment-input]').element as HTMLInputElement
  const files = names.map((n) => new File([n], n))
  Object.defineProperty(input, 'files', { value: files, configurable: true })
  await wrapper.get('[data-testid=attachment-input]').trigger('change')
  await flushPromises()
}

describe('attachment panel', () => {
  it('stops at the first failed upload: told once on the error surface, no third file, no reload', async () => {
    let n = 0
    const backend = fakeBackend({
      get_attachments: [],
      upload_attachment: () => {
        if (++n === 2) throw 'Failed to save attachment: disk full'
        return n
      },
    })
    const alert = vi.fn()
    window.alert = alert
    const wrapper = mount(AttachmentList, { props: { entityType: 'bill', entityId: 7 } })
    await flushPromises()
    expect(wrapper.text()).toContain('No attachments yet. Click "Add Files" to upload.')
    await choose(wrapper, ['one.pdf', 'two.pdf', 'three.pdf'])
    expect(backend.calls('upload_attachment').map((a) => a.originalName)).toEqual(['one.pdf', 'two.pdf'])
    expect(backend.calls('upload_attachment')[0]).toMatchObject({ entityType: 'bill', entityId: 7, description: null })
    expect(backend.calls('upload_attachment')[0].fileData).toEqual([...new TextEncoder().encode('one.pdf')])
    expect(alert).not.toHaveBeenCalled()
    expect(failures.value.map((f) => f.text)).toEqual(['Failed to upload file: Failed to save attachment: disk full'])
    expect(backend.calls('get_attachments')).toHaveLength(1)
  })

  it('shows size and description; a cancelled delete sends nothing; an id of 0 asks for nothing', async () => {
    const backend = fakeBackend({ get_attachments: [item], delete_attachment: null })
    const confirm = vi.mocked(confirmAction).mockResolvedValue(false)
    const wrapper = mount(AttachmentList, { props: { entityType: 'bill', entityId: 7 } })
    await flushPromises()
    expect(wrapper.get('[data-testid=attachment-row]').text()).toContain('1.5 KB - Signed')
    await wrapper.get('[title=Delete]').trigger('click')
    await flushPromises()
    expect(confirm).toHaveBeenCalledWith(expect.objectContaining({ question: 'Delete "a.pdf"?', action: 'Delete Attachment' }))
    expect(backend.calls('delete_attachment')).toHaveLength(0)

    const none = fakeBackend({ get_attachments: [] })
    const idle = mount(AttachmentList, { props: { entityType: 'bill', entityId: 0 } })
    await flushPromises()
    expect(none.calls('get_attachments')).toHaveLength(0)
    expect(idle.text()).toContain('Loading attachments...')
  })
})
