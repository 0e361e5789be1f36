import { computed, type WritableComputedRef } from 'vue'
import { shiftDecimal } from './decimal'

/*
 * Rates: the back end keeps a fraction (0.0499), the screens show and take
 * percent (4.99). The shift is done on the decimal digits, so 4.99 comes
 * back as 4.99 and not 4.990000000000001.
 */

/** The percent a stored fraction shows as: '' for no rate. */
export function fractionToPercent(fraction: number | null | undefined): number | '' {
  return fraction == null || !Number.isFinite(fraction) ? '' : shiftDecimal(fraction, 2)
}

/** The fraction to store for a typed percent: null for an emptied field. */
export function percentToFraction(percent: number | string | null | undefined): number | null {
  if (percent === '' || percent == null) return null
  const value = Number(percent)
  return Number.isFinite(value) ? shiftDecimal(value, -2) : null
}

/**
 * A percent field over a fraction in a record: `v-model.number` on it reads
 * and writes the record's fraction. An emptied field stores `empty`.
 */
export function percentModel(
  read: () => number | null | undefined,
  write: (fraction: number | null) => void,
  empty: number | null = null,
): WritableComputedRef<number | ''> {
  return computed({
    get: () => fractionToPercent(read()),
    set: (percent) => write(percentToFraction(percent) ?? empty),
  })
}
