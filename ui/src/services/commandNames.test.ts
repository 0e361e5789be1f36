import { describe, expect, it } from 'vitest'
import { registeredCommands } from '@/generated/commands'

// The type checker refuses an unknown name given to invoke() directly; names
// that travel as plain strings (store configurations, helpers) are caught here.
const sources = import.meta.glob(['/src/**/*.ts', '/src/**/*.vue', '!/src/**/*.test.ts'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>

const called = [
  /\binvoke(?:<[^>(]*>)?\(\s*['"]([a-z][a-z0-9_]*)['"]/g,
  /\b(?:list|get|create|update|remove|command)\s*:\s*['"]([a-z][a-z0-9]*_[a-z0-9_]*)['"]/g,
]

describe('command names', () => {
  it('every name the page calls is registered by the back end', () => {
    const known = new Set<string>(registeredCommands)
    const unknown: string[] = []
    let found = 0
    for (const [file, text] of Object.entries(sources)) {
      for (const pattern of called) {
        for (const m of text.matchAll(pattern)) {
          found++
          if (!known.has(m[1])) unknown.push(`${file}: ${m[1]}`)
        }
      }
    }
    expect(found).toBeGreaterThan(100)
    expect(unknown).toEqual([])
  })
})
