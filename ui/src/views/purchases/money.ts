/** Text with its first letter in upper case: "partial" → "Partial". */
export function capitalized(text: string | null | undefined): string {
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : ''
}
