import { ref, type Ref } from 'vue'
import { invoke } from '@/services/invoke'
import { createCallState } from './callState'

export type RecordId = number

/**
 * The commands behind an entity store. Only the list is required: a record
 * family without a delete (or an update) command leaves it out, and the
 * store then has no such action at all.
 */
export interface EntityCommands {
  list: string
  get?: string
  create?: string
  update?: string
  remove?: string
  /** The argument key that carries the record, such as `customer` or `order`. */
  entityArg: string
}

interface RecordActions<T, Created> {
  fetchItem(id: RecordId): Promise<T>
  create(record: T): Promise<Created>
  update(record: T): Promise<Created>
  remove(id: RecordId): Promise<void>
}

/** Which action each optional command brings. */
const ACTION_OF_COMMAND = { get: 'fetchItem', create: 'create', update: 'update', remove: 'remove' } as const
type OptionalCommand = keyof typeof ACTION_OF_COMMAND

type ConfiguredActions<T, Created, C extends EntityCommands> = Pick<
  RecordActions<T, Created>,
  { [K in OptionalCommand]: C[K] extends '' ? never : C[K] extends string ? (typeof ACTION_OF_COMMAND)[K] : never }[OptionalCommand]
>

/**
 * The list-and-current-record state behind every entity store. After a
 * change the list is read again with an empty filter, so a screen that had
 * searched shows the first page of everything. A command left out (or
 * given as '') leaves its action out of the store.
 *
 * Two calls, so the record types can be named while the commands are read
 * off the literal: `createEntityStore<Account>()({ list: 'get_accounts', … })`.
 */
export function createEntityStore<T, Created = T>() {
  return <const C extends EntityCommands>(commands: C) => {
    const { loading, error, action, read } = createCallState()
    const items = ref([]) as Ref<T[]>
    const currentItem = ref(null) as Ref<T | null>

    async function fetchItems(filter: Record<string, unknown> = {}): Promise<void> {
      await read(async () => {
        items.value = await invoke<T[]>(commands.list, { filter })
      })
    }

    const save = (command: string) => (record: T): Promise<Created> =>
      action(async () => {
        const result = await invoke<Created>(command, { [commands.entityArg]: record })
        await fetchItems()
        return result
      })

    const build: { [K in OptionalCommand]: (command: string) => RecordActions<T, Created>[(typeof ACTION_OF_COMMAND)[K]] } = {
      get: (command) => (id) =>
        action(async () => {
          currentItem.value = await invoke<T>(command, { id })
          return currentItem.value
        }),
      create: save,
      update: save,
      remove: (command) => (id) =>
        action(async () => {
          await invoke(command, { id })
          await fetchItems()
        }),
    }

    const actions: Partial<RecordActions<T, Created>> = {}
    for (const key of Object.keys(ACTION_OF_COMMAND) as OptionalCommand[]) {
      const command = commands[key]
      if (command) Object.assign(actions, { [ACTION_OF_COMMAND[key]]: build[key](command) })
    }

    return { items, currentItem, loading, error, fetchItems, ...(actions as ConfiguredActions<T, Created, C>) }
  }
}
