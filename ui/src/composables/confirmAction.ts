import { createApp } from 'vue'
import ConfirmDialog from '@/components/ConfirmDialog.vue'

// Each question's own element id: several may stand at once, each an app of its own.
let asked = 0

export interface ConfirmOptions {
  /** The question, as the dialog's text ("Delete this budget? …"). */
  question: string
  /** What a yes does, on its button ("Delete Budget"), never "OK". */
  action: string
  /** The dialog's title; the action when left out. */
  title?: string
  /** A yes that throws something away (a delete, a void): its button is red. */
  danger?: boolean
}

/**
 * Asks the user in the app's own dialog and resolves with his answer: true
 * for the named action, false for Cancel, Escape, the cross or a click
 * beside it. The dialog is drawn over everything, on the page's body, so a
 * question asked from a dialog or a router guard needs no host of its own;
 * a move back or forward in history while it is open answers no, as the
 * screen it asked about is gone.
 */
export function confirmAction(options: ConfirmOptions): Promise<boolean> {
  return new Promise((resolve) => {
    const host = document.createElement('div')
    document.body.append(host)
    let answered = false
    const answer = (yes: boolean) => {
      if (answered) return
      answered = true
      window.removeEventListener('popstate', leave)
      dialog.unmount()
      host.remove()
      resolve(yes)
    }
    const leave = () => answer(false)
    const dialog = createApp(ConfirmDialog, {
      title: options.title ?? options.action,
      question: options.question,
      questionId: `confirm-question-${++asked}`,
      action: options.action,
      danger: options.danger ?? false,
      onAnswer: answer,
    })
    window.addEventListener('popstate', leave)
    dialog.mount(host)
  })
}
