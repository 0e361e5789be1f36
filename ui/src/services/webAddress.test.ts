import { describe, expect, it } from 'vitest'
import { webAddress } from './webAddress'

describe('webAddress', () => {
  it('take a bare domain as https and keep an address with a scheme', () => {
    const cases: [string | null, string][] = [
      ['ridgelinebikes.com', 'https://ridgelinebikes.com'],
      ['  www.ridgelinebikes.com/shop ', 'https://www.ridgelinebikes.com/shop'],
      ['//cdn.example.com', 'https://cdn.example.com'],
      ['localhost:8080', 'https://localhost:8080'],
      ['http://old.example.com', 'http://old.example.com'],
      ['HTTPS://Example.com', 'HTTPS://Example.com'],
      ['', ''],
      ['   ', ''],
      [null, ''],
    ]
    for (const [typed, want] of cases) expect(webAddress(typed), String(typed)).toBe(want)
  })
})
