import type {
  BankAccount,
  SimplefinAccountMapping,
  SimplefinAccountMappingInput,
  SimplefinAccountSummary,
  SimplefinConnection,
  SimplefinSyncResult,
} from '@/generated/records'
import { accountTypeLabel } from './banking'

/** The back end answers "configured" in place of the stored access URL. */
export function isFeedConnected(c: Pick<SimplefinConnection, 'is_active' | 'access_url'> | null | undefined): boolean {
  return c?.is_active === true && c.access_url === 'configured'
}

/** A stored UTC stamp ("YYYY-MM-DD HH:MM:SS") with its time; "Never" when absent. */
export function feedStamp(stamp: string | null | undefined): string {
  if (!stamp) return 'Never'
  const instant = new Date(stamp.replace(' ', 'T') + 'Z')
  if (Number.isNaN(instant.getTime())) return stamp
  return new Intl.DateTimeFormat('en-US', {
    year: 'numeric',
    month: 'short',
    day: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
  }).format(instant)
}

/**
 * What a finished sync says. A sync that stored all it was sent reads
 * "Sync complete"; one with errors (the service's own come first) must not
 * look clean, so it is told as an error.
 */
export function syncOutcome(r: SimplefinSyncResult): { ok: boolean; text: string } {
  const counts = `${r.transactions_imported} transactions imported, ${r.transactions_skipped} skipped.`
  if (r.errors.length === 0) return { ok: true, text: `Sync complete: ${counts}` }
  return { ok: false, text: `Sync finished with errors: ${counts}` }
}

/** A bank account as the mapping dialog offers it. */
export function bankAccountChoice(a: Pick<BankAccount, 'name' | 'institution_name' | 'account_type'>): string {
  return `${a.name} (${a.institution_name || accountTypeLabel(a.account_type)})`
}

/**
 * The save of a mapping: the loaded one re-pointed and switched on again, or
 * a new one for the feed account.
 */
export function mappingToSave(
  feed: SimplefinAccountSummary,
  bankAccountId: number,
  existing: SimplefinAccountMapping | undefined,
): { command: 'update_simplefin_mapping' | 'create_simplefin_mapping'; mapping: SimplefinAccountMappingInput } {
  if (existing) return { command: 'update_simplefin_mapping', mapping: { ...existing, bank_account_id: bankAccountId, is_active: true } }
  return {
    command: 'create_simplefin_mapping',
    mapping: {
      simplefin_account_id: feed.id,
      bank_account_id: bankAccountId,
      simplefin_account_name: feed.name,
      simplefin_org_name: feed.org_name,
      simplefin_currency: feed.currency,
      is_active: true,
    },
  }
}
