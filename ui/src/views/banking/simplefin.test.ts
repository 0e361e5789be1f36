import { describe, expect, it } from 'vitest'
import type { SimplefinAccountMapping, SimplefinAccountSummary } from '@/generated/records'
import { formatCurrency } from '@/services/format'
import { bankAccountChoice, feedStamp, isFeedConnected, mappingToSave, syncOutcome } from './simplefin'

const feed: SimplefinAccountSummary = {
  id: 'ACT-1',
  name: 'Checking',
  org_name: 'First Bank',
  currency: 'EUR',
  balance: -1234.5,
  balance_date: '2026-01-02',
  is_mapped: false,
  mapped_bank_account_id: null,
  mapped_bank_account_name: null,
}

describe('the SimpleFIN setup screen', () => {
  it('is connected only while switched on with a URL stored', () => {
    expect(isFeedConnected({ is_active: true, access_url: 'configured' })).toBe(true)
    expect(isFeedConnected({ is_active: true, access_url: '' })).toBe(false)
    expect(isFeedConnected({ is_active: false, access_url: 'configured' })).toBe(false)
    expect(isFeedConnected(null)).toBe(false)
  })

  it('shows balances in dollars and stamps with their time', () => {
    expect(formatCurrency(-1234.5)).toBe('-$1,234.50')
    expect(formatCurrency(null)).toBe('$0.00')
    expect(feedStamp(null)).toBe('Never')
    expect(feedStamp('2026-01-02 15:04:05')).toMatch(/^Jan [23], 2026, \d{1,2}:\d{2}\s?[AP]M$/)
  })

  it('does not call a sync with errors complete', () => {
    expect(syncOutcome({ accounts_synced: 1, transactions_imported: 3, transactions_skipped: 2, errors: [] })).toEqual({
      ok: true,
      text: 'Sync complete: 3 transactions imported, 2 skipped.',
    })
    expect(syncOutcome({ accounts_synced: 0, transactions_imported: 0, transactions_skipped: 0, errors: ['SimpleFIN: broken'] })).toEqual({
      ok: false,
      text: 'Sync finished with errors: 0 transactions imported, 0 skipped.',
    })
  })

  it('offers a bank account by its institution, or else its type', () => {
    expect(bankAccountChoice({ name: 'Operating', institution_name: 'First Bank', account_type: 'checking' })).toBe(
      'Operating (First Bank)',
    )
    expect(bankAccountChoice({ name: 'Card', institution_name: null, account_type: 'credit_card' })).toBe('Card (Credit Card)')
  })

  it('updates a loaded mapping, switched on again, and creates the others', () => {
    const existing: SimplefinAccountMapping = {
      id: 4,
      simplefin_account_id: 'ACT-1',
      bank_account_id: 1,
      simplefin_account_name: 'Checking',
      simplefin_org_name: 'First Bank',
      simplefin_currency: 'EUR',
      is_active: false,
      last_synced_at: null,
      created_at: null,
      updated_at: null,
      bank_account_name: 'Old',
    }
    const update = mappingToSave(feed, 2, existing)
    expect(update.command).toBe('update_simplefin_mapping')
    expect(update.mapping).toMatchObject({ id: 4, bank_account_id: 2, is_active: true })
    expect(mappingToSave(feed, 2, undefined)).toEqual({
      command: 'create_simplefin_mapping',
      mapping: {
        simplefin_account_id: 'ACT-1',
        bank_account_id: 2,
        simplefin_account_name: 'Checking',
        simplefin_org_name: 'First Bank',
        simplefin_currency: 'EUR',
        is_active: true,
      },
    })
  })
})
