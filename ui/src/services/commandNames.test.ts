/// <reference types="node" />
import { readFileSync, readdirSync, statSync } from 'node:fs'
import { join, relative } from 'node:path'
import { describe, expect, it } from 'vitest'
import { pendingCommands, registeredCommands } from '@/generated/commands'

const srcDir = join(__dirname, '..')

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) return name === 'generated' ? [] : sourceFiles(path)
    return /\.(ts|vue)$/.test(name) && !name.endsWith('.test.ts') ? [path] : []
  })
}

// Command names the page passes: the first argument of `invoke`, and the
// command names of store configurations (`list: 'get_customers'`, ...).
const patterns = [
  /\binvoke\s*(?:<[^()]*?>)?\s*\(\s*['"`]([^'"`]+)['"`]/g,
  /\b(?:list|get|create|update|remove)\s*:\s*'([a-z][a-z0-9_]*)'/g,
]

function namesIn(text: string): string[] {
  return patterns.flatMap((p) => [...text.matchAll(p)].map((m) => m[1]))
}

describe('command names the page calls', () => {
  it('finds the calls it checks', () => {
    expect(namesIn("await invoke<Account[]>('get_accounts', {})")).toEqual(['get_accounts'])
    expect(namesIn("list: 'get_customers', get: 'get_customer'")).toEqual(['get_customers', 'get_customer'])
  })

  it('are registered or still to be built', () => {
    const known = new Set<string>([...registeredCommands, ...pendingCommands])
    const unknown: string[] = []
    for (const file of sourceFiles(srcDir)) {
      for (const name of namesIn(readFileSync(file, 'utf8'))) {
        if (!name.startsWith('plugin:') && !known.has(name)) unknown.push(`${relative(srcDir, file)}: ${name}`)
      }
    }
    expect(unknown).toEqual([])
  })

  it('never stand on both lists', () => {
    const registered = new Set<string>(registeredCommands)
    expect(pendingCommands.filter((name) => registered.has(name))).toEqual([])
  })
})
