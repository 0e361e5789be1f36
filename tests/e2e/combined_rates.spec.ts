import { expect, made, test } from './fixtures'

interface Rate {
  id: number
  name: string
  rate: number
  jurisdiction_id: number | null
  component_ids: number[] | null
}

test("a combined rate built on the rate screen, an exempt customer's invoice and line taxes after the discount", async ({
  shell,
  server,
}) => {
  const { page } = shell
  const jurisdiction = (name: string, type: string, rate: number) =>
    made<number>(server, 'create_tax_jurisdiction', {
      jurisdiction: { name, jurisdiction_type: type, state_code: 'CO', tax_rate: rate, is_active: true, filing_frequency: 'quarterly' },
    })
  const colorado = await jurisdiction('Colorado', 'state', 2.9)
  const denver = await jurisdiction('Denver', 'city', 4.81)

  // Each jurisdiction's own rate, then the combined one built of them.
  await shell.open('/settings')
  await page.getByRole('tab', { name: 'Tax Rates' }).click()
  const rateForm = page.getByTestId('tax-rate-form')
  for (const [name, percent, place] of [
    ['Colorado 2.9%', '2.9', 'Colorado'],
    ['Denver 4.81%', '4.81', 'Denver'],
  ]) {
    await page.getByRole('button', { name: 'Add Tax Rate' }).click()
    await expect(rateForm).toContainText('Enter the rate of one jurisdiction')
    await rateForm.getByLabel('Name *').fill(name)
    await rateForm.getByLabel('Rate (%) *').fill(percent)
    await rateForm.getByLabel('Jurisdiction').selectOption({ label: place })
    await rateForm.getByRole('button', { name: 'Save' }).click()
    await expect(rateForm).toBeHidden()
  }
  await page.getByRole('button', { name: 'Add Tax Rate' }).click()
  await rateForm.getByLabel('Name *').fill('Denver combined 7.71%')
  await rateForm.getByLabel('Component Colorado 2.9%').check()
  await rateForm.getByLabel('Component Denver 4.81%').check()
  await expect(rateForm.getByTestId('combined-rate')).toHaveValue('7.71')
  await expect(rateForm.getByLabel('Jurisdiction')).toHaveCount(0)
  await rateForm.getByLabel('Set as default tax rate').check()
  await rateForm.getByRole('button', { name: 'Save' }).click()
  await expect(rateForm).toBeHidden()
  const combinedRow = page.getByTestId('tax-rate-row').filter({ hasText: 'Denver combined 7.71%' })
  await expect(combinedRow.getByTestId('rate-components')).toHaveText('Colorado 2.9% + Denver 4.81%')
  await expect(combinedRow.locator('td').nth(1)).toHaveText('7.71%')
  await expect(combinedRow.locator('td').nth(2)).toHaveText('Colorado + Denver')
  const rates = await made<Rate[]>(server, 'get_tax_rates', {})
  const byName = (n: string) => rates.find((r) => r.name === n)!
  expect(byName('Denver combined 7.71%')).toMatchObject({
    rate: 7.71,
    jurisdiction_id: null,
    component_ids: [byName('Colorado 2.9%').id, byName('Denver 4.81%').id],
  })
  expect([byName('Colorado 2.9%').jurisdiction_id, byName('Denver 4.81%').jurisdiction_id]).toEqual([colorado, denver])

  // The tax-exempt foundation buys two taxable products: the lines start at
  // "No tax", carry none, and the invoice is 3,598.05 + 99.85 = 3,697.90.
  const foundation = await made(server, 'create_customer', {
    customer: { company_name: 'Denver Youth Cycling Foundation', tax_exempt: true },
  })
  for (const [name, price] of [
    ['Team bikes', 3598.05],
    ['Pumps', 99.85],
  ] as const)
    await made(server, 'create_product', { product: { name, unit_price: price, is_taxable: true } })
  await shell.open('/invoices/new')
  await page.getByLabel('Search customers').fill('Denver Youth')
  await expect(page.locator('#inv-customer option', { hasText: 'Denver Youth Cycling Foundation' })).toHaveCount(1)
  await page.locator('#inv-customer').selectOption({ label: 'Denver Youth Cycling Foundation' })
  for (const [i, name] of ['Team bikes', 'Pumps'].entries()) {
    await page.getByRole('button', { name: '+ Add Item' }).click()
    await page.getByTestId(`item-button-${i}`).click()
    const picker = page.getByTestId('item-picker')
    await picker.getByRole('button', { name: 'Products' }).click()
    await picker.getByLabel('Search items').fill(name)
    await picker.getByRole('button', { name: new RegExp(name) }).click()
    const row = page.getByTestId('line-row').nth(i)
    await expect(row.getByLabel('Tax rate')).toHaveValue('')
    await expect(row.getByLabel('Tax amount')).toHaveValue('0.00')
  }
  await expect(page.getByTestId('editor-tax')).toHaveText('$0.00')
  await expect(page.getByTestId('editor-total')).toHaveText('$3,697.90')
  await page.getByRole('button', { name: 'Create Invoice' }).click()
  await expect(page).toHaveURL(/\/invoices$/)
  const invoices = await made<{ id: number; customer_id: number; total: number }[]>(server, 'get_invoices', { filter: {} })
  const exempt = invoices.find((i) => i.customer_id === foundation.id)!
  expect(exempt.total).toBe(3697.9)
  const saved = await made<{ line_items: { tax_rate_id: number | null; tax_amount: number }[] }>(server, 'get_invoice', {
    id: exempt.id,
  })
  expect(saved.line_items.map((l) => [l.tax_rate_id, l.tax_amount])).toEqual([
    [null, 0],
    [null, 0],
  ])

  // INV-1008 at Colorado's 2.9 % less 10 %: the lines show their taxes after
  // the discount, 36.51 + 46.95 + 11.75, adding up to the invoice's 95.21.
  const boulder = await made(server, 'create_customer', { customer: { company_name: 'Boulder Cyclery' } })
  const co = byName('Colorado 2.9%').id
  const inv = await made(server, 'create_invoice', {
    invoice: {
      invoice_number: 'INV-1008',
      customer_id: boulder.id,
      invoice_date: '2025-09-29',
      due_date: '2099-12-31',
      status: 'sent',
      discount_percent: 10,
      line_items: [
        { description: 'Tandem', quantity: 1, unit_price: 1399, tax_rate_id: co, tax_amount: 0 },
        { description: 'Trailer', quantity: 1, unit_price: 1798.9, tax_rate_id: co, tax_amount: 0 },
        { description: 'Racks', quantity: 1, unit_price: 450, tax_rate_id: co, tax_amount: 0 },
      ],
    },
  })
  await shell.open(`/invoices/${inv.id}`)
  await expect(page.getByTestId('header-title')).toHaveText('Invoice Details')
  await expect(page.getByTestId('line-tax')).toHaveText(['$36.51', '$46.95', '$11.75'])
  await expect(page.getByTestId('document-total')).toHaveText('$3,378.32')

  // Its editor shows the same line taxes, and a line at the combined rate
  // takes 7.71 % of its share: 100.00 less 10 % is 90.00, taxed 6.94.
  await shell.open(`/invoices/${inv.id}/edit`)
  await expect(page.getByTestId('line-row').first().getByLabel('Tax amount')).toHaveValue('36.51')
  await page.getByTestId('line-row').nth(2).getByLabel('Price').fill('100')
  await page.getByTestId('line-row').nth(2).getByLabel('Tax rate').selectOption({ label: 'Denver combined 7.71% (7.71%)' })
  await expect(page.getByTestId('line-row').nth(2).getByLabel('Tax amount')).toHaveValue('6.94')
})
