// Vendors and bills made straight through the back end, for the specs that start from them.
import { expect, type Server } from './fixtures'

/** A command's answer, read as JSON once it succeeded. */
export async function ok<T>(server: Server, cmd: string, args: object): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, body).toBe(200)
  return JSON.parse(body) as T
}
export async function accountId(server: Server, number: string): Promise<number> {
  const accounts = await ok<{ id: number; account_number: string }[]>(server, 'get_accounts', {})
  return accounts.find((a) => a.account_number === number)!.id
}
export function vendor(server: Server, name: string, extra: object = {}) {
  return ok<number>(server, 'create_vendor', { vendor: { company_name: name, is_active: true, ...extra } })
}
/** An unpaid bill of one line on 6200 Rent Expense. */
export async function bill(server: Server, vendorId: number, number: string, date: string, amount: number) {
  const line = {
    account_id: await accountId(server, '6200'),
    description: 'Work',
    quantity: 1,
    unit_price: amount,
    line_total: amount,
    line_order: 0,
  }
  return ok<number>(server, 'create_bill', {
    bill: {
      bill_number: number,
      vendor_id: vendorId,
      bill_date: date,
      due_date: date,
      status: 'unpaid',
      subtotal: amount,
      tax_amount: 0,
      total: amount,
      amount_paid: 0,
      balance_due: amount,
      line_items: [line],
    },
  })
}
