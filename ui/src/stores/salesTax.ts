import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invoke } from '@/services/invoke'
import { createCallState } from './callState'
import type {
  SalesTaxCollected,
  SalesTaxCollectedInput,
  SalesTaxFiling,
  SalesTaxFilingFilterInput,
  SalesTaxFilingInput,
  SalesTaxFilingSummary,
  SalesTaxReport,
  TaxJurisdiction,
  TaxJurisdictionFilterInput,
  TaxJurisdictionInput,
  TaxJurisdictionListItem,
  UpcomingFiling,
} from '@/generated/records'

export type {
  SalesTaxFiling,
  SalesTaxFilingInput,
  SalesTaxFilingSummary,
  SalesTaxReport,
  SalesTaxReportLine,
  TaxJurisdiction,
  TaxJurisdictionInput,
  TaxJurisdictionListItem,
  UpcomingFiling,
} from '@/generated/records'

/**
 * Sales tax: jurisdictions, collected tax, filings, the period report and the
 * deadlines. List reads keep the previous list when they fail; every other
 * call stores its failure and passes it on. A write lists its records again
 * without a filter; a screen that shows a filtered list lists again itself.
 */
export const useSalesTaxStore = defineStore('salesTax', () => {
  const { loading, error, action, read } = createCallState()
  const jurisdictions = ref<TaxJurisdictionListItem[]>([])
  const currentJurisdiction = ref<TaxJurisdiction | null>(null)
  const filings = ref<SalesTaxFilingSummary[]>([])
  const currentFiling = ref<SalesTaxFiling | null>(null)
  const collectedTaxes = ref<SalesTaxCollected[]>([])
  const report = ref<SalesTaxReport | null>(null)
  const upcomingFilings = ref<UpcomingFiling[]>([])

  const fetchJurisdictions = (filter: TaxJurisdictionFilterInput = {}) =>
    read(async () => {
      jurisdictions.value = await invoke<TaxJurisdictionListItem[]>('get_tax_jurisdictions', { filter })
    })
  const fetchJurisdiction = (id: number) =>
    action(async () => (currentJurisdiction.value = await invoke<TaxJurisdiction>('get_tax_jurisdiction', { id })))
  const createJurisdiction = (jurisdiction: TaxJurisdictionInput) =>
    action(async () => {
      const id = await invoke<number>('create_tax_jurisdiction', { jurisdiction })
      await fetchJurisdictions()
      return id
    })
  const updateJurisdiction = (jurisdiction: TaxJurisdictionInput) =>
    action(async () => {
      await invoke('update_tax_jurisdiction', { jurisdiction })
      await fetchJurisdictions()
    })
  const deleteJurisdiction = (id: number) =>
    action(async () => {
      await invoke('delete_tax_jurisdiction', { id })
      await fetchJurisdictions()
    })

  const fetchCollectedTaxes = (periodStart: string, periodEnd: string, jurisdictionId?: number) =>
    read(async () => {
      collectedTaxes.value = await invoke<SalesTaxCollected[]>('get_sales_tax_collected_by_period', {
        periodStart,
        periodEnd,
        jurisdictionId,
      })
    })
  const recordCollectedTax = (collected: SalesTaxCollectedInput) =>
    action(() => invoke<number>('record_sales_tax_collected', { collected }))

  const fetchFilings = (filter: SalesTaxFilingFilterInput = {}) =>
    read(async () => {
      filings.value = await invoke<SalesTaxFilingSummary[]>('get_sales_tax_filings', { filter })
    })
  const fetchFiling = (id: number) =>
    action(async () => (currentFiling.value = await invoke<SalesTaxFiling>('get_sales_tax_filing', { id })))
  const createFiling = (filing: SalesTaxFilingInput) =>
    action(async () => {
      const id = await invoke<number>('create_sales_tax_filing', { filing })
      await fetchFilings()
      return id
    })
  const updateFiling = (filing: SalesTaxFilingInput) =>
    action(async () => {
      await invoke('update_sales_tax_filing', { filing })
      await fetchFilings()
    })
  const deleteFiling = (id: number) =>
    action(async () => {
      await invoke('delete_sales_tax_filing', { id })
      await fetchFilings()
    })
  const markFilingFiled = (id: number, confirmationNumber?: string) =>
    action(async () => {
      await invoke('mark_sales_tax_filing_filed', { id, confirmationNumber })
      await fetchFilings()
    })
  const markFilingPaid = (id: number) =>
    action(async () => {
      await invoke('mark_sales_tax_filing_paid', { id })
      await fetchFilings()
    })

  const generateFilingReport = (jurisdictionId: number, periodStart: string, periodEnd: string) =>
    action(() => invoke<SalesTaxFiling>('generate_sales_tax_filing_report', { jurisdictionId, periodStart, periodEnd }))
  const fetchSalesTaxReport = (periodStart: string, periodEnd: string) =>
    action(async () => (report.value = await invoke<SalesTaxReport>('get_sales_tax_report', { periodStart, periodEnd })))
  const fetchUpcomingFilings = (daysAhead = 30) =>
    read(async () => {
      upcomingFilings.value = await invoke<UpcomingFiling[]>('get_upcoming_sales_tax_filings', { daysAhead })
    })

  return {
    jurisdictions,
    currentJurisdiction,
    filings,
    currentFiling,
    collectedTaxes,
    report,
    upcomingFilings,
    loading,
    error,
    fetchJurisdictions,
    fetchJurisdiction,
    createJurisdiction,
    updateJurisdiction,
    deleteJurisdiction,
    fetchCollectedTaxes,
    recordCollectedTax,
    fetchFilings,
    fetchFiling,
    createFiling,
    updateFiling,
    deleteFiling,
    markFilingFiled,
    markFilingPaid,
    generateFilingReport,
    fetchSalesTaxReport,
    fetchUpcomingFilings,
  }
})
