/**
 * A website as the user typed it, made an address a browser opens: a bare
 * domain ("ridgelinebikes.com") is taken as https, an address with its own
 * scheme stays as it is, and an empty field stays empty.
 */
export function webAddress(typed: string | null | undefined): string {
  const text = (typed ?? '').trim()
  if (!text) return ''
  return /^[a-z][a-z0-9+.-]*:\/\//i.test(text) ? text : `https://${text.replace(/^\/+/, '')}`
}
