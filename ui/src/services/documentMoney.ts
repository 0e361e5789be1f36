/**
 * The one rule of an invoice's or an estimate's money, as the back end
 * computes it on every save (`compute_document_totals`): the editor, the
 * recurring form and the saved document show the same figures. Worked in
 * whole cents, each computed amount rounded once, halves away from zero.
 * The same table of cases runs through both
 * (tests/fixtures/documents/document_money_cases.json).
 */

/** What the rule reads of a line. */
export interface MoneyLine {
  quantity: number
  unit_price: number
  discount_percent: number
  tax_amount: number
  tax_rate_id?: number | null
}

/**
 * The rates the lines may name: a percentage by id, and the default one.
 * `exempt`: the customer is tax exempt, so a line naming no rate is taxed
 * at nothing whatever tax it holds.
 */
export interface LineRates {
  rateOf: (id: number) => number | undefined
  defaultRate?: number
  exempt?: boolean
}

export interface DocumentMoney {
  /** Each line's amount before tax (quantity × price less its discount), its tax and its total. */
  lines: { net: number; tax_amount: number; line_total: number }[]
  subtotal: number
  discount_amount: number
  tax_amount: number
  total: number
  /** Each line's share of the discounted amount, and the tax it owes. */
  taxable_shares: number[]
  tax_shares: number[]
}

/** An amount to the cent as the back end rounds it: to millionths first, then halves away from zero. */
export function toCents(units: number): number {
  if (!Number.isFinite(units)) return 0
  const micros = Math.round(Math.abs(units) * 1e6)
  const cents = Math.floor((micros + 5000) / 10000)
  return units < 0 ? -cents : cents
}

const units = (cents: number) => cents / 100

/** The tax at a percentage of a net in cents, in cents. */
export function taxCentsAt(netCents: number, ratePercent: number): number {
  return toCents(units(netCents) * (ratePercent / 100))
}

/** A line's net in cents: quantity times price less its discount, rounded once. */
export function lineNetCents(l: Pick<MoneyLine, 'quantity' | 'unit_price' | 'discount_percent'>): number {
  const gross = (Number(l.quantity) || 0) * (Number(l.unit_price) || 0)
  return toCents(((Number(l.discount_percent) || 0) / -100) * gross + gross)
}

/**
 * The document's money. The discount comes off the subtotal, rounded once;
 * each line's share of what is left is its net scaled, the last line taking
 * the remainder. A line naming a rate is taxed at it on its share, rounded
 * alone, with a discount or without; a tax typed on a line naming none
 * stands as typed. Each line keeps its tax after its share of the discount,
 * so the lines' taxes add up to the document's. `netOf` gives a line's net
 * in cents where it is priced on something else than it shows (a line
 * handed over from time).
 */
export function documentMoney(
  lines: MoneyLine[],
  discountPercent: number,
  rates: LineRates,
  netOf: (l: MoneyLine) => number = lineNetCents,
): DocumentMoney {
  const discount = Number(discountPercent) || 0
  const kept = 1.0 - discount / 100.0
  const nets = lines.map((l) => netOf(l))
  const subtotal = nets.reduce((s, n) => s + n, 0)
  const discountCents = toCents((discount / 100.0) * units(subtotal))
  const discounted = subtotal - discountCents
  let last = -1
  nets.forEach((n, i) => {
    if (n !== 0) last = i
  })
  let shared = 0
  const taxable = nets.map((n, i) => {
    const share = i === last ? discounted - shared : toCents(units(n) * kept)
    shared += share
    return share
  })
  const taxes = lines.map((l, i) => {
    const named = l.tax_rate_id != null ? rates.rateOf(l.tax_rate_id) : rates.exempt ? 0 : undefined
    return named !== undefined ? taxCentsAt(taxable[i], named) : toCents(Number(l.tax_amount) || 0)
  })
  const tax = taxes.reduce((s, t) => s + t, 0)
  return {
    lines: nets.map((n, i) => ({ net: units(n), tax_amount: units(taxes[i]), line_total: units(n + taxes[i]) })),
    subtotal: units(subtotal),
    discount_amount: units(discountCents),
    tax_amount: units(tax),
    total: units(discounted + tax),
    taxable_shares: taxable.map(units),
    tax_shares: taxes.map(units),
  }
}

/** The rates of a list of tax rates, the default the first active default one by name. */
export function ratesOf(list: { id?: number | null; rate: number; is_default?: boolean; is_active?: boolean; name?: string }[]): LineRates {
  const byId = new Map<number, number>()
  for (const r of list) if (r.id != null) byId.set(r.id, r.rate)
  const defaults = list.filter((r) => r.is_default && r.is_active !== false).sort((a, b) => ((a.name ?? '') < (b.name ?? '') ? -1 : 1))
  return { rateOf: (id) => byId.get(id), defaultRate: defaults[0]?.rate }
}
