import { describe, expect, it } from 'vitest'
import { looksLikeFormula, withoutFormula } from './csv'
import formulaCells from '../../../tests/fixtures/csv_formula_cells.json'

// The back end's CSV writer reads the same list (csv_writer_test.cpp): one
// set of signs guarded on both sides.
describe('the CSV formula guard', () => {
  it.each(formulaCells.cases.map((c) => [c.text, c.formula] as const))('takes %j as a formula: %s', (text, formula) => {
    expect(looksLikeFormula(text)).toBe(formula)
    expect(withoutFormula(text)).toBe(formula ? "'" + text : text)
  })
})
