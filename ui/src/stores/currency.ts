import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invoke } from '@/services/invoke'
import { createCallState } from './callState'
import type {
  Currency,
  CurrencyConversion,
  CurrencyFilterInput,
  CurrencyInput,
  CurrencyListItem,
  ExchangeRate,
  ExchangeRateFilterInput,
  ExchangeRateInput,
  ExchangeRateListItem,
} from '@/generated/records'

export type {
  Currency,
  CurrencyConversion,
  CurrencyInput,
  CurrencyListItem,
  ExchangeRate,
  ExchangeRateInput,
  ExchangeRateListItem,
} from '@/generated/records'

/**
 * Currencies and exchange rates, one to one with their commands. The
 * invoice and bill forms fill their currency choice from
 * `activeCurrencies`. One `loading` flag for the whole store; list reads
 * keep the previous list on a failure, other calls pass it on.
 */
export const useCurrencyStore = defineStore('currency', () => {
  const { loading, error, action, read } = createCallState()
  const currencies = ref<CurrencyListItem[]>([])
  const activeCurrencies = ref<CurrencyListItem[]>([])
  const currentCurrency = ref<Currency | null>(null)
  const exchangeRates = ref<ExchangeRateListItem[]>([])
  const currentExchangeRate = ref<ExchangeRate | null>(null)

  async function fetchCurrencies(filter: CurrencyFilterInput = {}): Promise<void> {
    await read(async () => {
      currencies.value = await invoke<CurrencyListItem[]>('get_currencies', { filter })
    })
  }
  async function fetchActiveCurrencies(): Promise<void> {
    await read(async () => {
      activeCurrencies.value = await invoke<CurrencyListItem[]>('get_currencies', { filter: { is_active: true } })
    })
  }
  // After a currency changes both lists follow, so the rate form's choices do too.
  async function refreshCurrencies() {
    await fetchCurrencies()
    await fetchActiveCurrencies()
  }
  const fetchCurrency = (id: number) => action(async () => (currentCurrency.value = await invoke<Currency>('get_currency', { id })))
  const fetchCurrencyByCode = (code: string) =>
    action(async () => (currentCurrency.value = await invoke<Currency>('get_currency_by_code', { code })))
  const createCurrency = (currency: CurrencyInput) =>
    action(async () => {
      const saved = await invoke<Currency>('create_currency', { currency })
      await refreshCurrencies()
      return saved
    })
  const updateCurrency = (currency: CurrencyInput) =>
    action(async () => {
      const saved = await invoke<Currency>('update_currency', { currency })
      await refreshCurrencies()
      return saved
    })
  const deleteCurrency = (id: number) =>
    action(async () => {
      await invoke('delete_currency', { id })
      await refreshCurrencies()
    })

  async function fetchExchangeRates(filter: ExchangeRateFilterInput = {}): Promise<void> {
    await read(async () => {
      exchangeRates.value = await invoke<ExchangeRateListItem[]>('get_exchange_rates', { filter })
    })
  }
  const fetchExchangeRate = (id: number) =>
    action(async () => (currentExchangeRate.value = await invoke<ExchangeRate>('get_exchange_rate', { id })))
  const getExchangeRateForDate = (fromCode: string, toCode: string, date: string) =>
    action(() => invoke<ExchangeRate>('get_exchange_rate_for_date', { fromCode, toCode, date }))
  const createExchangeRate = (rate: ExchangeRateInput) =>
    action(async () => {
      const saved = await invoke<ExchangeRate>('create_exchange_rate', { rate })
      await fetchExchangeRates()
      return saved
    })
  const updateExchangeRate = (rate: ExchangeRateInput) =>
    action(async () => {
      const saved = await invoke<ExchangeRate>('update_exchange_rate', { rate })
      await fetchExchangeRates()
      return saved
    })
  const deleteExchangeRate = (id: number) =>
    action(async () => {
      await invoke('delete_exchange_rate', { id })
      await fetchExchangeRates()
    })
  const convertCurrency = (fromCode: string, toCode: string, amount: number, date: string) =>
    action(() => invoke<CurrencyConversion>('convert_currency', { fromCode, toCode, amount, date }))

  const getCurrencyByCode = (code: string) => currencies.value.find((c) => c.code === code)
  const getCurrencySymbol = (code: string) => getCurrencyByCode(code)?.symbol || code
  function formatWithCurrency(amount: number, code: string): string {
    const entry = getCurrencyByCode(code)
    const digits = entry ? { minimumFractionDigits: entry.decimal_places, maximumFractionDigits: entry.decimal_places } : {}
    return new Intl.NumberFormat('en-US', { style: 'currency', currency: code, ...digits }).format(amount)
  }

  return {
    currencies,
    activeCurrencies,
    currentCurrency,
    exchangeRates,
    currentExchangeRate,
    loading,
    error,
    fetchCurrencies,
    fetchActiveCurrencies,
    fetchCurrency,
    fetchCurrencyByCode,
    createCurrency,
    updateCurrency,
    deleteCurrency,
    fetchExchangeRates,
    fetchExchangeRate,
    getExchangeRateForDate,
    createExchangeRate,
    updateExchangeRate,
    deleteExchangeRate,
    convertCurrency,
    getCurrencyByCode,
    getCurrencySymbol,
    formatWithCurrency,
  }
})
