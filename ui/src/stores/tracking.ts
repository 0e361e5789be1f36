import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invoke } from '@/services/invoke'
import { createCallState } from './callState'
import type {
  Class,
  ClassFilterInput,
  ClassInput,
  ClassListItem,
  Location,
  LocationFilterInput,
  LocationInput,
  LocationListItem,
} from '@/generated/records'

export type { Class, ClassInput, ClassListItem, Location, LocationInput, LocationListItem } from '@/generated/records'

/**
 * The class tree and the locations. One `loading` flag and one `error` for
 * both; a list read keeps the previous list when it fails, every other call
 * passes its failure on. A write reads its whole list again, without the
 * screen's search or status.
 */
export const useTrackingStore = defineStore('tracking', () => {
  const { loading, error, action, read } = createCallState()
  const classes = ref<ClassListItem[]>([])
  const currentClass = ref<Class | null>(null)
  const locations = ref<LocationListItem[]>([])
  const currentLocation = ref<Location | null>(null)

  async function fetchClasses(filter: ClassFilterInput = {}): Promise<void> {
    await read(async () => {
      classes.value = await invoke<ClassListItem[]>('get_classes', { filter })
    })
  }
  const fetchClass = (id: number) => action(async () => (currentClass.value = await invoke<Class>('get_class', { id })))
  const createClass = (record: ClassInput) =>
    action(async () => {
      const id = await invoke<number>('create_class', { class: record })
      await fetchClasses()
      return id
    })
  const updateClass = (record: ClassInput) =>
    action(async () => {
      await invoke('update_class', { class: record })
      await fetchClasses()
    })
  const deleteClass = (id: number) =>
    action(async () => {
      await invoke('delete_class', { id })
      await fetchClasses()
    })

  async function fetchLocations(filter: LocationFilterInput = {}): Promise<void> {
    await read(async () => {
      locations.value = await invoke<LocationListItem[]>('get_locations', { filter })
    })
  }
  const fetchLocation = (id: number) => action(async () => (currentLocation.value = await invoke<Location>('get_location', { id })))
  const createLocation = (record: LocationInput) =>
    action(async () => {
      const id = await invoke<number>('create_location', { location: record })
      await fetchLocations()
      return id
    })
  const updateLocation = (record: LocationInput) =>
    action(async () => {
      await invoke('update_location', { location: record })
      await fetchLocations()
    })
  const deleteLocation = (id: number) =>
    action(async () => {
      await invoke('delete_location', { id })
      await fetchLocations()
    })

  return {
    classes,
    currentClass,
    locations,
    currentLocation,
    loading,
    error,
    fetchClasses,
    fetchClass,
    createClass,
    updateClass,
    deleteClass,
    fetchLocations,
    fetchLocation,
    createLocation,
    updateLocation,
    deleteLocation,
  }
})
