import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invoke } from '@/services/invoke'
import { createCallState } from './callState'
import { createEntityStore } from './entityStore'
import type {
  BankAccount,
  BankAccountInput,
  BankImportResult,
  BankTransaction,
  BankTransactionFilterInput,
  ParsedBankFile,
  ParsedTransaction,
  ReconciliationSummary,
  TransactionMatch,
} from '@/generated/records'

export type {
  BankAccount,
  BankAccountInput,
  BankImportResult,
  BankTransaction,
  ParsedBankFile,
  ParsedTransaction,
  ReconciliationSummary,
  TransactionMatch,
} from '@/generated/records'

/** Bank accounts: `remove` deactivates; the list holds the active ones by name. */
export const useBankAccountStore = defineStore('bankAccounts', () =>
  createEntityStore<BankAccount, BankAccount, BankAccountInput>()({
    list: 'get_bank_accounts',
    get: 'get_bank_account',
    create: 'create_bank_account',
    update: 'update_bank_account',
    remove: 'delete_bank_account',
    entityArg: 'account',
  }),
)

/** The state changes a transaction can be given; each answers null. */
export type TransactionAction = 'reconcile_bank_transaction' | 'unmatch_bank_transaction' | 'exclude_bank_transaction'

/**
 * One bank account's transactions, its reconciliation summary, and the
 * import and reconciliation calls. Lists keep what they showed when a read
 * fails; the other calls pass their failure on to the screen.
 */
export const useBankTransactionStore = defineStore('bankTransactions', () => {
  const { loading, error, action, read } = createCallState()
  const items = ref<BankTransaction[]>([])
  const summary = ref<ReconciliationSummary | null>(null)

  async function fetchItems(filter: BankTransactionFilterInput): Promise<void> {
    await read(async () => {
      items.value = await invoke<BankTransaction[]>('get_bank_transactions', { filter })
    })
  }

  function fetchSummary(bankAccountId: number): Promise<ReconciliationSummary> {
    return action(
      async () => {
        summary.value = await invoke<ReconciliationSummary>('get_reconciliation_summary', { bankAccountId })
        return summary.value
      },
      { loading: false },
    )
  }

  const parseFile = (content: string, filename: string) => action(() => invoke<ParsedBankFile>('parse_bank_file', { content, filename }))

  const importRows = (bankAccountId: number, transactions: ParsedTransaction[]) =>
    action(() => invoke<BankImportResult>('import_bank_transactions', { bankAccountId, transactions }))

  const findMatches = (transactionId: number) =>
    action(() => invoke<TransactionMatch[]>('find_transaction_matches', { transactionId }), { loading: false })

  const match = (transactionId: number, journalEntryId: number) =>
    action(() => invoke<null>('match_bank_transaction', { transactionId, journalEntryId }), { loading: false })

  const change = (command: TransactionAction, transactionId: number) =>
    action(() => invoke<null>(command, { transactionId }), { loading: false })

  return { items, summary, loading, error, fetchItems, fetchSummary, parseFile, importRows, findMatches, match, change }
})
