import { ref, type Ref } from 'vue'
import type { CommandName } from '@/generated/commands'
import { invoke } from '@/services/invoke'
import { createCallState } from './callState'

export type RecordId = number

export interface EntityStoreConfig {
  list: CommandName
  get: CommandName
  create: CommandName | ''
  update: CommandName | ''
  remove: CommandName | ''
  /** The argument key that carries the record, such as `customer` or `order`. */
  entityArg: string
}

/**
 * The list-and-current-record state behind every entity store. After a
 * change the list is read again with an empty filter, so a screen that had
 * searched shows the first page of everything.
 */
export function createEntityStore<T, Created = T, Input = T>(config: EntityStoreConfig) {
  const { loading, error, action, read } = createCallState()
  const items = ref([]) as Ref<T[]>
  const currentItem = ref(null) as Ref<T | null>

  async function fetchItems(filter: Record<string, unknown> = {}): Promise<void> {
    await read(async () => {
      items.value = await invoke<T[]>(config.list, { filter })
    })
  }

  function fetchItem(id: RecordId): Promise<T> {
    return action(async () => {
      currentItem.value = await invoke<T>(config.get, { id })
      return currentItem.value
    })
  }

  function save(command: CommandName | '', record: Input): Promise<Created> {
    return action(async () => {
      const result = await invoke<Created>(command as CommandName, { [config.entityArg]: record })
      await fetchItems()
      return result
    })
  }

  const create = (record: Input) => save(config.create, record)
  const update = (record: Input) => save(config.update, record)

  function remove(id: RecordId): Promise<void> {
    return action(async () => {
      await invoke(config.remove as CommandName, { id })
      await fetchItems()
    })
  }

  return { items, currentItem, loading, error, fetchItems, fetchItem, create, update, remove }
}
