/**
 * The checks the protection screens make before they call the back end:
 * the password screen checks the length first, the encryption screen
 * whether the two entries match first.
 */
export function passwordProblem(
  password: string,
  confirmation: string,
  minLength: number,
  tooShort: string,
  mismatch: string,
  lengthFirst: boolean,
): string | null {
  const short = password.length < minLength ? tooShort : null
  const differ = password !== confirmation ? mismatch : null
  return lengthFirst ? (short ?? differ) : (differ ?? short)
}

/** "journal_entries" as "Journal Entries". */
export function tableLabel(name: string): string {
  return name
    .split('_')
    .map((word) => (word ? word[0]!.toUpperCase() + word.slice(1) : word))
    .join(' ')
}

/** Today's date in UTC as YYYY-MM-DD, for default file names. */
export function utcDate(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10)
}
