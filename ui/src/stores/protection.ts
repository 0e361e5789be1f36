import { defineStore } from 'pinia'
import { invoke } from '@/services/invoke'
import { asWork } from '@/services/longWork'

/** Whether the stored credentials are sealed with the company's password. */
export interface EncryptionStatus {
  enabled: boolean
  algorithm: string
  key_set: boolean
}

/** A table of the books and how many rows it holds. */
export interface TableRowCount {
  name: string
  row_count: number
}

/**
 * The protection of the books beside the login (see the auth store): the
 * encryption of stored credentials, exports, and backups. Each call passes
 * its failure on; the screens tell it beside the action that failed.
 */
export const useProtectionStore = defineStore('protection', () => {
  const encryptionStatus = () => invoke<EncryptionStatus>('get_encryption_status')
  const enableEncryption = (password: string) => invoke('enable_encryption', { password })
  const unlockEncryption = (password: string) => invoke<boolean>('verify_encryption_password', { password })
  const changeEncryptionPassword = (currentPassword: string, newPassword: string) =>
    invoke('change_encryption_password', { currentPassword, newPassword })
  const disableEncryption = (password: string) => invoke('disable_encryption', { password })

  const exportSummary = () => invoke<TableRowCount[]>('get_export_summary')
  const exportableTables = () => invoke<TableRowCount[]>('get_exportable_tables')
  // Long work: closing the desktop window while it runs asks first.
  const saveJsonExport = (filePath: string) => asWork('export', () => invoke('save_json_export', { filePath }))
  const saveCsvExport = (tableName: string, filePath: string) => asWork('export', () => invoke('save_csv_export', { tableName, filePath }))
  const createBackup = (backupPath: string) => asWork('backup', () => invoke('create_database_backup', { backupPath }))
  const restoreBackup = (backupPath: string) => asWork('restore', () => invoke('restore_database_backup', { backupPath }))

  return {
    encryptionStatus,
    enableEncryption,
    unlockEncryption,
    changeEncryptionPassword,
    disableEncryption,
    exportSummary,
    exportableTables,
    saveJsonExport,
    saveCsvExport,
    createBackup,
    restoreBackup,
  }
})
