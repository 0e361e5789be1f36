/*
 * The receipt inbox's rules that need no screen: figures over the loaded
 * rows, labels, the filter the page sends, the checks on dropped files, how
 * a scan fills the form, and the record a save sends.
 */
import type { Receipt, ReceiptFilterInput, ReceiptListItem, ReceiptScanResult } from '@/generated/records'
import { sumAmounts } from '@/services/decimal'

export const MAX_DROP_BYTES = 10 * 1024 * 1024

export const RECEIPT_STATUSES = ['pending', 'reviewed', 'processed', 'discarded'] as const

export const PICK_FILTERS = [{ name: 'Receipts', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'pdf'] }]

export const OCR_MISSING =
  'OCR is not available. Please install Tesseract OCR on your system.\n\n' +
  'Linux: sudo apt install tesseract-ocr\n' +
  'macOS: brew install tesseract\n' +
  'Windows: Download from https://github.com/UB-Mannheim/tesseract/wiki'

export interface ReceiptFigures {
  pending: number
  reviewed: number
  processed: number
  totalValue: number
}

export function receiptFigures(rows: readonly ReceiptListItem[]): ReceiptFigures {
  const count = (s: string) => rows.filter((r) => r.status === s).length
  return {
    pending: count('pending'),
    reviewed: count('reviewed'),
    processed: count('processed'),
    totalValue: sumAmounts(rows.map((r) => r.amount)),
  }
}

export interface ReceiptFilterForm {
  status: string
  vendorName: string
  dateFrom: string
  dateTo: string
}

/** An empty field is left out of the filter. */
export function receiptFilter(form: ReceiptFilterForm): ReceiptFilterInput {
  const f: ReceiptFilterInput = {}
  if (form.status) f.status = form.status
  if (form.vendorName) f.vendor_name = form.vendorName
  if (form.dateFrom) f.date_from = form.dateFrom
  if (form.dateTo) f.date_to = form.dateTo
  return f
}

export function statusLabel(status: string): string {
  return status ? status.charAt(0).toUpperCase() + status.slice(1) : status
}

export function statusTone(status: string): string {
  return ({ pending: 'yellow', reviewed: 'blue', processed: 'green' } as Record<string, string>)[status] ?? 'grey'
}

export function receiptFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`
}

export function kindLabel(mime: string | null): string {
  if (mime?.includes('pdf')) return 'PDF'
  if (mime?.includes('image')) return 'Image'
  return 'File'
}

export function isImage(mime: string | null): boolean {
  return !!mime && mime.startsWith('image/')
}

/** The name after the last "/" or "\" of a picked path (the whole path when that is empty). */
export function pickedName(path: string): string {
  const name = path.split(/[/\\]/).pop() ?? ''
  return name === '' ? path : name
}

/** Why a dropped file is refused, or null when it may join the queue. */
export function dropRefusal(file: { name: string; size: number; type: string }): string | null {
  if (file.size > MAX_DROP_BYTES) return `File ${file.name} is too large (max 10MB)`
  if (!file.type.startsWith('image/') && file.type !== 'application/pdf') return `File ${file.name} is not a supported format`
  return null
}

export interface ReceiptForm {
  vendor_name: string
  amount: number | ''
  receipt_date: string
  category: string
  notes: string
}

export function formFromRow(row: ReceiptListItem): ReceiptForm {
  return {
    vendor_name: row.vendor_name ?? '',
    amount: row.amount ?? '',
    receipt_date: row.receipt_date ?? '',
    category: '',
    notes: '',
  }
}

const emptyAmount = (a: number | '') => a === '' || a === 0

/** A scan fills only the fields still empty (an amount of 0 counts as empty). */
export function fillFromScan(form: ReceiptForm, scan: ReceiptScanResult): ReceiptForm {
  return {
    ...form,
    vendor_name: form.vendor_name === '' && scan.vendor_name ? scan.vendor_name : form.vendor_name,
    amount: emptyAmount(form.amount) && scan.amount !== null ? scan.amount : form.amount,
    receipt_date: form.receipt_date === '' && scan.date ? scan.date : form.receipt_date,
  }
}

/** The stored record with the form's fields; a pending receipt becomes reviewed. */
export function savedReceipt(record: Receipt, form: ReceiptForm): Receipt {
  const text = (v: string) => (v === '' ? null : v)
  return {
    ...record,
    vendor_name: text(form.vendor_name),
    amount: emptyAmount(form.amount) ? null : (form.amount as number),
    receipt_date: text(form.receipt_date),
    category: text(form.category),
    notes: text(form.notes),
    status: record.status === 'pending' ? 'reviewed' : record.status,
  }
}

export function canCreateBill(form: ReceiptForm): boolean {
  return form.vendor_name !== '' && !emptyAmount(form.amount)
}

/** The bill form's query for a bill started from this receipt. */
export function billQuery(id: number, form: ReceiptForm): Record<string, string> {
  const q: Record<string, string> = { receipt_id: String(id), vendor_name: form.vendor_name }
  if (form.amount !== '') q.amount = String(form.amount)
  q.date = form.receipt_date
  return q
}

/** A file's bytes as the commands take them: one number per byte. */
export async function fileBytes(file: Blob): Promise<number[]> {
  return Array.from(new Uint8Array(await file.arrayBuffer()))
}

/** An object address for bytes the back end sent. */
export function bytesUrl(data: number[], type: string): string {
  return URL.createObjectURL(new Blob([new Uint8Array(data)], { type }))
}
