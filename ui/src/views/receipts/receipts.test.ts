import { describe, expect, it } from 'vitest'
import type { Receipt, ReceiptListItem } from '@/generated/records'
import { attachmentSize } from '@/components/attachmentSize'
import {
  billQuery,
  canCreateBill,
  dropRefusal,
  fillFromScan,
  kindLabel,
  pickedName,
  receiptFigures,
  receiptFileSize,
  receiptFilter,
  savedReceipt,
  statusLabel,
  statusTone,
  type ReceiptForm,
} from './receipts'

const row = (status: ReceiptListItem['status'], amount: number | null): ReceiptListItem => ({
  id: 1,
  original_name: 'a.png',
  file_size: 1,
  mime_type: 'image/png',
  status,
  vendor_name: null,
  amount,
  receipt_date: null,
  bill_id: null,
  created_at: '2024-01-01 00:00:00',
})
const form = (f: Partial<ReceiptForm> = {}): ReceiptForm => ({
  vendor_name: '',
  amount: '',
  receipt_date: '',
  category: '',
  notes: '',
  ...f,
})

describe('receipt inbox rules', () => {
  it('figures count the loaded rows and add their amounts to the cent', () => {
    expect(receiptFigures([])).toEqual({ pending: 0, reviewed: 0, processed: 0, totalValue: 0 })
    const rows = [row('pending', 0.1), row('pending', 0.2), row('reviewed', null), row('discarded', 5), row('processed', 1)]
    expect(receiptFigures(rows)).toEqual({ pending: 2, reviewed: 1, processed: 1, totalValue: 6.3 })
  })

  it('labels: status, tone, size, kind, picked name', () => {
    expect([statusLabel('pending'), statusTone('pending'), statusTone('reviewed'), statusTone('processed')]).toEqual([
      'Pending',
      'yellow',
      'blue',
      'green',
    ])
    expect([statusTone('discarded'), statusTone('odd')]).toEqual(['grey', 'grey'])
    expect([receiptFileSize(1023), receiptFileSize(1536), receiptFileSize(1048576)]).toEqual(['1023 B', '1.5 KB', '1.0 MB'])
    expect([attachmentSize(512), attachmentSize(1023), attachmentSize(1024), attachmentSize(1536)]).toEqual([
      '512 B',
      '1023 B',
      '1.0 KB',
      '1.5 KB',
    ])
    expect([attachmentSize(1048576), attachmentSize(1073741824 * 2.5)]).toEqual(['1.0 MB', '2.5 GB'])
    expect([kindLabel('application/pdf'), kindLabel('image/png'), kindLabel(null), kindLabel('text/plain')]).toEqual([
      'PDF',
      'Image',
      'File',
      'File',
    ])
    expect([pickedName('/home/u/a.png'), pickedName('C:\\scans\\b.pdf'), pickedName('dir/')]).toEqual(['a.png', 'b.pdf', 'dir/'])
  })

  it('filter leaves out the empty fields', () => {
    expect(receiptFilter({ status: '', vendorName: '', dateFrom: '', dateTo: '' })).toEqual({})
    expect(receiptFilter({ status: 'pending', vendorName: 'ac', dateFrom: '2024-01-01', dateTo: '' })).toEqual({
      status: 'pending',
      vendor_name: 'ac',
      date_from: '2024-01-01',
    })
  })

  it('dropped files: 10 MB passes, a byte more or another type is refused', () => {
    expect(dropRefusal({ name: 'a.png', size: 10485760, type: 'image/png' })).toBeNull()
    expect(dropRefusal({ name: 'a.pdf', size: 1, type: 'application/pdf' })).toBeNull()
    expect(dropRefusal({ name: 'a.png', size: 10485761, type: 'image/png' })).toBe('File a.png is too large (max 10MB)')
    expect(dropRefusal({ name: 'a.txt', size: 1, type: 'text/plain' })).toBe('File a.txt is not a supported format')
    expect(dropRefusal({ name: 'x', size: 1, type: '' })).toBe('File x is not a supported format')
  })

  it('a scan fills only what is still empty', () => {
    const scan = { raw_text: 'x', vendor_name: 'Acme', amount: 12.5, date: '2024-03-05', is_available: true }
    expect(fillFromScan(form(), scan)).toEqual(form({ vendor_name: 'Acme', amount: 12.5, receipt_date: '2024-03-05' }))
    expect(fillFromScan(form({ vendor_name: 'Mine', amount: 0 }), scan)).toEqual(
      form({ vendor_name: 'Mine', amount: 12.5, receipt_date: '2024-03-05' }),
    )
    expect(fillFromScan(form({ amount: 3 }), { ...scan, vendor_name: null, date: null })).toEqual(form({ amount: 3 }))
  })

  it('save: empty and zero become null, pending becomes reviewed, other statuses stay', () => {
    const record: Receipt = {
      id: 4,
      file_name: 'f',
      original_name: 'a.png',
      file_path: '/f',
      file_size: 1,
      mime_type: null,
      status: 'pending',
      vendor_name: 'Old',
      amount: 9,
      receipt_date: null,
      category: 'c',
      notes: 'n',
      bill_id: null,
      created_at: null,
      updated_at: null,
    }
    const saved = savedReceipt(record, form({ vendor_name: 'Acme', amount: 0, notes: 'lunch' }))
    expect(saved).toEqual({ ...record, vendor_name: 'Acme', amount: null, category: null, notes: 'lunch', status: 'reviewed' })
    expect(savedReceipt({ ...record, status: 'processed' }, form()).status).toBe('processed')
    expect([canCreateBill(form({ vendor_name: 'A', amount: 0 })), canCreateBill(form({ vendor_name: 'A', amount: 2 }))]).toEqual([
      false,
      true,
    ])
    expect(billQuery(4, form({ vendor_name: 'A', receipt_date: '2024-03-05' }))).toEqual({
      receipt_id: '4',
      vendor_name: 'A',
      date: '2024-03-05',
    })
    expect(billQuery(4, form({ vendor_name: 'A', amount: 12.5 })).amount).toBe('12.5')
  })
})
