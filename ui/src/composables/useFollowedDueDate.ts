import { ref, watch, type Ref } from 'vue'
import type { CompanySettings } from '@/generated/records'
import { addDays, isRealDate } from '@/services/dates'
import { reportFailure } from '@/services/failures'
import { invoke } from '@/services/invoke'

/** The company's terms before its settings are read, and when they hold none. */
export const DEFAULT_PAYMENT_TERMS = 30

/**
 * The due date of a document dated `date`: the party's payment terms in
 * days (0 is due on receipt), the company's when the party has none.
 */
export function dueDateAfter(date: string, partyTerms: number | null | undefined, companyTerms: number): string {
  const days = typeof partyTerms === 'number' && Number.isInteger(partyTerms) && partyTerms >= 0 ? partyTerms : companyTerms
  return addDays(date, days)
}

export interface FollowedDueDateOptions<P> {
  /** Whether the form makes a new document; a stored one keeps its due date. */
  isNew: () => boolean
  /** The document's own date ("YYYY-MM-DD"). */
  date: () => string
  /** The chosen customer's or vendor's id, 0 for none. */
  partyId: () => number
  /** Reads the party (`get_customer`, `get_vendor`). */
  loadParty: (id: number) => Promise<P>
  setDue: (due: string) => void
}

/**
 * A new invoice's or bill's due date follows its date and the party's
 * terms (the company's default when the party has none) until the user
 * sets the due date himself: a back-dated invoice is then due when its
 * terms say, not thirty days after the day it was typed in. `party` is the
 * chosen party as read, for what else a form takes from it.
 */
export function useFollowedDueDate<P extends { payment_terms?: number | null }>(options: FollowedDueDateOptions<P>) {
  const party = ref(null) as Ref<P | null>
  const companyTerms = ref(DEFAULT_PAYMENT_TERMS)
  const setByHand = ref(false)
  let asked = 0

  if (options.isNew())
    invoke<CompanySettings>('get_company_settings')
      .then((s) => (companyTerms.value = s.default_payment_terms ?? DEFAULT_PAYMENT_TERMS))
      .catch((err) => reportFailure('Failed to load company settings', err))

  watch(
    options.partyId,
    async (id) => {
      const ticket = ++asked
      if (!id) {
        party.value = null
        return
      }
      try {
        const read = await options.loadParty(id)
        if (ticket === asked) party.value = read
      } catch (err) {
        if (ticket === asked) party.value = null
        reportFailure('Failed to load payment terms', err)
      }
    },
    { immediate: true },
  )

  watch(
    [options.isNew, options.date, () => party.value?.payment_terms, companyTerms, setByHand],
    ([isNew, date, partyTerms, terms, byHand]) => {
      if (!isNew || byHand || !isRealDate(date)) return
      options.setDue(dueDateAfter(date, partyTerms, terms))
    },
    { immediate: true },
  )

  /** The user typed into the due date, or chose one: it stays as he leaves it. */
  function dueSetByHand() {
    setByHand.value = true
  }
  return { party, dueSetByHand }
}
