import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invoke } from '@/services/invoke'
import { createCallState } from './callState'
import type {
  Budget,
  BudgetAlert,
  BudgetAlertInput,
  BudgetFilterInput,
  BudgetInput,
  BudgetItem,
  BudgetItemInput,
  BudgetSummary,
  BudgetVsActualReport,
  BudgetWithItems,
  TriggeredAlert,
} from '@/generated/records'

export type {
  Budget,
  BudgetAlert,
  BudgetAlertInput,
  BudgetInput,
  BudgetItem,
  BudgetItemInput,
  BudgetSummary,
  BudgetVsActualLine,
  BudgetVsActualReport,
  BudgetWithItems,
  TriggeredAlert,
} from '@/generated/records'

/**
 * Budgets with their items and alerts. The list read keeps the previous
 * list when it fails; every other call stores its failure and passes it on
 * to the screen. A write reads its list again afterwards.
 */
export const useBudgetStore = defineStore('budget', () => {
  const { loading, error, action, read } = createCallState()
  const budgets = ref<BudgetSummary[]>([])
  const currentBudget = ref<Budget | null>(null)
  const currentBudgetWithItems = ref<BudgetWithItems | null>(null)
  const budgetItems = ref<BudgetItem[]>([])
  const budgetAlerts = ref<BudgetAlert[]>([])
  const triggeredAlerts = ref<TriggeredAlert[]>([])
  const budgetVsActualReport = ref<BudgetVsActualReport | null>(null)
  const fiscalYears = ref<number[]>([])

  async function fetchBudgets(filter: BudgetFilterInput = {}): Promise<void> {
    await read(async () => {
      budgets.value = await invoke<BudgetSummary[]>('get_budgets', { filter })
    })
  }
  const fetchBudget = (id: number) => action(async () => (currentBudget.value = await invoke<Budget>('get_budget', { id })))
  const fetchBudgetWithItems = (id: number) =>
    action(async () => (currentBudgetWithItems.value = await invoke<BudgetWithItems>('get_budget_with_items', { id })))

  const createBudget = (budget: BudgetInput) =>
    action(async () => {
      const id = await invoke<number>('create_budget', { budget })
      await fetchBudgets()
      return id
    })
  const updateBudget = (budget: BudgetInput) =>
    action(async () => {
      await invoke('update_budget', { budget })
      await fetchBudgets()
    })
  const deleteBudget = (id: number) =>
    action(async () => {
      await invoke('delete_budget', { id })
      await fetchBudgets()
    })

  const fetchBudgetItems = (budgetId: number) =>
    action(async () => (budgetItems.value = await invoke<BudgetItem[]>('get_budget_items', { budgetId })))
  const createBudgetItem = (item: BudgetItemInput) =>
    action(async () => {
      const id = await invoke<number>('create_budget_item', { item })
      await fetchBudgetItems(item.budget_id)
      return id
    })
  const updateBudgetItem = (item: BudgetItemInput) =>
    action(async () => {
      await invoke('update_budget_item', { item })
      await fetchBudgetItems(item.budget_id)
    })
  const deleteBudgetItem = (id: number, budgetId: number) =>
    action(async () => {
      await invoke('delete_budget_item', { id })
      await fetchBudgetItems(budgetId)
    })

  const fetchBudgetAlerts = (budgetId: number) =>
    action(async () => (budgetAlerts.value = await invoke<BudgetAlert[]>('get_budget_alerts', { budgetId })))
  const createBudgetAlert = (alert: BudgetAlertInput) =>
    action(async () => {
      const id = await invoke<number>('create_budget_alert', { alert })
      await fetchBudgetAlerts(alert.budget_id)
      return id
    })
  const updateBudgetAlert = (alert: BudgetAlertInput) =>
    action(async () => {
      await invoke('update_budget_alert', { alert })
      await fetchBudgetAlerts(alert.budget_id)
    })
  const deleteBudgetAlert = (id: number, budgetId: number) =>
    action(async () => {
      await invoke('delete_budget_alert', { id })
      await fetchBudgetAlerts(budgetId)
    })

  const fetchTriggeredAlerts = () => action(async () => (triggeredAlerts.value = await invoke<TriggeredAlert[]>('get_triggered_alerts')))
  const fetchBudgetVsActual = (budgetId: number) =>
    action(async () => (budgetVsActualReport.value = await invoke<BudgetVsActualReport>('get_budget_vs_actual', { budgetId })))
  const refreshBudgetActuals = (budgetId: number) =>
    action(async () => {
      await invoke('refresh_budget_actuals', { budgetId })
      await fetchBudgetWithItems(budgetId)
    })
  const fetchFiscalYears = () =>
    action(async () => (fiscalYears.value = await invoke<number[]>('get_budget_fiscal_years')), { loading: false })

  return {
    budgets,
    currentBudget,
    currentBudgetWithItems,
    budgetItems,
    budgetAlerts,
    triggeredAlerts,
    budgetVsActualReport,
    fiscalYears,
    loading,
    error,
    fetchBudgets,
    fetchBudget,
    fetchBudgetWithItems,
    createBudget,
    updateBudget,
    deleteBudget,
    fetchBudgetItems,
    createBudgetItem,
    updateBudgetItem,
    deleteBudgetItem,
    fetchBudgetAlerts,
    createBudgetAlert,
    updateBudgetAlert,
    deleteBudgetAlert,
    fetchTriggeredAlerts,
    fetchBudgetVsActual,
    refreshBudgetActuals,
    fetchFiscalYears,
  }
})
