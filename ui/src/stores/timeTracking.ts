import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import type {
  ActiveTimer,
  ActiveTimerInput,
  Project,
  ProjectEmployee,
  ProjectEmployeeInput,
  ProjectInput,
  TimeEntry,
  TimeEntryInput,
} from '@/generated/records'
import { invoke } from '@/services/invoke'
import { createCallState } from './callState'

export type { ActiveTimer, Project, ProjectEmployee, ProjectInput, TimeEntry, TimeEntryInput } from '@/generated/records'

/** What a timer starts with; the back end sets its start and status itself. */
export interface TimerStart {
  project_id?: number
  employee_id?: number
  description?: string
  is_billable?: boolean | null
}

/** Seconds as h:mm:ss from an hour on, else m:ss: 3725 → "1:02:05", 65 → "1:05". */
export function formatElapsedTime(seconds: number): string {
  const h = Math.floor(seconds / 3600)
  const m = Math.floor((seconds % 3600) / 60)
  const s = seconds % 60
  const two = (n: number) => String(n).padStart(2, '0')
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`
}

/** Projects, their employees, time entries and open timers, shared by the project and timer screens. */
export const useTimeTrackingStore = defineStore('timeTracking', () => {
  const { loading, error, action, read } = createCallState()
  const projects = ref<Project[]>([])
  const currentProject = ref<Project | null>(null)
  const projectEmployees = ref<ProjectEmployee[]>([])
  const timeEntries = ref<TimeEntry[]>([])
  const activeTimers = ref<ActiveTimer[]>([])

  const runningTimers = computed(() => activeTimers.value.filter((t) => t.status === 'running'))
  const pausedTimers = computed(() => activeTimers.value.filter((t) => t.status === 'paused'))
  const activeProjects = computed(() => projects.value.filter((p) => p.status === 'active'))

  async function fetchProjects(filter: Record<string, unknown> = {}): Promise<void> {
    await read(async () => {
      projects.value = await invoke<Project[]>('get_projects', { filter })
    })
  }
  async function fetchProject(id: number): Promise<Project> {
    return action(async () => (currentProject.value = await invoke<Project>('get_project', { id })))
  }
  async function createProject(project: ProjectInput): Promise<Project> {
    const created = await action(() => invoke<Project>('create_project', { project }))
    await fetchProjects()
    return created
  }
  async function updateProject(project: ProjectInput): Promise<Project> {
    const updated = await action(() => invoke<Project>('update_project', { project }))
    await fetchProjects()
    return updated
  }
  async function deleteProject(id: number): Promise<void> {
    await action(() => invoke('delete_project', { id }))
    await fetchProjects()
  }

  async function fetchProjectEmployees(projectId: number): Promise<ProjectEmployee[]> {
    return action(async () => (projectEmployees.value = await invoke<ProjectEmployee[]>('get_project_employees', { projectId })))
  }
  async function fetchEmployeeProjects(employeeId: number): Promise<ProjectEmployee[]> {
    return action(() => invoke<ProjectEmployee[]>('get_employee_projects', { employeeId }))
  }
  async function assignEmployee(assignment: ProjectEmployeeInput): Promise<void> {
    await action(() => invoke('assign_employee_to_project', { assignment }))
    await read(() => fetchProjectEmployees(assignment.project_id))
  }
  async function unassignEmployee(projectId: number, employeeId: number): Promise<void> {
    await action(() => invoke('unassign_employee_from_project', { projectId, employeeId }))
    await read(() => fetchProjectEmployees(projectId))
  }

  async function fetchTimeEntries(filter: Record<string, unknown> = {}): Promise<void> {
    await read(async () => {
      timeEntries.value = await invoke<TimeEntry[]>('get_time_entries', { filter })
    })
  }
  async function createTimeEntry(entry: TimeEntryInput): Promise<TimeEntry> {
    const created = await action(() => invoke<TimeEntry>('create_time_entry', { entry }))
    await fetchTimeEntries()
    return created
  }
  async function updateTimeEntry(entry: TimeEntryInput): Promise<TimeEntry> {
    const updated = await action(() => invoke<TimeEntry>('update_time_entry', { entry }))
    await fetchTimeEntries()
    return updated
  }
  async function deleteTimeEntry(id: number): Promise<void> {
    await action(() => invoke('delete_time_entry', { id }))
    await fetchTimeEntries()
  }

  async function fetchActiveTimers(employeeId?: number): Promise<void> {
    await read(async () => {
      activeTimers.value = await invoke<ActiveTimer[]>('get_active_timers', { employeeId })
    })
  }
  async function startTimer(input: TimerStart): Promise<number> {
    const timer: ActiveTimerInput = {
      project_id: input.project_id,
      employee_id: input.employee_id,
      description: input.description || '',
      status: 'running',
      started_at: new Date().toISOString(),
      total_paused_seconds: 0,
      is_billable: input.is_billable ?? true,
    }
    const id = await action(() => invoke<number>('start_timer', { timer }))
    await fetchActiveTimers()
    return id
  }
  const timerCall = (command: 'pause_timer' | 'resume_timer' | 'discard_timer') => async (id: number) => {
    await action(() => invoke(command, { timerId: id }))
    await fetchActiveTimers()
  }
  async function stopTimer(id: number): Promise<TimeEntry> {
    const entry = await action(() => invoke<TimeEntry>('stop_timer', { timerId: id }))
    await fetchActiveTimers()
    await fetchTimeEntries()
    return entry
  }
  async function updateTimer(timer: ActiveTimerInput): Promise<void> {
    await action(() => invoke('update_timer', { timer }))
    await fetchActiveTimers()
  }

  return {
    projects,
    currentProject,
    projectEmployees,
    timeEntries,
    activeTimers,
    loading,
    error,
    runningTimers,
    pausedTimers,
    activeProjects,
    fetchProjects,
    fetchProject,
    createProject,
    updateProject,
    deleteProject,
    fetchProjectEmployees,
    fetchEmployeeProjects,
    assignEmployee,
    unassignEmployee,
    fetchTimeEntries,
    createTimeEntry,
    updateTimeEntry,
    deleteTimeEntry,
    fetchActiveTimers,
    startTimer,
    pauseTimer: timerCall('pause_timer'),
    resumeTimer: timerCall('resume_timer'),
    stopTimer,
    discardTimer: timerCall('discard_timer'),
    updateTimer,
    formatElapsedTime,
  }
})
