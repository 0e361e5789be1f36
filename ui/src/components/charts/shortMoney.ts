/** The charts' short money form: $1.5M, $2.3K, $950. */
export function shortMoney(amount: number, size: number = amount): string {
  if (size >= 1_000_000) return `$${(amount / 1_000_000).toFixed(1)}M`
  if (size >= 1_000) return `$${(amount / 1_000).toFixed(1)}K`
  return `$${Math.round(amount)}`
}

export interface Bar {
  label: string
  value: number
  color?: string
}

export interface BarShape {
  x: number
  y: number
  width: number
  height: number
  color: string
  label: string
  text: string
}

/** Bars in a 400 by 200 view box over a base line at y = 160. */
export function barShapes(bars: Bar[], height: number): BarShape[] {
  const w = Math.min(60, Math.max(20, 300 / Math.max(1, bars.length)))
  const m = Math.max(1, ...bars.map((b) => Math.abs(b.value)))
  return bars.map((b, i) => {
    const h = (Math.abs(b.value) / m) * (height - 40)
    return {
      x: 50 + i * (w + 10),
      y: 160 - h,
      width: w,
      height: h,
      color: b.color ?? (b.value >= 0 ? '#10b981' : '#ef4444'),
      label: b.label,
      text: shortMoney(b.value, Math.abs(b.value)),
    }
  })
}
