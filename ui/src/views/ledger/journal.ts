import type { Account, JournalEntryFilterInput, JournalEntryInput, JournalEntryLine } from '@/generated/records'
import { sameMoney, sumAmounts } from '@/services/decimal'

const SOURCE_LABELS: Record<string, string> = {
  invoice: 'Invoice',
  payment: 'Payment',
  payroll: 'Payroll',
  adjustment: 'Adjustment',
}

/** The source badge: known sources by name, others as stored, none as "Manual". */
export function sourceLabel(source: string | null | undefined): string {
  if (!source) return 'Manual'
  return SOURCE_LABELS[source] ?? source
}

export function entryTotals(lines: readonly Pick<JournalEntryLine, 'debit_amount' | 'credit_amount'>[]) {
  let debits = 0
  let credits = 0
  for (const l of lines) {
    debits += l.debit_amount || 0
    credits += l.credit_amount || 0
  }
  return { debits, credits }
}

export interface ListFilterForm {
  dateFrom: string
  dateTo: string
  status: '' | 'posted' | 'draft'
}

/** Only the bounds the user set: a cleared field sets none. */
export function listFilter(form: ListFilterForm): JournalEntryFilterInput {
  const filter: JournalEntryFilterInput = {}
  if (form.dateFrom) filter.date_from = form.dateFrom
  if (form.dateTo) filter.date_to = form.dateTo
  if (form.status) filter.is_posted = form.status === 'posted'
  return filter
}

/** One line of the form; amounts are what the money inputs hold. */
export interface FormLine {
  account_id: number | ''
  description: string
  debit: number | ''
  credit: number | ''
}

export function emptyLine(): FormLine {
  return { account_id: '', description: '', debit: '', credit: '' }
}

const amount = (v: number | '') => (typeof v === 'number' && Number.isFinite(v) ? v : 0)

export function formTotals(lines: readonly FormLine[]) {
  return { debits: sumAmounts(lines.map((l) => amount(l.debit))), credits: sumAmounts(lines.map((l) => amount(l.credit))) }
}

/** In balance when debits equal credits exactly, in cents, and there is something to post. */
export function isInBalance(lines: readonly FormLine[]): boolean {
  const { debits, credits } = formTotals(lines)
  return sameMoney(debits, credits) && debits > 0
}

/** Why the entry cannot be posted yet, in the words the disabled button shows; null when it can. */
export function saveBlocker(entryDate: string, lines: readonly FormLine[]): string | null {
  if (entryDate === '') return 'Enter the entry date'
  if (lines.some((l) => l.account_id === '')) return 'Choose an account for every line'
  if (lines.some((l) => amount(l.debit) === 0 && amount(l.credit) === 0)) return 'Enter an amount on every line'
  if (!isInBalance(lines)) return 'Debits and credits must be equal'
  return null
}

/** A hand-made entry's number: "JE-" and the time in milliseconds in base 36. */
export function manualEntryNumber(now: number = Date.now()): string {
  return 'JE-' + now.toString(36).toUpperCase()
}

export function entryRecord(entryDate: string, description: string, lines: readonly FormLine[], number: string): JournalEntryInput {
  return {
    entry_number: number,
    entry_date: entryDate,
    description: description || null,
    source_type: null,
    source_id: null,
    is_posted: true,
    is_adjusting: false,
    is_closing: false,
    lines: lines.map((l, i) => ({
      account_id: Number(l.account_id),
      description: l.description || null,
      debit_amount: amount(l.debit),
      credit_amount: amount(l.credit),
      line_order: i,
    })),
  }
}

type Query = Record<string, unknown>

function queryText(query: Query, key: string): string {
  const v = query[key]
  const first = Array.isArray(v) ? v[0] : v
  return typeof first === 'string' ? first : ''
}

function queryNumber(query: Query, key: string): number | null {
  const text = queryText(query, key)
  if (text.trim() === '') return null
  const n = Number(text)
  return Number.isFinite(n) ? n : null
}

export interface Prefill {
  bankTransactionId: number | null
  entryDate: string | null
  description: string | null
  lines: FormLine[] | null
  /** The numbers of the lines' accounts (debit, credit), found once the chart is loaded. */
  accountNumbers: [string, string] | null
}

/**
 * The address of the journal-entry form filled for a payment recorded
 * elsewhere that posts nothing itself: its amount, debited to one account
 * and credited to another, both by number (2300 to 1010).
 */
export function postingFormLink(p: { date?: string; description: string; amount: number; debit: string; credit: string }) {
  const query: Record<string, string> = {
    description: p.description,
    amount: String(p.amount),
    debit_account: p.debit,
    credit_account: p.credit,
  }
  if (p.date) query.date = p.date
  return { path: '/ledger/journal-entries/new', query }
}

/** The account of each line, by number, once the chart is loaded; a number not on file leaves the line's choice empty. */
export function placeAccounts(
  lines: FormLine[],
  numbers: [string, string] | null,
  accounts: readonly Pick<Account, 'id' | 'account_number'>[],
) {
  if (!numbers) return
  numbers.forEach((number, i) => {
    const found = accounts.find((a) => a.account_number === number)
    if (found?.id != null && lines[i] && lines[i].account_id === '') lines[i].account_id = found.id
  })
}

/** What the bank reconciliation screen, or a screen whose payment posts nothing, hands the form in its address. */
export function prefillFromQuery(query: Query): Prefill {
  const description = queryText(query, 'description')
  const value = queryNumber(query, 'amount')
  const debitAccount = queryText(query, 'debit_account')
  const creditAccount = queryText(query, 'credit_account')
  let lines: FormLine[] | null = null
  let accountNumbers: [string, string] | null = null
  if (value !== null && value > 0 && (debitAccount || creditAccount)) {
    lines = [
      { account_id: '', description, debit: value, credit: '' },
      { account_id: '', description, debit: '', credit: value },
    ]
    accountNumbers = [debitAccount, creditAccount]
  } else if (value !== null && value > 0) {
    const account = queryNumber(query, 'account_id')
    const isDebit = queryText(query, 'is_debit') === 'true'
    lines = [
      { account_id: account ?? '', description, debit: isDebit ? value : '', credit: isDebit ? '' : value },
      { account_id: '', description, debit: isDebit ? '' : value, credit: isDebit ? value : '' },
    ]
  }
  return {
    bankTransactionId: queryNumber(query, 'bank_transaction_id'),
    entryDate: queryText(query, 'date') || null,
    description: description || null,
    lines,
    accountNumbers,
  }
}
