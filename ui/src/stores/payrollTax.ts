import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invoke } from '@/services/invoke'
import type {
  LocalTaxBracket,
  LocalTaxBracketInput,
  LocalTaxDefinition,
  LocalTaxDefinitionInput,
  ParsedTaxTableFile,
  StateSutaTable,
  StateSutaTableInput,
  StateTaxBracket,
  StateTaxTable,
  StateTaxTableInput,
  TaxTableImportResult,
} from '@/generated/records'

/** The state income-tax tables and their files. */
export const useStateTaxStore = defineStore('stateTax', () => {
  const tables = ref<StateTaxTable[]>([])

  async function fetchTables(): Promise<void> {
    tables.value = await invoke<StateTaxTable[]>('get_state_tax_tables')
  }
  async function saveTable(table: StateTaxTableInput): Promise<void> {
    if (table.id != null) await invoke('update_state_tax_table', { table })
    else await invoke('create_state_tax_table', { table })
  }
  const deleteTable = (id: number) => invoke('delete_state_tax_table', { id })
  const sutaTables = () => invoke<StateSutaTable[]>('get_state_suta_tables')
  const saveSutaTable = (table: StateSutaTableInput) => invoke<number>('save_state_suta_table', { table })
  const brackets = (tableId: number) => invoke<StateTaxBracket[]>('get_state_tax_brackets', { tableId })
  const importDefaults = () => invoke<string[]>('import_default_state_tables')
  const template = (taxType: string) => invoke<string>('get_tax_table_template', { taxType })

  function parseCsv(content: string, filename: string, stateCode: string, taxYear: number) {
    return invoke<ParsedTaxTableFile>('parse_state_tax_file', { content, filename, stateCode, taxYear })
  }
  function parseBytes(kind: 'workbook' | 'pdf', bytes: number[], stateCode: string, taxYear: number) {
    const cmd = kind === 'workbook' ? 'parse_state_tax_excel_bytes' : 'parse_state_tax_pdf_bytes'
    return invoke<ParsedTaxTableFile>(cmd, { bytes, stateCode, taxYear })
  }
  const importParsed = (parsed: ParsedTaxTableFile) => invoke<TaxTableImportResult>('import_state_tax_table', { parsed })

  return {
    tables,
    fetchTables,
    saveTable,
    deleteTable,
    sutaTables,
    saveSutaTable,
    brackets,
    importDefaults,
    template,
    parseCsv,
    parseBytes,
    importParsed,
  }
})

/** Local taxes and their brackets. */
export const useLocalTaxStore = defineStore('localTax', () => {
  const definitions = ref<LocalTaxDefinition[]>([])

  async function fetchDefinitions(): Promise<void> {
    definitions.value = await invoke<LocalTaxDefinition[]>('get_local_tax_definitions', { filter: {} })
  }
  async function saveDefinition(definition: LocalTaxDefinitionInput): Promise<LocalTaxDefinition> {
    const cmd = definition.id != null ? 'update_local_tax_definition' : 'create_local_tax_definition'
    return invoke<LocalTaxDefinition>(cmd, { definition })
  }
  const deleteDefinition = (id: number) => invoke('delete_local_tax_definition', { id })
  const brackets = (localTaxId: number) => invoke<LocalTaxBracket[]>('get_local_tax_brackets', { localTaxId })
  const saveBrackets = (localTaxId: number, brackets: LocalTaxBracketInput[]) => invoke('save_local_tax_brackets', { localTaxId, brackets })

  return { definitions, fetchDefinitions, saveDefinition, deleteDefinition, brackets, saveBrackets }
})
