import { describe, expect, it } from 'vitest'
import type { Account, Vehicle } from '@/generated/records'
import { expenseAccounts, filterArgs, newTrip, tripAmount, tripErrors, tripToSend, vehicleChoice, vehicleInfo } from './mileage'

const car = (v: Partial<Vehicle>): Vehicle => ({
  id: 1,
  name: 'Car',
  description: null,
  year: null,
  make: null,
  model: null,
  license_plate: null,
  odometer_start: 0,
  is_active: true,
  created_at: null,
  ...v,
})

describe('mileage helpers', () => {
  it('keeps the amount as the plain product, as the back end stores it', () => {
    expect(tripAmount(3, 0.7)).toBe(2.0999999999999996)
    expect(tripToSend({ ...newTrip(), distance: 3, rate_per_mile: 0.7 }).total_amount).toBe(2.0999999999999996)
  })

  it('names the five problems of an empty trip in order, and none of a whole one', () => {
    const empty = { ...newTrip(), entry_date: '', distance: null, rate_per_mile: 0 }
    expect(tripErrors(empty).map((p) => [p.field, p.text])).toEqual([
      ['entry_date', 'Date is required'],
      ['starting_location', 'Starting location is required'],
      ['ending_location', 'Ending location is required'],
      ['distance', 'Distance must be greater than zero'],
      ['rate_per_mile', 'Rate per mile must be greater than zero'],
    ])
    expect(tripErrors({ ...newTrip(), starting_location: ' A ', ending_location: 'B', distance: 0.1 })).toEqual([])
  })

  it('leaves unset and cleared keys out of what it sends', () => {
    expect(filterArgs({ date_from: '', date_to: '2026-01-31', vehicle_id: null, status: 'pending' })).toEqual({
      date_to: '2026-01-31',
      status: 'pending',
    })
    const sent = tripToSend({ ...newTrip(), customer_id: null, distance: 1 })
    expect('customer_id' in sent).toBe(false)
    expect(sent.purpose).toBe('')
  })

  it('shows a vehicle by its year, make and model', () => {
    expect(vehicleInfo(car({ year: 2020 }))).toBe('2020')
    expect(vehicleInfo(car({}))).toBe('-')
    expect(vehicleChoice(car({ year: 2020, make: 'Toyota', model: 'Camry' }))).toBe('Car - 2020 Toyota Camry')
    expect(vehicleChoice(car({ model: 'Camry' }))).toBe('Car')
  })

  it('offers the active expense accounts by number', () => {
    const account = (n: string, category: string, is_active = true) =>
      ({ id: Number(n), account_number: n, name: n, category, is_active }) as Account
    expect(
      expenseAccounts([
        account('6200', 'expense'),
        account('1300', 'asset'),
        account('5000', 'Expense'),
        account('6300', 'expense', false),
      ]).map((a) => a.account_number),
    ).toEqual(['5000', '6200'])
  })
})
