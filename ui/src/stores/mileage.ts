import { defineStore } from 'pinia'
import type {
  Account,
  CustomerSummary,
  MileageEntry,
  MileageEntryFilterInput,
  MileageGroupSummary,
  MileageRate,
  MileageSummary,
  Vehicle,
} from '@/generated/records'
import { invoke } from '@/services/invoke'

/** Every row of a list, not its first page (a choice offers each active record). */
const ALL_ROWS = -1

/** The projects' list as the trip form needs it: their id and name. */
export interface ProjectChoice {
  id: number
  name: string
}

export type MileageGroupCommand = 'get_mileage_summary_by_vehicle' | 'get_mileage_summary_by_project' | 'get_mileage_summary_by_customer'
export type MileageEntryAction = 'approve_mileage_entry' | 'reimburse_mileage_entry' | 'delete_mileage_entry'

/**
 * Trips, vehicles and mileage rates. Each call passes its failure on: the
 * screens keep their own lists and say what failed their own way.
 */
export const useMileageStore = defineStore('mileage', () => {
  const entries = (filter: MileageEntryFilterInput) => invoke<MileageEntry[]>('get_mileage_entries', { filter })
  const entry = (id: number) => invoke<MileageEntry>('get_mileage_entry', { id })
  const saveEntry = (entry: Record<string, unknown>, existing: boolean) =>
    existing ? invoke('update_mileage_entry', { entry }) : invoke('create_mileage_entry', { entry })
  const changeEntry = (command: MileageEntryAction, id: number) => invoke(command, { id })
  const summary = (filter: MileageEntryFilterInput) => invoke<MileageSummary>('get_mileage_summary', { filter })
  const breakdown = (command: MileageGroupCommand, filter: MileageEntryFilterInput) => invoke<MileageGroupSummary[]>(command, { filter })

  const vehicles = (filter: Record<string, unknown>) => invoke<Vehicle[]>('get_vehicles', { filter })
  const activeVehicles = () => vehicles({ is_active: true, per_page: ALL_ROWS })
  const saveVehicle = (vehicle: Record<string, unknown>, existing: boolean) =>
    existing ? invoke('update_vehicle', { vehicle }) : invoke('create_vehicle', { vehicle })
  const deleteVehicle = (id: number | null | undefined) => invoke('delete_vehicle', { id })

  const rates = () => invoke<MileageRate[]>('get_mileage_rates', { filter: {} })
  const currentRate = (date: string) => invoke<MileageRate>('get_current_mileage_rate', { date })
  const saveRate = (rate: object, existing: boolean) =>
    existing ? invoke('update_mileage_rate', { rate }) : invoke('create_mileage_rate', { rate })
  const deleteRate = (id: number | null | undefined) => invoke('delete_mileage_rate', { id })

  /** What a trip is chosen against, each list whole; one that fails leaves the others. */
  const tripChoices = () =>
    Promise.allSettled([
      activeVehicles(),
      invoke<CustomerSummary[]>('get_customers', { filter: { is_active: true, per_page: ALL_ROWS } }),
      invoke<ProjectChoice[]>('get_projects', { filter: { status: 'active', per_page: ALL_ROWS } }),
      invoke<Account[]>('get_accounts', { filter: {} }),
    ])

  return {
    entries,
    entry,
    saveEntry,
    changeEntry,
    summary,
    breakdown,
    vehicles,
    activeVehicles,
    saveVehicle,
    deleteVehicle,
    rates,
    currentRate,
    saveRate,
    deleteRate,
    tripChoices,
  }
})
