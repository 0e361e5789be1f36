import type { ColumnMapping, ImportResult, ImportTargetField, ImportTemplate, ParsedImportFile } from '@/generated/records'
import { errorText } from '@/services/errors'

/** The source programs, in the screen's order; the labels equal the presets' `vendor_name`. */
export const sourceChoices: readonly { id: string; label: string }[] = [
  { id: 'quickbooks', label: 'QuickBooks' },
  { id: 'freshbooks', label: 'FreshBooks' },
  { id: 'wave', label: 'Wave' },
  { id: 'sage', label: 'Sage' },
  { id: 'zoho', label: 'Zoho Books' },
  { id: 'other', label: 'Other / Generic' },
]

export const OTHER_SOURCE = 'other'
export const PREVIEW_ROWS = 20

/** Column position to target field key; "" stands for skip. */
export type ColumnChoices = Record<number, string>

/** The largest import file the back end reads, in bytes. */
export const IMPORT_FILE_LIMIT = 50_000_000

/**
 * The back end's own refusal of a file past the import limit, worded as it
 * words it (tenths of a megabyte rounded up), or null for a file within it:
 * a file that large is refused before it is read, not after.
 */
export function importFileRefusal(size: number): string | null {
  if (size <= IMPORT_FILE_LIMIT) return null
  const tenths = Math.ceil(size / 100_000)
  return `Import file is too large: ${Math.floor(tenths / 10)}.${tenths % 10} MB (the limit is ${IMPORT_FILE_LIMIT / 1_000_000} MB)`
}

/**
 * The text of a file as the user's program wrote it: valid UTF-8 as UTF-8
 * (its byte-order mark dropped), a UTF-16 mark as UTF-16, and anything else
 * as Windows-1252, the usual code page of older exports.
 */
export function decodeFileText(bytes: Uint8Array): string {
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes)
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes)
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes)
  } catch {
    return decodeWindows1252(bytes)
  }
}

// 0x80 to 0x9F of Windows-1252; the five bytes it leaves undefined keep
// their own code points, as browsers read them. Decoded here rather than by
// TextDecoder, which some runtimes give Latin-1 under this name.
const WINDOWS_1252_HIGH =
  '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178'

function decodeWindows1252(bytes: Uint8Array): string {
  let out = ''
  for (const b of bytes) out += b >= 0x80 && b < 0xa0 ? WINDOWS_1252_HIGH[b - 0x80] : String.fromCharCode(b)
  return out
}

/** The source button whose label equals the detected program ignoring case. */
export function sourceForDetected(detected: string | null): string | undefined {
  if (!detected) return undefined
  return sourceChoices.find((s) => s.label.toLowerCase() === detected.toLowerCase())?.id
}

/**
 * The mapping a new entity starts from: the back end's suggestions when
 * they were made for this entity; else the chosen program's preset matched
 * against the headers; else, when that found nothing, the suggestions
 * whatever they were made for. The opening balance is never mapped.
 */
export function startingMapping(
  parsed: ParsedImportFile,
  entity: string,
  sourceId: string,
  presets: readonly ImportTemplate[],
): ColumnChoices {
  const mapping: ColumnChoices = {}
  const takeSuggestions = () => {
    for (const m of parsed.suggested_mappings) mapping[m.source_index] = m.target_field
  }
  if (parsed.suggested_mappings.length > 0 && parsed.suggested_entity === entity) {
    takeSuggestions()
  } else {
    const label = sourceChoices.find((s) => s.id === sourceId)?.label
    if (sourceId !== OTHER_SOURCE) {
      const preset = presets.find((p) => p.vendor_name === label && p.entity_type === entity)
      if (preset) {
        const headers = parsed.headers.map((h) => h.toLowerCase().trim())
        for (const hm of preset.header_mappings) {
          const at = headers.indexOf(hm.source_header.toLowerCase())
          if (at >= 0) mapping[at] = hm.target_field
        }
      }
    }
    if (Object.keys(mapping).length === 0 && parsed.suggested_mappings.length > 0) takeSuggestions()
  }
  for (const [at, key] of Object.entries(mapping)) if (key === 'opening_balance') delete mapping[Number(at)]
  return mapping
}

/** The labels of required fields that no column feeds. */
export function missingRequired(fields: readonly ImportTargetField[], mapping: ColumnChoices): string[] {
  const used = new Set(Object.values(mapping))
  return fields.filter((f) => f.required && !used.has(f.key)).map((f) => f.label)
}

/** A column's non-empty cells of the first three preview rows, or a dash. */
export function sampleOf(rows: readonly string[][], column: number): string {
  const cells = rows
    .slice(0, 3)
    .map((r) => r[column] ?? '')
    .filter((c) => c !== '')
  return cells.length > 0 ? cells.join(' | ') : '—'
}

/** The fields some column feeds, in the order of the fields, each with the column furthest right. */
export function previewColumns(
  fields: readonly ImportTargetField[],
  mapping: ColumnChoices,
): { key: string; label: string; column: number }[] {
  const columnOf = new Map<string, number>()
  for (const [at, key] of Object.entries(mapping)) {
    if (key === '') continue
    const column = Number(at)
    if ((columnOf.get(key) ?? -1) < column) columnOf.set(key, column)
  }
  return fields.filter((f) => columnOf.has(f.key)).map((f) => ({ key: f.key, label: f.label, column: columnOf.get(f.key)! }))
}

/** One mapping per column that is not skipped, in column order. */
export function mappingsToSend(headers: readonly string[], mapping: ColumnChoices): ColumnMapping[] {
  return Object.entries(mapping)
    .map(([at, key]) => ({ at: Number(at), key }))
    .filter((m) => m.key !== '')
    .sort((a, b) => a.at - b.at)
    .map((m) => ({ source_index: m.at, source_header: headers[m.at] ?? '', target_field: m.key }))
}

/** The rows (for invoices and bills, documents) one import call takes. */
export const IMPORT_PART_ROWS = 200
/**
 * The most calls one import makes: each call reads the whole file again,
 * so a long file's parts grow with it instead of their count.
 */
export const IMPORT_MAX_PARTS = 20

/** What the import screen shows while it runs. */
export function importProgress(done: number, total: number): string {
  return `Importing\u2026 ${done} of ${total} rows`
}

/**
 * A file imported in parts of IMPORT_PART_ROWS (larger for a file of more
 * than IMPORT_MAX_PARTS such parts), one call after the other,
 * telling `progress` how many are done of how many there are after each.
 * The back end reads the whole file each time, so every answer holds the
 * whole file's count and row numbers; the parts' counts, errors and
 * warnings add up. A refused part ends the run: what earlier parts saved
 * stays counted, and the refusal is told as an error of row 0. Once
 * `stopRequested` says so, no further part is sent: the part being
 * written ends first, as each part is saved on its own.
 */
export async function importInParts(
  entityType: string,
  run: (fromRow: number, rowCount: number) => Promise<ImportResult>,
  progress: (done: number, total: number) => void,
  stopRequested: () => boolean = () => false,
): Promise<ImportResult> {
  const sum: ImportResult = { entity_type: entityType, total_rows: 0, imported: 0, skipped: 0, errors: [], warnings: [] }
  let from = 0
  let size = IMPORT_PART_ROWS
  do {
    let part: ImportResult
    try {
      part = await run(from, size)
    } catch (err) {
      sum.errors.push({ row: 0, message: errorText(err) })
      return sum
    }
    sum.total_rows = part.total_rows
    sum.imported += part.imported
    sum.skipped += part.skipped
    sum.errors.push(...part.errors)
    sum.warnings.push(...part.warnings)
    from = Math.min(from + size, part.total_rows)
    progress(from, part.total_rows)
    size = Math.max(IMPORT_PART_ROWS, Math.ceil(part.total_rows / IMPORT_MAX_PARTS))
  } while (from < sum.total_rows && !stopRequested())
  return sum
}

/** What the import screen says of an import stopped before the file's end. */
export function importStopped(done: number, total: number, imported: number): string {
  return (
    `Import stopped after ${done} of ${total} rows: ${imported} imported. ` +
    'Importing the same file again skips the rows already imported.'
  )
}
