import { defineStore } from 'pinia'
import type {
  ColumnMapping,
  ImportEntityType,
  ImportResult,
  ImportTargetField,
  ImportTemplate,
  ParsedImportFile,
} from '@/generated/records'
import { invoke } from '@/services/invoke'

/**
 * Importing records from a file: what can be imported, the known sources'
 * column names, a file read for its columns, and the import itself. Each
 * call passes its failure on; the import screen tells it at the step.
 */
export const useDataImportStore = defineStore('dataImport', () => {
  const entityTypes = () => invoke<ImportEntityType[]>('get_import_entity_types')
  const templates = () => invoke<ImportTemplate[]>('get_import_templates')
  const parseFile = (content: string) => invoke<ParsedImportFile>('parse_import_file', { content })
  const targetFields = (entityType: string) => invoke<ImportTargetField[]>('get_import_target_fields', { entityType })
  /** The part of the file from its `fromRow`th row (for invoices and bills, document), `rowCount` of them. */
  const runImport = (entityType: string, content: string, mappings: ColumnMapping[], fromRow: number, rowCount: number) =>
    invoke<ImportResult>('execute_import', { entityType, content, mappings, fromRow, rowCount })

  return { entityTypes, templates, parseFile, targetFields, runImport }
})
