import type {
  BankAccount,
  BankAccountInput,
  BankAccountType,
  BankTransactionFilterInput,
  ParsedTransaction,
  ReconciliationStatus,
} from '@/generated/records'
import type { IconName } from '@/components/icons/icons'

/** The list's label of an account type; a text it does not know is shown as it is. */
/** What the account screens say of "Current Balance": whose figure it is, and what leaves it alone. */
export const CURRENT_BALANCE_NOTE =
  "The Current Balance is the bank's, as entered for the account or last reported by the bank feed, not the ledger's: importing a statement leaves it as it was, and payments are posted with journal entries."

export function accountTypeLabel(type: string): string {
  const labels: Record<string, string> = {
    checking: 'Checking',
    savings: 'Savings',
    credit_card: 'Credit Card',
    loan: 'Loan',
    investment: 'Investment',
    other: 'Other',
  }
  return labels[type] ?? type
}

/** The form's choices. */
export const accountTypeChoices: readonly { value: BankAccountType; label: string }[] = [
  { value: 'checking', label: 'Checking Account' },
  { value: 'savings', label: 'Savings Account' },
  { value: 'credit_card', label: 'Credit Card' },
  { value: 'loan', label: 'Loan' },
  { value: 'investment', label: 'Investment Account' },
  { value: 'other', label: 'Other' },
]

/** Credit cards share the checking icon; unknown types take the icon of other. */
export function accountTypeIcon(type: string): IconName {
  const icons: Record<string, IconName> = {
    checking: 'bank',
    credit_card: 'bank',
    savings: 'building',
    loan: 'file',
    investment: 'chart',
    other: 'book',
  }
  return icons[type] ?? 'book'
}

/** The form's state of a new account. */
export function emptyAccountForm(): BankAccountInput {
  return {
    name: '',
    institution_name: '',
    account_type: 'checking',
    account_number_last4: '',
    ledger_account_id: 0,
    current_balance: 0,
    is_active: true,
  }
}

const blankToNull = (v: string | null | undefined) => (v == null || v.trim() === '' ? null : v)

/**
 * The record the form sends: an institution or last-four field left empty
 * goes as null (none), which the back end accepts, rather than as an empty
 * text, which it refuses as blank.
 */
export function accountRecord(form: BankAccountInput | BankAccount): BankAccountInput {
  return {
    ...form,
    institution_name: blankToNull(form.institution_name),
    account_number_last4: blankToNull(form.account_number_last4),
  }
}

export interface TransactionFilterForm {
  dateFrom: string
  dateTo: string
  status: '' | ReconciliationStatus
  search: string
}

/** The list filter of one account; fields left empty filter nothing. */
export function transactionFilter(bankAccountId: number, form: Partial<TransactionFilterForm>): BankTransactionFilterInput {
  const filter: BankTransactionFilterInput = { bank_account_id: bankAccountId }
  if (form.dateFrom) filter.date_from = form.dateFrom
  if (form.dateTo) filter.date_to = form.dateTo
  if (form.status) filter.reconciliation_status = form.status
  if (form.search) filter.search = form.search
  return filter
}

/** The badge colour of a state; unknown texts are grey. */
export function statusTone(status: string): 'yellow' | 'blue' | 'green' | 'grey' {
  const tones: Record<string, 'yellow' | 'blue' | 'green' | 'grey'> = {
    unreconciled: 'yellow',
    matched: 'blue',
    reconciled: 'green',
    excluded: 'grey',
  }
  return tones[status] ?? 'grey'
}

/** The four states in the order the filters offer them. */
export const statusChoices: readonly { value: ReconciliationStatus; label: string }[] = [
  { value: 'unreconciled', label: 'Unreconciled' },
  { value: 'matched', label: 'Matched' },
  { value: 'reconciled', label: 'Reconciled' },
  { value: 'excluded', label: 'Excluded' },
]

export function statusLabel(status: string): string {
  return statusChoices.find((c) => c.value === status)?.label ?? status
}

/** A proposal's score as a whole percentage and its colour. */
export function matchScore(score: number): { text: string; tone: 'green' | 'yellow' | 'red' } {
  const tone = score >= 0.8 ? 'green' : score >= 0.5 ? 'yellow' : 'red'
  return { text: `${Math.round(score * 100)}% match`, tone }
}

/** Bank files the import takes, by the name's last extension. */
export function isBankFileName(name: string): boolean {
  const dot = name.lastIndexOf('.')
  if (dot < 0) return false
  return ['.ofx', '.qfx', '.csv'].includes(name.slice(dot).toLowerCase())
}

/** The picked rows, in file order. */
export function pickedRows(rows: readonly ParsedTransaction[], picked: ReadonlySet<number>): ParsedTransaction[] {
  return rows.filter((_, i) => picked.has(i))
}

/**
 * The journal-entry form's address for a bank transaction: it debits the
 * account's ledger account for money in and credits it for money out.
 */
export function journalEntryQuery(
  t: { id?: number | null; transaction_date: string; description: string; amount: number },
  ledgerAccountId: number,
): Record<string, string> {
  return {
    bank_transaction_id: String(t.id ?? ''),
    date: t.transaction_date,
    description: t.description,
    amount: String(Math.abs(t.amount)),
    account_id: String(ledgerAccountId),
    is_debit: t.amount > 0 ? 'true' : 'false',
  }
}

/** A stored UTC stamp ("YYYY-MM-DD HH:MM:SS") as the user's own calendar date: "Mar 5, 2024". */
export function stampDate(stamp: string | null | undefined): string {
  if (!stamp) return 'Never'
  const instant = new Date(stamp.replace(' ', 'T') + 'Z')
  if (Number.isNaN(instant.getTime())) return stamp
  // Made per call: the zone is the computer's at the time of showing.
  return new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' }).format(instant)
}
