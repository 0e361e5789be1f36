/** The company-settings row; the page reads its fields and sends the whole record back. */
export type { CompanySettings } from '@/generated/records'

/** The name the database is seeded with: the sign that the company was never set up. */
export const SEEDED_COMPANY_NAME = 'My Company'
