import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, ref, type Component } from 'vue'
import { fakeBackend } from '@/test/backend'
import { emptyBillLine, recomputeLine, recomputeTotals, type BillForm } from '@/views/purchases/bills'
import LineItemsEditor from './LineItemsEditor.vue'
import { newLine, type EditorLine } from './lineItems'
import PurchaseLines from './PurchaseLines.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

afterEach(() => {
  document.body.innerHTML = ''
})

// A document form around the lines, counting its submissions. It skips the
// browser's field checks: happy-dom finds a step mismatch in a quantity of
// 1 at step 0.01.
function formAround(template: string, data: () => Record<string, unknown>) {
  const submitted = ref(0)
  const Form = defineComponent({
    // The generic lines component is registered by name for the template.
    components: { LineItemsEditor, PurchaseLines: PurchaseLines as unknown as Component },
    setup: () => ({ ...data(), submitted, recomputeLine, recomputeTotals, emptyBillLine }),
    template: `<form novalidate @submit.prevent="submitted++">${template}<button type="submit">Save</button></form>`,
  })
  return { wrapper: mount(Form, { attachTo: document.body }), submitted }
}

function press(field: Element, init: KeyboardEventInit = {}) {
  const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...init })
  field.dispatchEvent(event)
  return event
}

const EDITORS = [
  {
    name: 'invoice and estimate lines',
    template: '<LineItemsEditor v-model="lines" />',
    data: () => ({ lines: ref<EditorLine[]>([newLine(0), newLine(1)]) }),
    first: 'Description',
    last: 'Tax amount',
  },
  {
    name: 'bill and purchase-order lines',
    template: `<PurchaseLines v-model:doc="doc" :new-line="emptyBillLine" :recompute-line="recomputeLine" :recompute="recomputeTotals"
      id-prefix="bill" first-header="Account" price-header="Price"><template #first>
      <select aria-label="Account"><option>5000</option></select></template></PurchaseLines>`,
    data: () => ({ doc: ref<Partial<BillForm>>({ line_items: [emptyBillLine(), emptyBillLine()], subtotal: 0, tax_amount: 0, total: 0 }) }),
    first: 'Account',
    last: 'Line 2 price',
  },
]

describe('Enter in a line field', () => {
  it.each(EDITORS)('goes on to the next field and the next row in $name, never submitting; Ctrl+Enter submits', async (e) => {
    fakeBackend({ get_services: [], get_products: [], get_tax_rates: [] })
    const { wrapper, submitted } = formAround(e.template, e.data)
    await flushPromises()
    const fields = wrapper.findAll('tbody input, tbody select').map((f) => f.element as HTMLElement)
    const rowLength = fields.length / 2
    // Each field's Enter moves on, the last of row 1 to the first of row 2.
    for (let i = 0; i + 1 < fields.length; i++) {
      fields[i].focus()
      expect(press(fields[i]).defaultPrevented).toBe(true)
      expect(document.activeElement).toBe(fields[i + 1])
    }
    expect(fields[rowLength].getAttribute('aria-label')).toBe(e.first)
    expect(fields.at(-1)?.getAttribute('aria-label')).toBe(e.last)
    // The last field keeps the focus and the document unsaved.
    expect(press(fields.at(-1) as HTMLElement).defaultPrevented).toBe(true)
    expect(submitted.value).toBe(0)
    press(fields[0], { ctrlKey: true })
    expect(submitted.value).toBe(1)
  })
})
