import { ref, type Ref } from 'vue'
import type { CommandName } from '@/generated/commands'
import { invoke } from '@/services/invoke'
import { createCallState } from './callState'

export type RecordId = number

/**
 * The commands behind an entity store. Only the list is required: a record
 * family without a delete (or an update) command leaves it out, and the
 * store then has no such action at all.
 */
export interface EntityCommands {
  list: CommandName
  get?: CommandName
  create?: CommandName
  update?: CommandName
  remove?: CommandName
  /** The argument key that carries the record, such as `customer` or `order`. */
  entityArg: string
}

interface RecordActions<T, Created, Input> {
  fetchItem(id: RecordId): Promise<T>
  create(record: Input): Promise<Created>
  update(record: Input): Promise<Created>
  remove(id: RecordId): Promise<void>
}

// Which action each optional command brings.
const COMMAND_ACTIONS = { get: 'fetchItem', create: 'create', update: 'update', remove: 'remove' } as const
type OptionalCommand = keyof typeof COMMAND_ACTIONS
type ActionOf<K extends OptionalCommand> = (typeof COMMAND_ACTIONS)[K]

type ConfiguredActions<T, Created, Input, C extends EntityCommands> = Pick<
  RecordActions<T, Created, Input>,
  { [K in OptionalCommand]: C[K] extends CommandName ? ActionOf<K> : never }[OptionalCommand]
>

/**
 * The list-and-current-record state behind every entity store. After a
 * change the list is read again with an empty filter, so a screen that had
 * searched shows the first page of everything. `Row` is the list's shape
 * where it is narrower than the record (a customer list row, say).
 *
 * Two calls, so the record types can be named while the commands are read
 * off the literal: `createEntityStore<Account>()({ list: 'get_accounts', … })`.
 */
export function createEntityStore<T, Created = T, Input = T, Row = T>() {
  return <const C extends EntityCommands>(commands: C) => {
    const { loading, error, action, read } = createCallState()
    const items = ref([]) as Ref<Row[]>
    const currentItem = ref(null) as Ref<T | null>

    async function fetchItems(filter: Record<string, unknown> = {}): Promise<void> {
      await read(async () => {
        items.value = await invoke<Row[]>(commands.list, { filter })
      })
    }

    const save =
      (command: CommandName) =>
      (record: Input): Promise<Created> =>
        action(async () => {
          const result = await invoke<Created>(command, { [commands.entityArg]: record })
          await fetchItems()
          return result
        })

    const build: {
      [K in OptionalCommand]: (command: CommandName) => RecordActions<T, Created, Input>[ActionOf<K>]
    } = {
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

    const actions: Partial<RecordActions<T, Created, Input>> = {}
    for (const key of Object.keys(COMMAND_ACTIONS) as OptionalCommand[]) {
      const command = commands[key]
      if (command) Object.assign(actions, { [COMMAND_ACTIONS[key]]: build[key](command) })
    }

    // `action` and `read` let a store's own calls share this `loading` and `error`.
    return { items, currentItem, loading, error, action, read, fetchItems, ...(actions as ConfiguredActions<T, Created, Input, C>) }
  }
}
