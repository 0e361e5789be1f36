/*
 * Every screen of the side bar, the detail screens of a seeded book and the
 * dialogs reachable from its records, at the desktop's usual window and at
 * the smallest one: nothing throws, nothing logs an error but a refused
 * call's 400, no table is cut off without a bar to scroll it inside its
 * card, no control lies outside the window or a box that clips it without
 * scrolling, and no text draws as an empty box for want of a font.
 */
import type { Page } from '@playwright/test'
import { launchOptions } from './browser'
import { answerConfirm, expect, test, timeouts, type Server } from './fixtures'
import { accountId, bill, ok, vendor } from './purchaseRecords'

// The scroll bars show as they do in the desktop window: a table that
// scrolls has a bar taking room under it.
test.use({ companyFile: 'file', launchOptions: { ...launchOptions, ignoreDefaultArgs: ['--hide-scrollbars'] } })

interface Book {
  customer: number
  invoice: number
  estimate: number
  bill: number
  order: number
  payRun: number
  project: number
  recurring: number
  vendor: number
  bankAccount: number
}

const year = new Date().getFullYear()
const day = (mmdd: string) => `${year}-${mmdd}`

async function seed(server: Server): Promise<Book> {
  // A mail account, so the e-mail dialogs open (nothing is sent).
  const mail = await ok<Record<string, unknown>>(server, 'get_email_settings', {})
  await ok(server, 'update_email_settings', {
    settings: {
      ...mail,
      smtp_host: '127.0.0.1',
      smtp_port: 2525,
      smtp_username: 'walker',
      smtp_password: 'walk-only',
      from_email: 'billing@walk.test',
      from_name: 'Walk Billing',
    },
  })
  const customer = (await ok<{ id: number }>(server, 'create_customer', { customer: { company_name: 'Walkabout Trading Company' } })).id
  const service = (
    await ok<{ id: number }>(server, 'create_service', { service: { name: 'Site survey', code: 'SRV-1', default_price: 150 } })
  ).id
  const product = (
    await ok<{ id: number }>(server, 'create_product', {
      product: { name: 'Brass gauge', sku: 'GAUGE-1', unit_price: 19.99, quantity_on_hand: 5, track_inventory: true },
    })
  ).id
  await ok(server, 'create_tax_rate', { rate: { name: 'Ohio', rate: 8.25, is_default: true, is_active: true } })
  const invoice = (
    await ok<{ id: number }>(server, 'create_invoice', {
      invoice: {
        invoice_number: '',
        customer_id: customer,
        invoice_date: day('01-05'),
        due_date: day('02-04'),
        status: 'sent',
        line_items: [
          { description: 'Survey of the north dock and its pilings', quantity: 2, unit_price: 150, service_id: service, line_order: 1 },
          { description: 'Gauge', quantity: 1, unit_price: 19.99, product_id: product, line_order: 2 },
        ],
      },
    })
  ).id
  await ok(server, 'record_payment', {
    payment: { invoice_id: invoice, payment_date: day('01-10'), amount: 100, payment_method: 'credit_card' },
  })
  const estimate = (
    await ok<{ id: number }>(server, 'create_estimate', {
      estimate: {
        estimate_number: '',
        customer_id: customer,
        estimate_date: day('01-06'),
        line_items: [{ description: 'Dock repair', quantity: 1, unit_price: 900 }],
      },
    })
  ).id
  const vendorId = await vendor(server, 'Walkabout Supply')
  const billId = await bill(server, vendorId, 'WB-1', day('01-07'), 250)
  const expense = await accountId(server, '6400')
  const order = await ok<number>(server, 'create_purchase_order', {
    order: {
      po_number: 'PO-WALK',
      vendor_id: vendorId,
      order_date: day('01-08'),
      status: 'sent',
      subtotal: 30,
      tax_amount: 0,
      total: 30,
      line_items: [
        { description: 'Washers', quantity: 10, received_quantity: 0, unit_price: 3, line_total: 30, account_id: expense, line_order: 0 },
      ],
    },
  })
  // Part of the order received, so it may be received further and billed.
  const ordered = await ok<{ line_items: { id: number }[] }>(server, 'get_purchase_order', { id: order })
  await ok(server, 'receive_purchase_order_items', {
    request: {
      purchase_order_id: order,
      receipt_date: day('01-09'),
      items: [{ line_item_id: ordered.line_items[0].id, quantity_received: 4 }],
    },
  })
  const employee = await ok<{ id: number }>(server, 'create_employee', {
    employee: {
      first_name: 'Walker',
      last_name: 'Hourly-Longname',
      pay_rate: 20,
      pay_type: 'hourly',
      pay_frequency: 'weekly',
      state: 'TX',
    },
  })
  const payRun = (
    await ok<{ id: number }>(server, 'create_pay_run', { payPeriodStart: day('01-01'), payPeriodEnd: day('01-07'), payDate: day('01-10') })
  ).id
  // Hours of every kind, so the pay run shows all its columns.
  await ok(server, 'update_payroll_item', {
    payRunId: payRun,
    employeeId: employee.id,
    input: {
      regular_hours: 32,
      overtime_hours: 4.5,
      double_time_hours: 2,
      vacation_hours: 8,
      sick_hours: 4,
      bonus: 0,
      commission: 0,
      reimbursements: 0,
      ytd_gross_wages: 0,
      work_state: 'TX',
      wage_allocations: [],
    },
  })
  await ok(server, 'create_tax_jurisdiction', {
    jurisdiction: { name: 'Walk State', jurisdiction_type: 'state', tax_rate: 5, is_active: true, filing_frequency: 'monthly' },
  })
  const project = (await ok<{ id: number }>(server, 'create_project', { project: { name: 'Dock survey', customer_id: customer } })).id
  await ok(server, 'create_time_entry', {
    entry: {
      project_id: project,
      customer_id: customer,
      entry_date: day('01-09'),
      duration_minutes: 90,
      hourly_rate: 100,
      is_billable: true,
    },
  })
  await ok(server, 'start_timer', {
    timer: {
      project_id: project,
      employee_id: employee.id,
      description: 'Measuring',
      is_billable: true,
      started_at: new Date().toISOString(),
    },
  })
  const vehicle = await ok<{ id: number } | number>(server, 'create_vehicle', {
    vehicle: { name: 'Pool Car', year: 2022, make: 'Honda', model: 'Fit' },
  })
  await ok(server, 'create_mileage_entry', {
    entry: {
      entry_date: day('01-09'),
      vehicle_id: typeof vehicle === 'number' ? vehicle : vehicle.id,
      starting_location: 'Office',
      ending_location: 'North dock',
      distance: 12.5,
      rate_per_mile: 0.7,
      total_amount: 8.75,
      customer_id: customer,
    },
  })
  const recurring = await ok<{ id: number } | number>(server, 'create_recurring_invoice', {
    recurring: {
      customer_id: customer,
      frequency: 'monthly',
      interval_count: 1,
      start_date: day('01-01'),
      next_run_date: `${year + 1}-01-01`,
      template_data: JSON.stringify({
        line_items: [{ description: 'Retainer', quantity: 1, unit_price: 500 }],
        notes: '',
        terms: '',
        footer: '',
        discount_percent: 0,
      }),
      auto_send: false,
      is_active: true,
    },
  })
  const bankAccount = await ok<{ id: number } | number>(server, 'create_bank_account', {
    account: {
      name: 'Walk Checking',
      institution_name: 'First Bank',
      account_type: 'checking',
      ledger_account_id: await accountId(server, '1010'),
      current_balance: 0,
    },
  })
  const idOf = (v: { id: number } | number) => (typeof v === 'number' ? v : v.id)
  return {
    customer,
    invoice,
    estimate,
    bill: billId,
    order,
    payRun,
    project,
    recurring: idOf(recurring),
    vendor: vendorId,
    bankAccount: idOf(bankAccount),
  }
}

/** Follows the page's calls to the back end, to wait for a screen to settle. */
function callsInFlight(page: Page): () => Promise<void> {
  let open = 0
  const isCall = (url: string) => url.includes('/__corvanta/invoke/')
  page.on('request', (r) => void (isCall(r.url()) && open++))
  const done = (r: { url(): string }) => void (isCall(r.url()) && open--)
  page.on('requestfinished', done)
  page.on('requestfailed', done)
  return async () => {
    // Quiet for a moment: a screen's second round of reads starts from the first's answers.
    await expect
      .poll(
        async () => {
          if (open > 0) return false
          await page.waitForTimeout(150)
          return open === 0
        },
        { timeout: timeouts.expect },
      )
      .toBe(true)
  }
}

/** What is wrong on the page as it shows now: cut-off tables and text drawn as empty boxes. */
function faultsShown(page: Page, wide: boolean): Promise<string[]> {
  return page.evaluate((wide) => {
    const faults: string[] = []
    const visible = (e: Element) => {
      const r = e.getBoundingClientRect()
      return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== 'hidden'
    }
    const name = (e: Element) => (e.getAttribute('data-testid') ?? e.className) || e.tagName.toLowerCase()

    for (const table of Array.from(document.querySelectorAll('table'))) {
      if (!visible(table)) continue
      let box = table.parentElement
      while (box && box !== document.body && getComputedStyle(box).overflowX === 'visible') box = box.parentElement
      if (!box) continue
      const width = table.getBoundingClientRect().width
      if (wide && width > box.clientWidth + 1) faults.push(`table ${name(table)} needs scrolling in a window 1280 px wide`)
      if (width <= box.clientWidth + 1) {
        // It fits its clipping box; it must also stay inside its card.
        const card = table.closest('.card')
        if (card && box.contains(card) && table.getBoundingClientRect().right > card.getBoundingClientRect().right + 1)
          faults.push(`table ${name(table)} runs out of its card`)
        continue
      }
      const style = getComputedStyle(box)
      const scrolls = style.overflowX === 'auto' || style.overflowX === 'scroll'
      const pageScroller = box.matches('[data-testid=app-main], body, html')
      const bar = box.offsetHeight - box.clientHeight - parseFloat(style.borderTopWidth) - parseFloat(style.borderBottomWidth)
      if (!scrolls || pageScroller || bar <= 0)
        faults.push(
          `table ${name(table)} is ${Math.round(width)} px wide in ${Math.round(box.clientWidth)} px of ${name(box)} with no scroll bar of its own`,
        )
    }

    // Every control can be reached: none lies past the window's right edge,
    // or past the edge of a box that clips it, unless that box scrolls (a
    // table in its card). The page itself scrolls down, so only the sides
    // are looked at, and the bottom of a box that clips without scrolling.
    const controls = Array.from(document.querySelectorAll('button, a[href], input, select, textarea')).filter(
      (e) => visible(e) && (e as HTMLInputElement).type !== 'file' && !e.closest('[aria-hidden=true], .sr-only'),
    )
    for (const c of controls) {
      const r = c.getBoundingClientRect()
      let box = c.parentElement
      let scrolled = false
      let clipped = false
      for (; box && box !== document.body; box = box.parentElement) {
        const style = getComputedStyle(box)
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue
        // The main area scrolls too, but a control reached only by scrolling it sideways is cut off all the same.
        if (['auto', 'scroll'].includes(style.overflowX)) {
          scrolled = !box.matches('[data-testid=app-main]')
          break
        }
        const b = box.getBoundingClientRect()
        if (
          r.left < b.left - 1 ||
          r.right > b.right + 1 ||
          (style.overflowY !== 'auto' && style.overflowY !== 'scroll' && r.bottom > b.bottom + 1)
        ) {
          clipped = true
          break
        }
      }
      const label = (c.textContent?.trim() || c.getAttribute('aria-label') || c.getAttribute('name') || name(c)).slice(0, 40)
      // In the small window a control must show without scrolling sideways:
      // a field or button behind a table's scroll is missed.
      if (scrolled && !wide && box) {
        const b = box.getBoundingClientRect()
        if (r.left < b.left - 1 || r.right > b.right + 1) faults.push(`control "${label}" is behind the sideways scroll of ${name(box)}`)
      }
      // Nor cut off at the foot of the side bar's list, to be found only by
      // scrolling a list that shows no bar.
      if (scrolled && !wide && box && c.closest('[data-testid=app-sidebar]') && r.bottom > box.getBoundingClientRect().bottom + 1)
        faults.push(`control "${label}" is cut off at the foot of the side bar`)
      // Nor past the window's foot in a box that does not scroll (the side bar).
      if (!scrolled && !wide && c.closest('[data-testid=app-sidebar]') && r.bottom > window.innerHeight + 1)
        faults.push(`control "${label}" lies below the window's foot (${Math.round(r.bottom)} of ${window.innerHeight} px)`)
      if (clipped) faults.push(`control "${label}" is cut off by ${name(box!)}`)
      else if (!scrolled && (r.left < -1 || r.right > window.innerWidth + 1))
        faults.push(
          `control "${label}" lies outside the window (${Math.round(r.left)} to ${Math.round(r.right)} of ${window.innerWidth} px)`,
        )
    }

    // A field too narrow for what it holds, a button or picker cut short
    // ("Select..." for "Select item"), and a number or code broken over two
    // lines ("INV-" above "1023").
    for (const e of Array.from(document.querySelectorAll('input, button, select, a, td, th, span, div')).filter(visible)) {
      const label = (e.textContent?.trim() || (e as HTMLInputElement).value || e.getAttribute('aria-label') || name(e)).slice(0, 40)
      const s = getComputedStyle(e)
      if (e instanceof HTMLInputElement) {
        // A figure must show whole; a long text scrolls inside its field.
        if (/^[-+$\d.,%:]+$/.test(e.value) && e.scrollWidth > e.clientWidth + 1)
          faults.push(`field "${label}" is too narrow for ${JSON.stringify(e.value)}`)
      } else if (e instanceof HTMLSelectElement) {
        // A choice shows its whole text ("Select item...", not "Select...").
        const text = e.selectedOptions[0]?.textContent?.trim() ?? ''
        const pen = document.createElement('canvas').getContext('2d')!
        pen.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`
        const room = e.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight)
        if (text && pen.measureText(text).width > room + 1) faults.push(`choice "${text.slice(0, 40)}" is cut short in its box`)
      } else if (s.textOverflow === 'ellipsis' && e.closest('button, a, label') && e.scrollWidth > e.clientWidth + 1)
        faults.push(`"${label}" is cut short`)
      else if (e.matches('button, .btn-primary, .btn-secondary') && e.scrollWidth > e.clientWidth + 1)
        faults.push(`button "${label}" is too narrow for its label`)
    }
    const words = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT)
    for (let n = words.nextNode(); n; n = words.nextNode()) {
      const text = n.textContent?.trim() ?? ''
      if (!/^[\w$.,:#/-]{4,}$/.test(text) || !n.parentElement || !visible(n.parentElement)) continue
      const range = document.createRange()
      range.selectNodeContents(n)
      const tops = new Set(
        Array.from(range.getClientRects())
          .filter((r) => r.width > 0)
          .map((r) => Math.round(r.top)),
      )
      if (tops.size > 1) faults.push(`"${text}" in ${name(n.parentElement)} breaks over ${tops.size} lines`)
    }

    // Buttons side by side keep room between them.
    const buttons = Array.from(document.querySelectorAll('.btn-primary, .btn-secondary, .btn-danger, .btn-success')).filter(visible)
    for (const b of buttons) {
      const next = b.nextElementSibling
      if (!next || !buttons.includes(next)) continue
      const [r, n] = [b.getBoundingClientRect(), next.getBoundingClientRect()]
      if (Math.abs(r.top - n.top) < 2 && n.left - r.right < 4)
        faults.push(`buttons "${b.textContent?.trim()}" and "${next.textContent?.trim()}" touch`)
    }

    // A cell laid out as a box of its own leaves its row's lines.
    for (const cell of Array.from(document.querySelectorAll('td, th'))) {
      const display = getComputedStyle(cell).display
      if (visible(cell) && display !== 'table-cell')
        faults.push(`a cell of table ${name(cell.closest('table')!)} is laid out as ${display}`)
    }

    // A character no font on the machine has draws as the same box as one no font can have.
    const canvas = document.createElement('canvas')
    canvas.width = 48
    canvas.height = 48
    const ctx = canvas.getContext('2d', { willReadFrequently: true })!
    const draw = (text: string, font: string) => {
      ctx.clearRect(0, 0, 48, 48)
      ctx.font = font
      ctx.fillText(text, 4, 32)
      return [ctx.measureText(text).width, ...ctx.getImageData(0, 0, 48, 48).data].join()
    }
    const boxes = new Map<string, string>()
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT)
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement
      const chars = Array.from(n.textContent ?? '').filter((c) => c.codePointAt(0)! > 0x2000)
      if (!el || chars.length === 0 || !visible(el)) continue
      const s = getComputedStyle(el)
      const font = `${s.fontStyle} ${s.fontWeight} 24px ${s.fontFamily}`
      if (!boxes.has(font)) boxes.set(font, draw('\u{10FFFD}', font))
      for (const c of new Set(chars))
        if (draw(c, font) === boxes.get(font)) faults.push(`"${(n.textContent ?? '').trim()}" in ${name(el)} draws ${c} as an empty box`)
    }
    return faults
  }, wide)
}

/** Each button of the page under the mouse: its label must still stand out from the button. */
async function hoverFaults(page: Page): Promise<string[]> {
  const buttons = page.locator('.btn-primary, .btn-secondary, .btn-danger, .btn-success')
  // The colours as they end, not half way through their fade.
  await buttons.evaluateAll((all) => all.forEach((b) => ((b as HTMLElement).style.transition = 'none')))
  const faults: string[] = []
  for (const b of await buttons.all()) {
    if (!(await b.isVisible()) || (await b.isDisabled())) continue
    await b.scrollIntoViewIfNeeded()
    const box = await b.boundingBox()
    if (!box) continue
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
    const fault = await b.evaluate((e) => {
      if (!e.matches(':hover')) return null // under something else, as a dialog's backdrop
      const rgba = (c: string) => (c.match(/[\d.]+/g) ?? []).map(Number)
      const s = getComputedStyle(e)
      let back = rgba(s.backgroundColor)
      for (let p = e.parentElement; p && back.length === 4 && back[3] === 0; p = p.parentElement)
        back = rgba(getComputedStyle(p).backgroundColor)
      const light = ([r, g, b]: number[]) => {
        const ch = (v: number) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)
        return 0.2126 * ch(r) + 0.7152 * ch(g) + 0.0722 * ch(b)
      }
      const [a, b2] = [light(rgba(s.color)), light(back.length ? back : [255, 255, 255])]
      const ratio = (Math.max(a, b2) + 0.05) / (Math.min(a, b2) + 0.05)
      const label = (e.textContent?.trim() || e.getAttribute('aria-label') || '').slice(0, 40)
      return ratio < 3 ? `button "${label}" under the mouse draws ${s.color} on ${s.backgroundColor} (contrast ${ratio.toFixed(2)})` : null
    })
    if (fault) faults.push(fault)
  }
  await page.mouse.move(0, 0)
  return faults
}

interface Walk {
  page: Page
  /** Errors the page threw or logged since the walk began. */
  errors: string[]
  settle(): Promise<void>
}

async function start(page: Page, server: Server): Promise<Walk> {
  const errors: string[] = []
  page.on('pageerror', (e) => errors.push(`pageerror: ${e.message}`))
  page.on('console', (m) => {
    // A call the back end refuses answers 400, which the browser logs; the screen says why.
    if (m.type() === 'error' && !/status of 400 \(Bad Request\)/.test(m.text())) errors.push(`console: ${m.text()}`)
  })
  const settle = callsInFlight(page)
  await page.goto(server.url('/'))
  await expect(page.getByTestId('app-sidebar')).toBeVisible({ timeout: timeouts.firstFrame })
  const welcome = page.getByTestId('welcome-setup')
  if (await welcome.isVisible()) await welcome.getByRole('button', { name: 'Skip for now' }).click()
  return { page, errors, settle }
}

/** Goes to a path inside the running page, as a side-bar link does. */
async function go(walk: Walk, path: string) {
  await walk.page.evaluate(async (to) => {
    const app = (
      document.querySelector('#app') as unknown as {
        __vue_app__: { config: { globalProperties: { $router: { push(p: string): Promise<unknown> } } } }
      }
    ).__vue_app__
    await app.config.globalProperties.$router.push(to)
  }, path)
  await walk.settle()
}

async function check(walk: Walk, where: string) {
  // Every screen is looked at before the test fails: one run lists all it found.
  const wide = walk.page.viewportSize()!.width >= 1280
  const faults = await faultsShown(walk.page, wide)
  // Hover looks the same at every size: the wide walk hovers each button.
  if (wide) faults.push(...(await hoverFaults(walk.page)))
  expect.soft([...walk.errors.splice(0), ...faults], where).toEqual([])
}

/** Opens a dialog, checks it, and closes it with Escape. */
async function dialog(walk: Walk, path: string, button: string, testId: string) {
  await go(walk, path)
  await walk.page.getByRole('button', { name: button, exact: true }).first().click()
  await expect(walk.page.getByTestId(testId)).toBeVisible()
  await walk.settle()
  await check(walk, `${path}: ${button}`)
  await walk.page.keyboard.press('Escape')
  await expect(walk.page.getByTestId(testId)).toBeHidden()
}

/** A step that asks first (void, restore): the question is declined and the screen must still stand. */
async function declined(walk: Walk, path: string, button: string) {
  await go(walk, path)
  await walk.page.getByRole('button', { name: button, exact: true }).first().click()
  expect(await answerConfirm(walk.page, 'Cancel')).not.toBe('')
  await walk.settle()
  await check(walk, `${path}: ${button}`)
}

let book: Book

test.beforeAll(async ({ server }) => {
  book = await seed(server)
})

// The window's first size, and its smallest: what is left of an 800 x 600
// screen below a desktop's title bar.
for (const size of [
  { width: 1280, height: 800 },
  { width: 800, height: 560 },
]) {
  test(`every screen and dialog at ${size.width} × ${size.height}`, async ({ page, server }) => {
    test.setTimeout(timeouts.longWalk)
    const walk = await start(page, server)
    const sideBar = await page.getByTestId('nav-entry').evaluateAll((links) => links.map((a) => a.getAttribute('href')!))
    expect(sideBar.length).toBeGreaterThan(40)
    await page.setViewportSize(size)
    const details = [
      `/customers/${book.customer}`,
      `/invoices/${book.invoice}`,
      `/invoices/${book.invoice}/edit`,
      '/invoices/new',
      `/estimates/${book.estimate}`,
      `/recurring-invoices/${book.recurring}`,
      `/recurring-invoices/${book.recurring}/edit`,
      '/recurring-invoices/new',
      `/bills/${book.bill}`,
      '/bills/new',
      `/purchase-orders/${book.order}`,
      `/vendors/${book.vendor}`,
      `/payroll/pay-runs/${book.payRun}`,
      '/payroll/pay-runs/new',
      `/projects/${book.project}`,
      `/banking/accounts/${book.bankAccount}/import`,
      `/banking/accounts/${book.bankAccount}/transactions`,
      `/banking/accounts/${book.bankAccount}/reconcile`,
    ]
    for (const path of [...sideBar, ...details]) {
      await go(walk, path)
      await check(walk, path)
    }

    await dialog(walk, `/invoices/${book.invoice}`, 'Record Payment', 'payment-dialog')
    await dialog(walk, `/invoices/${book.invoice}`, 'Send Email', 'send-email-dialog')
    await dialog(walk, `/invoices/${book.invoice}`, 'Void', 'void-dialog') // paid: asks for the refund's date
    await dialog(walk, `/bills/${book.bill}`, 'Record Payment', 'payment-dialog')
    await declined(walk, `/bills/${book.bill}`, 'Void')
    await dialog(walk, `/purchase-orders/${book.order}`, 'Receive Items', 'receive-dialog')
    await dialog(walk, `/purchase-orders/${book.order}`, 'Convert to Bill', 'convert-dialog')
    await declined(walk, `/estimates/${book.estimate}`, 'Convert to Invoice')
    await dialog(walk, '/settings/state-tax-tables', 'Import from File', 'tax-import')
    await declined(walk, '/settings/export', 'Restore Backup')
    await dialog(walk, '/reports/sales-tax-filings', 'Create Filing', 'filing-form')
    await dialog(walk, '/time-tracking', 'Edit', 'entry-dialog')
  })
}
