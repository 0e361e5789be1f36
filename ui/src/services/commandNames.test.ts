import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { registeredCommands } from '@/generated/commands'

// The type checker refuses an unknown name given to invoke() directly; names
// that travel as plain strings (store configurations, helpers) are caught here.
const srcDir = fileURLToPath(new URL('..', import.meta.url))

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) return name === 'generated' ? [] : sources(path)
    return /\.(ts|vue)$/.test(name) && !/\.test\.ts$/.test(name) ? [path] : []
  })
}

const called = [
  /\binvoke(?:<[^>(]*>)?\(\s*['"]([a-z][a-z0-9_]*)['"]/g,
  /\b(?:list|get|create|update|remove|command)\s*:\s*['"]([a-z][a-z0-9]*_[a-z0-9_]*)['"]/g,
]

describe('command names', () => {
  it('every name the page calls is registered by the back end', () => {
    const known = new Set<string>(registeredCommands)
    const unknown: string[] = []
    let found = 0
    for (const file of sources(srcDir)) {
      const text = readFileSync(file, 'utf8')
      for (const pattern of called) {
        for (const m of text.matchAll(pattern)) {
          found++
          if (!known.has(m[1])) unknown.push(`${file.slice(srcDir.length)}: ${m[1]}`)
        }
      }
    }
    expect(found).toBeGreaterThan(100)
    expect(unknown).toEqual([])
  })
})
