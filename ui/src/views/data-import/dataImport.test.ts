import { describe, expect, it } from 'vitest'
import type { ImportResult, ImportTargetField, ImportTemplate, ParsedImportFile } from '@/generated/records'
import {
  decodeFileText,
  importInParts,
  importProgress,
  importStopped,
  mappingsToSend,
  missingRequired,
  previewColumns,
  sampleOf,
  sourceForDetected,
  startingMapping,
} from './dataImport'

const parse = (over: Partial<ParsedImportFile>): ParsedImportFile => ({
  headers: [],
  rows: [],
  total_rows: 0,
  suggested_entity: null,
  suggested_source: null,
  suggested_mappings: [],
  ...over,
})
const m = (source_index: number, target_field: string) => ({ source_index, source_header: '', target_field })
const presets: ImportTemplate[] = [
  { id: 'qb_vendors', vendor_name: 'QuickBooks', entity_type: 'vendors', header_mappings: [m(0, 'company_name')] },
  {
    id: 'qb_coa',
    vendor_name: 'QuickBooks',
    entity_type: 'chart_of_accounts',
    header_mappings: [
      { source_index: 0, source_header: 'Account', target_field: 'name' },
      { source_index: 1, source_header: 'Balance', target_field: 'opening_balance' },
    ],
  },
]
presets[0]!.header_mappings[0]!.source_header = 'Vendor'

describe('file text', () => {
  it('reads UTF-8 without its mark, UTF-16 by its mark and anything else as Windows-1252', () => {
    const utf8 = new TextEncoder().encode('\ufeffName\nCafé')
    expect(decodeFileText(utf8)).toBe('Name\nCafé')
    expect(decodeFileText(new Uint8Array([0x43, 0x61, 0x66, 0xe9]))).toBe('Café')
    expect(decodeFileText(new Uint8Array([0x80, 0x20, 0x93, 0x61, 0x94]))).toBe('€ “a”')
    expect(decodeFileText(new Uint8Array([0xff, 0xfe, 0x43, 0x00, 0xe9, 0x00]))).toBe('Cé')
    expect(decodeFileText(new Uint8Array([0xfe, 0xff, 0x00, 0x43, 0x00, 0xe9]))).toBe('Cé')
  })
})

describe('starting mapping', () => {
  const suggested = parse({
    headers: ['Vendor', 'Account', 'Balance'],
    suggested_entity: 'customers',
    suggested_mappings: [m(0, 'company_name'), m(2, 'notes')],
  })
  it('takes the suggestions made for the chosen entity', () => {
    expect(startingMapping(suggested, 'customers', 'other', presets)).toEqual({ 0: 'company_name', 2: 'notes' })
  })
  it("uses the chosen program's preset for another entity, and drops the opening balance", () => {
    expect(startingMapping(suggested, 'chart_of_accounts', 'quickbooks', presets)).toEqual({ 1: 'name' })
    expect(startingMapping(parse({ headers: [' VENDOR '] }), 'vendors', 'quickbooks', presets)).toEqual({ 0: 'company_name' })
  })
  it('falls back to the suggestions whatever they were made for', () => {
    expect(startingMapping(suggested, 'vendors', 'other', presets)).toEqual({ 0: 'company_name', 2: 'notes' })
    expect(startingMapping(parse({ headers: ['X'] }), 'vendors', 'quickbooks', presets)).toEqual({})
  })
})

describe('mapping and preview', () => {
  const fields: ImportTargetField[] = [
    { key: 'company_name', label: 'Company Name', required: true },
    { key: 'email', label: 'Email', required: false },
    { key: 'account_number', label: 'Account Number', required: true },
  ]
  it('names the required fields no column feeds', () => {
    expect(missingRequired(fields, { 0: 'email' })).toEqual(['Company Name', 'Account Number'])
    expect(missingRequired(fields, { 0: 'company_name', 3: 'account_number' })).toEqual([])
  })
  it('samples three rows and previews the rightmost column of a field', () => {
    const rows = [
      ['a', ''],
      ['', ''],
      ['c', ''],
      ['d', 'x'],
    ]
    expect(sampleOf(rows, 0)).toBe('a | c')
    expect(sampleOf(rows, 1)).toBe('—')
    expect(previewColumns(fields, { 2: 'email', 0: 'company_name', 1: 'email', 4: '' })).toEqual([
      { key: 'company_name', label: 'Company Name', column: 0 },
      { key: 'email', label: 'Email', column: 2 },
    ])
  })
  it('sends one mapping per chosen column in column order', () => {
    expect(mappingsToSend(['A', 'B'], { 5: 'notes', 1: 'email', 0: '' })).toEqual([
      { source_index: 1, source_header: 'B', target_field: 'email' },
      { source_index: 5, source_header: '', target_field: 'notes' },
    ])
  })
  it('selects the source button of a detected program', () => {
    expect(sourceForDetected('zoho books')).toBe('zoho')
    expect(sourceForDetected(null)).toBeUndefined()
  })
})

describe('an import in parts', () => {
  // 450 rows in parts of 200: 0-199, 200-399, 400-449.
  const part = (from: number, count: number): ImportResult => {
    const rows = Math.min(count, 450 - from)
    return {
      entity_type: 'customers',
      total_rows: 450,
      imported: rows - 1,
      skipped: 1,
      errors: [{ row: from + 2, message: 'Validation error: Customer name is required' }],
      warnings: from === 200 ? [{ row: 300, message: 'imported without it' }] : [],
    }
  }

  it('sends the parts one after the other, tells each step, and adds them up', async () => {
    const calls: [number, number][] = []
    const shown: string[] = []
    const sum = await importInParts(
      'customers',
      async (from, count) => {
        calls.push([from, count])
        return part(from, count)
      },
      (done, total) => shown.push(importProgress(done, total)),
    )
    expect(calls).toEqual([
      [0, 200],
      [200, 200],
      [400, 200],
    ])
    expect(shown).toEqual(['Importing\u2026 200 of 450 rows', 'Importing\u2026 400 of 450 rows', 'Importing\u2026 450 of 450 rows'])
    // Imported 199 + 199 + 49 = 447, skipped one a part.
    expect(sum).toMatchObject({ total_rows: 450, imported: 447, skipped: 3 })
    expect(sum.errors.map((e) => e.row)).toEqual([2, 202, 402])
    expect(sum.warnings).toEqual([{ row: 300, message: 'imported without it' }])
  })

  it('reads a long file in one short call and twenty long ones at most, the parts growing with it', async () => {
    const calls: [number, number][] = []
    const total = 100_000
    await importInParts(
      'customers',
      async (from, count) => {
        calls.push([from, count])
        const rows = Math.max(0, Math.min(count, total - from))
        return { entity_type: 'customers', total_rows: total, imported: rows, skipped: 0, errors: [], warnings: [] }
      },
      () => {},
    )
    // The first part of 200 tells the length; then parts of 100,000 / 20 = 5,000.
    expect(calls[0]).toEqual([0, 200])
    expect(calls[1]).toEqual([200, 5000])
    expect(calls.at(-1)).toEqual([95200, 5000])
    expect(calls).toHaveLength(21)
  })

  it('keeps what earlier parts saved when a part is refused, and a file without rows takes one call', async () => {
    const sum = await importInParts(
      'customers',
      async (from, count) => {
        if (from === 200) throw new Error('Validation error: The company file is locked')
        return part(from, count)
      },
      () => {},
    )
    expect(sum).toMatchObject({ total_rows: 450, imported: 199, skipped: 1 })
    expect(sum.errors.at(-1)).toEqual({ row: 0, message: 'Validation error: The company file is locked' })

    let calls = 0
    const empty = await importInParts(
      'customers',
      async () => {
        calls++
        return { entity_type: 'customers', total_rows: 0, imported: 0, skipped: 0, errors: [], warnings: [] }
      },
      () => {},
    )
    expect(calls).toBe(1)
    expect(empty.total_rows).toBe(0)
  })

  it('sends no part after a stop is asked for while one is written, and keeps what went in', async () => {
    let stop = false
    const calls: number[] = []
    let done = 0
    const sum = await importInParts(
      'customers',
      async (from, count) => {
        calls.push(from)
        // The stop comes while the second part is being written.
        if (from === 200) stop = true
        return part(from, count)
      },
      (rows) => (done = rows),
      () => stop,
    )
    expect(calls).toEqual([0, 200])
    expect(done).toBe(400)
    expect(sum).toMatchObject({ total_rows: 450, imported: 398, skipped: 2 })
    expect(importStopped(done, sum.total_rows, sum.imported)).toBe(
      'Import stopped after 400 of 450 rows: 398 imported. Importing the same file again skips the rows already imported.',
    )
  })
})
