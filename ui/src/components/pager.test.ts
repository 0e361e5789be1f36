import { describe, expect, it } from 'vitest'
import { pageSpan, pageText } from './pager'

describe('list pager', () => {
  it.each([
    // page, size, total: page shown, last page, first row, last row
    [1, 200, 100085, 1, 501, 1, 200],
    [501, 200, 100085, 501, 501, 100001, 100085],
    [2, 200, 400, 2, 2, 201, 400],
    [3, 200, 400, 2, 2, 201, 400], // past the end: the last page
    [0, 200, 50, 1, 1, 1, 50],
    [1, 200, 0, 1, 1, 0, 0],
  ])('page %i of %i-row pages over %i rows', (page, size, total, at, last, first, through) => {
    expect(pageSpan(page, size, total)).toEqual({ page: at, last, first, through })
  })

  it('says where the page stands', () => {
    expect(pageText(2, 200, 100085, 'bills')).toBe('Showing 201–400 of 100,085 bills')
    expect(pageText(1, 200, 0, 'bills')).toBe('No bills')
  })
})
