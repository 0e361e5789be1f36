import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import DataImportView from './DataImportView.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  document.body.innerHTML = ''
})

const parsedInvoices = {
  headers: ['Invoice Number', 'Customer Name', 'Unit Price'],
  rows: [['INV-1', 'Gamma Works', '150.00']],
  total_rows: 1,
  suggested_entity: 'products',
  suggested_source: null,
  suggested_mappings: [],
}

describe('data import', () => {
  it('keeps the way on shut while a file is read, and a choice made meanwhile stands over the suggestion', async () => {
    let answer: () => void = () => {}
    const backend = fakeBackend({
      get_import_entity_types: [
        { id: 'customers', label: 'Customers' },
        { id: 'products', label: 'Products' },
        { id: 'invoices', label: 'Invoices' },
      ],
      get_import_templates: [],
      parse_import_file: () => new Promise((done) => (answer = () => done(parsedInvoices))),
      get_import_target_fields: ({ entityType }) =>
        entityType === 'invoices'
          ? [{ key: 'customer_name', label: 'Customer Name', required: true }]
          : [{ key: 'name', label: 'Name', required: true }],
    })
    const { wrapper } = await mountWithShell(DataImportView, '/settings/import')
    await flushPromises()

    const input = wrapper.get('[data-testid=file-input]')
    Object.defineProperty(input.element, 'files', { value: [new File(['x'], 'invoices.csv')], configurable: true })
    await input.trigger('change')
    await flushPromises()
    const next = () => wrapper.findAll('button').find((b) => b.text() === 'Next: Map Columns')!
    expect(next().attributes('disabled')).toBeDefined()
    expect(next().attributes('aria-busy')).toBe('true')

    await wrapper
      .get('[role=group][aria-label="What are you importing?"]')
      .findAll('button')
      .find((b) => b.text() === 'Invoices')!
      .trigger('click')
    answer()
    await flushPromises()
    expect(next().attributes('disabled')).toBeUndefined()
    expect(wrapper.get('[data-testid=file-line]').text()).toBe('invoices.csv (1 rows)')

    await next().trigger('click')
    await flushPromises()
    expect(backend.calls('get_import_target_fields')).toEqual([{ entityType: 'invoices' }])
    expect(wrapper.get('[aria-label="Maps to for Customer Name"]').text()).toContain('Customer Name *')
  })

  it('drops the answer for a file chosen over, and a refused file opens no way on', async () => {
    const answers: Record<string, () => void> = {}
    fakeBackend({
      get_import_entity_types: [{ id: 'customers', label: 'Customers' }],
      get_import_templates: [],
      parse_import_file: ({ content }) =>
        new Promise((done, refuse) => {
          answers[content] = content === 'late' ? () => done(parsedInvoices) : () => refuse('Validation error: File is empty')
        }),
    })
    const { wrapper } = await mountWithShell(DataImportView, '/settings/import')
    await flushPromises()
    const input = wrapper.get('[data-testid=file-input]')
    for (const [name, text] of [
      ['first.csv', 'late'],
      ['second.csv', 'refused'],
    ]) {
      Object.defineProperty(input.element, 'files', { value: [new File([text], name)], configurable: true })
      await input.trigger('change')
      await flushPromises()
    }
    answers['refused']()
    await flushPromises()
    answers['late']()
    await flushPromises()
    expect(wrapper.get('[role=alert]').text()).toBe('Validation error: File is empty')
    expect(wrapper.get('[data-testid=file-line]').text()).toBe('second.csv (0 rows)')
    const next = wrapper.findAll('button').find((b) => b.text() === 'Next: Map Columns')!
    expect(next.attributes('disabled')).toBeDefined()
  })

  it('refuses a file past the limit by its size, before reading it', async () => {
    const backend = fakeBackend({
      get_import_entity_types: [{ id: 'customers', label: 'Customers' }],
      get_import_templates: [],
      parse_import_file: parsedInvoices,
    })
    const { wrapper } = await mountWithShell(DataImportView, '/settings/import')
    await flushPromises()
    const input = wrapper.get('[data-testid=file-input]')
    const cases: [number, string | null][] = [
      [1_000_000_000, 'Import file is too large: 1000.0 MB (the limit is 50 MB)'],
      [50_000_001, 'Import file is too large: 50.1 MB (the limit is 50 MB)'],
      [50_000_000, null],
    ]
    for (const [size, refusal] of cases) {
      const file = new File(['Name\nAcme\n'], 'big.csv')
      Object.defineProperty(file, 'size', { value: size })
      const read = vi.spyOn(file, 'arrayBuffer')
      Object.defineProperty(input.element, 'files', { value: [file], configurable: true })
      await input.trigger('change')
      await flushPromises()
      if (refusal) {
        expect(read).not.toHaveBeenCalled()
        expect(wrapper.get('[role=alert]').text()).toBe(refusal)
      } else {
        expect(read).toHaveBeenCalled()
        expect(wrapper.find('[role=alert]').exists()).toBe(false)
      }
    }
    expect(backend.calls('parse_import_file')).toHaveLength(1)
  })

  it('shows the rows saved without a value they could not read beside the refused ones', async () => {
    fakeBackend({
      get_import_entity_types: [{ id: 'customers', label: 'Customers' }],
      get_import_templates: [],
      parse_import_file: {
        headers: ['Company Name', 'Terms'],
        rows: [['Red Fern Inc', '2 weeks']],
        total_rows: 1,
        suggested_entity: 'customers',
        suggested_source: null,
        suggested_mappings: [
          { source_index: 0, source_header: 'Company Name', target_field: 'company_name' },
          { source_index: 1, source_header: 'Terms', target_field: 'payment_terms' },
        ],
      },
      get_import_target_fields: [
        { key: 'company_name', label: 'Company Name', required: true },
        { key: 'payment_terms', label: 'Payment Terms (days)', required: false },
      ],
      execute_import: {
        entity_type: 'customers',
        total_rows: 1,
        imported: 1,
        skipped: 0,
        errors: [],
        warnings: [{ row: 2, message: "Column 'Terms': '2 weeks' could not be read as Payment Terms (days); imported without it" }],
      },
    })
    const { wrapper } = await mountWithShell(DataImportView, '/settings/import')
    await flushPromises()
    const input = wrapper.get('[data-testid=file-input]')
    Object.defineProperty(input.element, 'files', { value: [new File(['x'], 'terms.csv')], configurable: true })
    await input.trigger('change')
    await flushPromises()
    const click = async (text: string) => {
      await wrapper
        .findAll('button')
        .find((b) => b.text() === text)!
        .trigger('click')
      await flushPromises()
    }
    await click('Next: Map Columns')
    await click('Next: Preview')
    await click('Import 1 Rows')
    expect(wrapper.get('[data-testid=imported]').text()).toBe('1')
    expect(wrapper.text()).toContain('Imported with warnings (1)')
    expect(wrapper.get('[data-testid=import-warning]').text()).toBe(
      "Row 2: Column 'Terms': '2 weeks' could not be read as Payment Terms (days); imported without it",
    )
    expect(wrapper.find('[data-testid=import-error]').exists()).toBe(false)
  })
  it('shows the rows done of the rows read between the parts, and the count at the end', async () => {
    const answers: (() => void)[] = []
    fakeBackend({
      get_import_entity_types: [{ id: 'customers', label: 'Customers' }],
      get_import_templates: [],
      parse_import_file: {
        headers: ['Company Name'],
        rows: [['Acme']],
        total_rows: 250,
        suggested_entity: 'customers',
        suggested_source: null,
        suggested_mappings: [{ source_index: 0, source_header: 'Company Name', target_field: 'company_name' }],
      },
      get_import_target_fields: [{ key: 'company_name', label: 'Company Name', required: true }],
      execute_import: ({ fromRow, rowCount }) =>
        new Promise((done) =>
          answers.push(() => {
            const rows = Math.min(Number(rowCount), 250 - Number(fromRow))
            done({ entity_type: 'customers', total_rows: 250, imported: rows, skipped: 0, errors: [], warnings: [] })
          }),
        ),
    })
    const { wrapper } = await mountWithShell(DataImportView, '/settings/import')
    await flushPromises()
    const input = wrapper.get('[data-testid=file-input]')
    Object.defineProperty(input.element, 'files', { value: [new File(['x'], 'many.csv')], configurable: true })
    await input.trigger('change')
    await flushPromises()
    for (const text of ['Next: Map Columns', 'Next: Preview', 'Import 250 Rows']) {
      await wrapper
        .findAll('button')
        .find((b) => b.text() === text)!
        .trigger('click')
      await flushPromises()
    }
    expect(wrapper.get('[data-testid=import-progress]').text()).toBe('Importing\u2026 0 of 250 rows')
    answers[0]()
    await flushPromises()
    expect(wrapper.get('[data-testid=import-progress]').text()).toBe('Importing\u2026 200 of 250 rows')
    answers[1]()
    await flushPromises()
    expect(answers).toHaveLength(2)
    expect(wrapper.find('[data-testid=import-progress]').exists()).toBe(false)
    expect(wrapper.get('[data-testid=imported]').text()).toBe('250')
  })
})
