/** The margin pill's colour, from the unrounded margin (39.96 is blue though shown as 40.0%). */
export function marginTone(pct: number): 'green' | 'blue' | 'yellow' | 'red' {
  if (pct >= 40) return 'green'
  if (pct >= 20) return 'blue'
  if (pct >= 10) return 'yellow'
  return 'red'
}
